// Two X sessions of one user share the user's runtime folder, as a desktop and a remote session do: each
// display runs a Corvalume of its own, with its panel on its own display, and a second start on one display
// hands over to the one running there, which opens its panel, while the other display's stays as it was.
// The second display is an Xvfb of the test's own beside the desktop's, judged from its X server.
#include "AcceptanceSupport.h"
#include "DesktopSupport.h"

#include "Platform/Linux/XcbConnection.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

using namespace corvalume;
using namespace corvalume::acceptance;
using namespace corvalume::desktop;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// An X server of the test's own on a free display, without a window manager. Other desktops start their
// servers at the same time, and a server was once seen to write its display number and then take no client:
// the display is taken only once a client can connect to it, and otherwise a new server tries. -noreset:
// the server would start over when that first client leaves, refusing the application's connection meanwhile.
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
                QStringList{u"-c"_s, u"exec Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>\"$0\""_s, number});
            QString name;
            if (!waitFor([&] {
                    QFile file(number);
                    if (!file.open(QIODevice::ReadOnly))
                        return false;
                    const int n = file.readAll().trimmed().toInt();
                    name = n > 0 ? u":"_s + QString::number(n) : QString();
                    return !name.isEmpty();
                }, 20000))
                continue;
            if (waitFor([&] { return m_server->isRunning() && XcbConnection(name.toLocal8Bit()).isValid(); }, 10000))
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
    std::unique_ptr<PeerProcess> startOn(const QString& display)
    {
        return std::make_unique<PeerProcess>(
            QString::fromUtf8(CORVALUME_APP), QStringList{},
            QStringList{u"DISPLAY="_s + display, u"XDG_CONFIG_HOME="_s + config.path()} + appEnvironment);
    }
};

}  // namespace

TEST_F(InstancePerDisplay, EachDisplayOfTheUserRunsItsOwnAndASecondStartHandsOver)
{
    const QString desktop = qEnvironmentVariable("DISPLAY");
    ASSERT_FALSE(qEnvironmentVariable("XDG_RUNTIME_DIR").isEmpty());
    const auto first = startApp();
    ASSERT_TRUE(first);
    SecondDisplay remote;
    ASSERT_FALSE(remote.name().isEmpty()) << "the second X server did not start";

    // The same user, the same runtime folder, another display: a Corvalume of its own, shown there.
    const auto second = startOn(remote.name());
    ASSERT_TRUE(waitFor([&] { return shownHeight(remote.name(), second->pid()) > 0; }, 20000))
        << "no panel on the second display; running: " << second->isRunning();
    EXPECT_TRUE(second->isRunning());
    EXPECT_TRUE(overrideRedirectWindowsOf(remote.name(), first->pid()).empty())
        << "the first display's Corvalume shows on the second";
    const int collapsedHere = shownHeight(desktop, first->pid());
    const int collapsedThere = shownHeight(remote.name(), second->pid());
    ASSERT_GT(collapsedHere, 0);

    // Started again on the second display, it hands over to the one there, which opens its panel.
    const auto again = startOn(remote.name());
    ASSERT_TRUE(waitFor([&] { return !again->isRunning(); }, 20000)) << "the later start did not end";
    EXPECT_EQ(again->process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(again->process().exitCode(), 0);
    EXPECT_TRUE(waitFor([&] { return shownHeight(remote.name(), second->pid()) > collapsedThere + 100; }, 10000))
        << "the second display's panel did not open";
    EXPECT_TRUE(second->isRunning());
    EXPECT_EQ(shownHeight(desktop, first->pid()), collapsedHere) << "the first display's panel changed";

    // And on the first display, to the first.
    const auto onTheDesktop = startOn(desktop);
    ASSERT_TRUE(waitFor([&] { return !onTheDesktop->isRunning(); }, 20000)) << "the later start did not end";
    EXPECT_EQ(onTheDesktop->process().exitCode(), 0);
    EXPECT_TRUE(waitFor([&] { return shownHeight(desktop, first->pid()) > collapsedHere + 100; }, 10000))
        << "the first display's panel did not open";

    EXPECT_EQ(terminate(*second), 0);
    EXPECT_EQ(terminate(*first), 0);
}
