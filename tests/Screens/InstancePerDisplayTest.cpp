// One Corvalume per X server of the user, however DISPLAY names it. Two X sessions of one user share the
// user's runtime folder, as a desktop and a remote session do: each server runs a Corvalume of its own, with
// its panel on its own display, and a second start on one server hands over to the one running there, which
// opens its panel, while the other server's stays as it was. The second server is an Xvfb of the test's own
// that listens on TCP as well, so that it is reached as ":N", "unix:N", "localhost:N", "127.0.0.1:N" and by
// the host's name: every one of these reaches the one Corvalume there. And a runtime folder the socket cannot
// live in is said, while a second start still does not run beside the first. Judged from the X servers'
// windows and the processes that keep running.
#include "AcceptanceSupport.h"
#include "DesktopSupport.h"

#include "Platform/Linux/XcbConnection.h"

#include <QDir>
#include <QFile>
#include <QHostInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdio>
#include <pwd.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using namespace corvalume;
using namespace corvalume::acceptance;
using namespace corvalume::desktop;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// An X server of the test's own on a free display, without a window manager, listening on TCP as well as on
// its local socket. Other desktops start their servers at the same time, and a server was once seen to write
// its display number and then take no client: the display is taken only once a client can connect to it,
// and otherwise a new server tries. -noreset: the server would start over when that first client leaves,
// refusing the application's connection meanwhile.
class SecondDisplay {
public:
    SecondDisplay()
    {
        if (!m_folder.isValid())
            return;
        for (int attempt = 0; attempt < 3 && m_name.isEmpty(); ++attempt) {
            const QString number = m_folder.filePath(u"display-%1"_s.arg(attempt));
            // exec: the handle reaches Xvfb itself.
            m_server = std::make_unique<PeerProcess>(
                u"/bin/sh"_s,
                QStringList{u"-c"_s, u"exec Xvfb -displayfd 3 -screen 0 1280x800x24 -listen tcp -noreset 3>\"$0\""_s, number});
            QString name;
            if (!waitFor([&] {
                    QFile file(number);
                    if (!file.open(QIODevice::ReadOnly))
                        return false;
                    const int n = file.readAll().trimmed().toInt();
                    name = n > 0 ? u":"_s + QString::number(n) : QString();
                    return !name.isEmpty();
                }, bound::processStarts))
                continue;
            if (waitFor([&] { return m_server->isRunning() && XcbConnection(name.toLocal8Bit()).isValid(); },
                        bound::processStarts))
                m_name = name;
        }
    }
    // ":N", or empty when it did not start.
    const QString& name() const { return m_name; }

private:
    QTemporaryDir m_folder;
    std::unique_ptr<PeerProcess> m_server;
    QString m_name;
};

// The viewable override-redirect windows of `pid` on `display`: the panel among them.
std::vector<ServerWindow> overrideRedirectWindowsOf(const QString& display, qint64 pid)
{
    XcbConnection x(display.toLocal8Bit());
    if (!x.isValid())
        return {};
    std::vector<ServerWindow> found;
    for (const quint32 window : childWindows(x, x.root())) {
        const ServerWindow server = serverWindow(x, window);
        if (server.viewable && server.overrideRedirect && windowPid(x, window) == pid)
            found.push_back(server);
    }
    return found;
}

// The processes with a viewable override-redirect window on `display`: the Corvalumes showing there.
std::set<qint64> showingOn(const QString& display)
{
    XcbConnection x(display.toLocal8Bit());
    std::set<qint64> pids;
    if (!x.isValid())
        return pids;
    for (const quint32 window : childWindows(x, x.root())) {
        const ServerWindow server = serverWindow(x, window);
        if (server.viewable && server.overrideRedirect)
            pids.insert(windowPid(x, window));
    }
    return pids;
}

// The tallest shown part of those windows: the panel's, a strip when collapsed.
int shownHeight(const QString& display, qint64 pid)
{
    int tallest = 0;
    for (const ServerWindow& window : overrideRedirectWindowsOf(display, pid))
        tallest = std::max(tallest, window.shown.height());
    return tallest;
}

class InstancePerDisplay : public AcceptanceFixture {
protected:
    std::unique_ptr<PeerProcess> startOn(const QString& display, const QStringList& environment = {})
    {
        return std::make_unique<PeerProcess>(
            QString::fromUtf8(CORVALUME_APP), QStringList{},
            QStringList{u"DISPLAY="_s + display, u"XDG_CONFIG_HOME="_s + config.path()} + appEnvironment
                + environment);
    }

    // The same, its standard error written to `errors`. exec: the handle reaches the application itself.
    std::unique_ptr<PeerProcess> startOn(const QString& display, const QStringList& environment,
                                         const QString& errors)
    {
        return std::make_unique<PeerProcess>(
            u"/bin/sh"_s, QStringList{u"-c"_s, u"exec \"$0\" 2>\"$1\""_s, QString::fromUtf8(CORVALUME_APP), errors},
            QStringList{u"DISPLAY="_s + display, u"XDG_CONFIG_HOME="_s + config.path()} + appEnvironment
                + environment);
    }

    // Starts it again on `display` and expects the start to hand over: it ends at once with nothing to do,
    // and the running one opens its panel from `collapsed` height. On a server of the test's own, nothing
    // else shows.
    void handsOver(const QString& display, const PeerProcess& running, const QString& runningOn, int collapsed,
                   bool ownServer = true)
    {
        SCOPED_TRACE(display.toStdString());
        const auto again = startOn(display);
        ASSERT_TRUE(waitFor([&] { return !again->isRunning(); }, bound::appStarts)) << "the later start did not end";
        EXPECT_EQ(again->process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(again->process().exitCode(), 0);
        EXPECT_TRUE(waitFor([&] { return shownHeight(runningOn, running.pid()) > collapsed + 100; }, bound::reaction))
            << "the panel did not open";
        EXPECT_TRUE(running.isRunning());
        if (ownServer) {
            EXPECT_EQ(showingOn(runningOn), std::set<qint64>{running.pid()}) << "another Corvalume shows there";
        }
    }
};

}  // namespace

