// The program as `cmake --install` lays it out, in a prefix moved after the install and run with the build
// folder out of its reach: it reads a terminal's text with the recognition module of its own prefix, and
// loads the sounds and pictures of its own prefix.
#ifdef CORVALUME_APP

#include "ApplicationDriving.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

using namespace corvalume;
using namespace corvalume::desktop;
using namespace Qt::StringLiterals;

namespace {

// The names of the files opened in `folder`, by any process, from the moment it is made.
class OpenedFiles {
public:
    explicit OpenedFiles(const QString& folder)
        : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_fd >= 0 && ::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_OPEN) < 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~OpenedFiles()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    OpenedFiles(const OpenedFiles&) = delete;
    OpenedFiles& operator=(const OpenedFiles&) = delete;

    bool isWatching() const { return m_fd >= 0; }
    const QSet<QString>& names()
    {
        alignas(inotify_event) char buffer[4096];
        ssize_t size = 0;
        while (m_fd >= 0 && (size = ::read(m_fd, buffer, sizeof buffer)) > 0) {
            for (const char* at = buffer; at < buffer + size;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if (event->len > 0)
                    m_names.insert(QString::fromUtf8(event->name));
                at += sizeof(inotify_event) + event->len;
            }
        }
        return m_names;
    }

private:
    int m_fd = -1;
    QSet<QString> m_names;
};

TEST(InstalledCopy, AMovedPrefixRunsOnWhatItShipsWithTheBuildFolderOutOfReach)
{
    // Only root may hide a folder in a mount namespace of its own and still reach the desktop's buses as
    // itself; CI runs as root.
    if (::geteuid() != 0)
        GTEST_SKIP() << "hiding the build folder takes a mount namespace, which needs root";
    const QString build = QFileInfo(QString::fromUtf8(CORVALUME_BINARY_DIR)).canonicalFilePath();
    QTemporaryDir root, config;
    ASSERT_TRUE(root.isValid() && config.isValid());
    ASSERT_FALSE((QFileInfo(root.path()).canonicalFilePath() + u'/').startsWith(build + u'/'))
        << "the prefix would be hidden with the build folder";

    const ToolResult installed = runTool(QString::fromUtf8(CORVALUME_CMAKE),
                                         {u"--install"_s, build, u"--prefix"_s, root.filePath(u"installed"_s)}, 60s);
    ASSERT_EQ(installed.exitCode, 0) << installed.standardError.toStdString();
    const QString prefix = root.filePath(u"moved"_s);
    ASSERT_TRUE(QDir().rename(root.filePath(u"installed"_s), prefix));
    OpenedFiles opened(prefix + u"/share/corvalume"_s);
    ASSERT_TRUE(opened.isWatching());

    // A capture is copied at once, so the clipboard shows what it read.
    QDir().mkpath(config.filePath(u"corvalume"_s));
    QFile preferences(config.filePath(u"corvalume/preferences.json"_s));
    ASSERT_TRUE(preferences.open(QIODevice::WriteOnly));
    preferences.write(R"({"autoCopyCapture": true, "openShelfAfterCapture": false})");
    preferences.close();

    // A terminal exposes no text: all of its capture's text is recognised.
    const QString line = u"Installed copies read terminals"_s;
    PeerProcess terminal(u"xterm"_s, {u"-fa"_s, u"DejaVu Sans Mono"_s, u"-fs"_s, u"16"_s, u"-e"_s, u"sh"_s, u"-c"_s,
                                      u"printf '\\033[?25l%s' \"$0\"; exec sleep 600"_s, line},
                         {u"LC_ALL=C.UTF-8"_s});
    const std::optional<quint32> window = terminal.waitForWindow();
    ASSERT_TRUE(window);

    // The program runs in a mount namespace of its own, where an empty folder covers the build folder.
    PeerProcess app(u"unshare"_s,
                    {u"--mount"_s, u"--propagation"_s, u"private"_s, u"sh"_s, u"-c"_s,
                     u"mount -t tmpfs -o size=64k corvalume-hides-the-build \"$0\" && cd / && exec \"$1\""_s, build,
                     prefix + u"/bin/corvalume"_s},
                    {u"XDG_CONFIG_HOME="_s + config.path()});
    ASSERT_TRUE(launchedHolding(app.pid())) << "it did not start";

    ASSERT_TRUE(activateWindow(*window));
    ASSERT_TRUE(xdotool({u"key"_s, u"ctrl+shift+2"_s}));
    QByteArray copied;
    (void)waitFor([&] {
        copied = clipboardText();
        return copied.contains("Installed copies");
    }, bound::reaction);
    EXPECT_TRUE(copied.contains(line.toUtf8())) << copied.toStdString();

    const QSet<QString> shipped{u"CaptureShutter.wav"_s, u"CameraXT3.png"_s, u"CameraX100S.png"_s,
                                u"CameraFinePixF11.png"_s};
    EXPECT_TRUE(waitFor([&] { return opened.names().contains(shipped); }, bound::reaction))
        << QStringList(opened.names().values()).join(u", "_s).toStdString();
    EXPECT_EQ(terminate(app), 0);
}

}  // namespace

#endif