TEST_F(InstancePerDisplay, EachServerOfTheUserRunsItsOwnAndASecondStartUnderAnyNameHandsOver)
{
    const QString desktop = qEnvironmentVariable("DISPLAY");
    ASSERT_FALSE(qEnvironmentVariable("XDG_RUNTIME_DIR").isEmpty());
    const auto first = startApp();
    ASSERT_TRUE(first);
    SecondDisplay remote;
    ASSERT_FALSE(remote.name().isEmpty()) << "the second X server did not start";
    const QString number = remote.name().mid(1);

    // The same user, the same runtime folder, another server: a Corvalume of its own, shown there.
    const auto second = startOn(remote.name());
    ASSERT_TRUE(waitFor([&] { return shownHeight(remote.name(), second->pid()) > 0; }, bound::appStarts))
        << "no panel on the second display; running: " << second->isRunning();
    EXPECT_TRUE(second->isRunning());
    EXPECT_TRUE(overrideRedirectWindowsOf(remote.name(), first->pid()).empty())
        << "the first display's Corvalume shows on the second";
    const int collapsedHere = shownHeight(desktop, first->pid());
    const int collapsedThere = shownHeight(remote.name(), second->pid());
    ASSERT_GT(collapsedHere, 0);

    // Started again on the second server under each of its names, it hands over to the one there, which
    // opens its panel. The panel collapses by itself in between, the pointer being away from it.
    QStringList names{remote.name(), u"unix:"_s + number, u"localhost:"_s + number, u"127.0.0.1:"_s + number};
    const QString host = QHostInfo::localHostName();
    if (!host.isEmpty() && XcbConnection((host + u':' + number).toLocal8Bit()).isValid())
        names << host + u':' + number;
    else
        std::fprintf(stderr, "this host's name (%s) does not reach the server: left out\n", qPrintable(host));
    for (const QString& name : names) {
        ASSERT_TRUE(waitFor([&] { return shownHeight(remote.name(), second->pid()) == collapsedThere; },
                            bound::reaction))
            << "the second display's panel did not collapse";
        handsOver(name, *second, remote.name(), collapsedThere);
    }
    EXPECT_EQ(shownHeight(desktop, first->pid()), collapsedHere) << "the first display's panel changed";

    // And on the first server, to the first.
    handsOver(desktop, *first, desktop, collapsedHere, false);

    EXPECT_EQ(terminate(*second), 0);
    EXPECT_EQ(terminate(*first), 0);
}

// A runtime folder open to other users, and Qt's stand-in for it (runtime-<user> in the temporary folder)
// open too: the running Corvalume says on its standard error, in one line, that a second start cannot hand
// over to it, with the folder and why. It still holds the server, so a second start does not run beside it:
// it says why it cannot reach it and ends.
TEST_F(InstancePerDisplay, AnUnusableRuntimeFolderIsSaidAndASecondStartStillDoesNotRunBesideTheFirst)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString runtime = folder.filePath(u"runtime"_s);
    const QString temporary = folder.filePath(u"tmp"_s);
    const passwd* user = ::getpwuid(::geteuid());
    ASSERT_NE(user, nullptr);
    const QString standIn = temporary + u"/runtime-"_s + QString::fromLocal8Bit(user->pw_name);
    for (const QString& made : {runtime, temporary, standIn}) {
        ASSERT_TRUE(QDir().mkpath(made));
        ASSERT_EQ(::chmod(QFile::encodeName(made).constData(), 0755), 0);
    }
    const QStringList environment{u"XDG_RUNTIME_DIR="_s + runtime, u"TMPDIR="_s + temporary};
    SecondDisplay display;
    ASSERT_FALSE(display.name().isEmpty()) << "the X server did not start";

    const QString errors = folder.filePath(u"first.err"_s);
    const auto first = startOn(display.name(), environment, errors);
    ASSERT_TRUE(waitFor([&] { return shownHeight(display.name(), first->pid()) > 0; }, bound::appStarts))
        << "no panel; running: " << first->isRunning();
    const QString why = u"the runtime folder "_s + runtime + u" is open to other users (mode 0755)."_s;
    const auto linesOf = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)
                                              : QStringList();
    };
    EXPECT_TRUE(waitFor([&] {
        return linesOf(errors).contains(u"Corvalume runs, but a second start on this display cannot hand over to it: "_s
                                        + why);
    }, bound::appStarts)) << linesOf(errors).join(u'\n').toStdString();

    const QString laterErrors = folder.filePath(u"later.err"_s);
    const auto later = startOn(u"localhost:"_s + display.name().mid(1), environment, laterErrors);
    ASSERT_TRUE(waitFor([&] { return !later->isRunning(); }, bound::appStarts)) << "the later start did not end";
    EXPECT_EQ(later->process().exitCode(), 1);
    EXPECT_TRUE(linesOf(laterErrors).contains(
        u"Corvalume already runs on this display, but this start cannot reach it: "_s + why))
        << linesOf(laterErrors).join(u'\n').toStdString();
    EXPECT_TRUE(first->isRunning());
    EXPECT_EQ(showingOn(display.name()), std::set<qint64>{first->pid()});
    EXPECT_EQ(terminate(*first), 0);
}
