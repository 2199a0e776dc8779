// The front application as the X11 desktop reports it: the fixture app's windows, activated through the
// window manager.
#include "DesktopSupport.h"

#include "Fakes/FakeStoreServices.h"
#include "Platform/Linux/XcbConnection.h"
#include "Platform/Linux/XcbFrontApplicationTracker.h"
#include "Stores/CaptureStore.h"
#include "Support/QtScheduler.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

#include <xcb/xcb.h>

using namespace corvalume;
using namespace corvalume::desktop;
using namespace Qt::StringLiterals;

namespace {

// A fixture app whose window has come up and been made active. Starting the apps one after the other,
// each activated before the next starts, keeps a window's own first activation from arriving late.
struct ActivePeer {
    std::unique_ptr<PeerProcess> process;
    quint32 window = 0;
};

ActivePeer startActivePeer(const QString& title)
{
    ActivePeer peer{std::make_unique<PeerProcess>(QStringLiteral(CORVALUME_FIXTURE_APP), QStringList{u"--title"_s, title}), 0};
    const auto window = peer.process->waitForWindow();
    if (window && activateWindow(*window))
        peer.window = *window;
    return peer;
}

std::optional<RunningApplication> lastActivation(const QSignalSpy& spy)
{
    return spy.isEmpty() ? std::nullopt : spy.last().at(0).value<std::optional<RunningApplication>>();
}

TEST(FrontApplicationTracker, ReportsTheApplicationOfTheActiveWindow)
{
    const ActivePeer firstPeer = startActivePeer(u"Front one"_s);
    const ActivePeer secondPeer = startActivePeer(u"Front two"_s);
    ASSERT_TRUE(firstPeer.window && secondPeer.window);
    PeerProcess& first = *firstPeer.process;
    PeerProcess& second = *secondPeer.process;
    ASSERT_TRUE(activateWindow(firstPeer.window));

    XcbFrontApplicationTracker tracker;
    ASSERT_TRUE(tracker.error().isEmpty()) << tracker.error().toStdString();
    const auto front = tracker.frontmostApplication();
    ASSERT_TRUE(front.has_value());
    EXPECT_EQ(front->pid, first.pid());
    EXPECT_TRUE(front->isRegular);
    // Qt names the window class after the program; without a desktop entry the class is also the name.
    EXPECT_EQ(front->bundleIdentifier, u"corvalume_fixture_app"_s);
    EXPECT_EQ(front->localizedName, u"corvalume_fixture_app"_s);

    QSignalSpy spy(&tracker, &FrontApplicationTracker::applicationActivated);
    ASSERT_TRUE(activateWindow(secondPeer.window));
    ASSERT_TRUE(waitFor([&] { return lastActivation(spy) && lastActivation(spy)->pid == second.pid(); },
                        bound::reaction));
    EXPECT_EQ(lastActivation(spy)->bundleIdentifier, u"corvalume_fixture_app"_s);

    ASSERT_TRUE(activateWindow(firstPeer.window));
    ASSERT_TRUE(waitFor([&] { return lastActivation(spy) && lastActivation(spy)->pid == first.pid(); },
                        bound::reaction));
    EXPECT_EQ(tracker.frontmostApplication()->pid, first.pid());
}

// What the active window says of itself decides whether its application is one the user works in.
TEST(FrontApplicationTracker, WindowsOfAccessoryTypesOrKeptOffTheTaskbarAreNotRegular)
{
    const ActivePeer peer = startActivePeer(u"Accessory"_s);
    ASSERT_TRUE(peer.window);
    const QString window = QString::number(peer.window);
    XcbFrontApplicationTracker tracker;
    ASSERT_TRUE(tracker.error().isEmpty()) << tracker.error().toStdString();

    // xprop sets one atom per property.
    struct Case {
        const char* name;
        QString type;
        QString state;  // empty: no state at all
        bool regular;
    };
    const std::vector<Case> cases{
        {"an ordinary window", u"_NET_WM_WINDOW_TYPE_NORMAL"_s, QString(), true},
        {"an ordinary state", u"_NET_WM_WINDOW_TYPE_NORMAL"_s, u"_NET_WM_STATE_ABOVE"_s, true},
        {"kept off the taskbar", u"_NET_WM_WINDOW_TYPE_NORMAL"_s, u"_NET_WM_STATE_SKIP_TASKBAR"_s, false},
        {"a splash screen", u"_NET_WM_WINDOW_TYPE_SPLASH"_s, QString(), false},
        {"a dock", u"_NET_WM_WINDOW_TYPE_DOCK"_s, QString(), false},
        {"a dialog", u"_NET_WM_WINDOW_TYPE_DIALOG"_s, u"_NET_WM_STATE_MODAL"_s, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(runTool(u"xprop"_s, {u"-id"_s, window, u"-f"_s, u"_NET_WM_WINDOW_TYPE"_s, u"32a"_s, u"-set"_s,
                                       u"_NET_WM_WINDOW_TYPE"_s, c.type})
                      .exitCode,
                  0);
        const QStringList state = c.state.isEmpty()
            ? QStringList{u"-id"_s, window, u"-remove"_s, u"_NET_WM_STATE"_s}
            : QStringList{u"-id"_s, window, u"-f"_s, u"_NET_WM_STATE"_s, u"32a"_s, u"-set"_s, u"_NET_WM_STATE"_s, c.state};
        ASSERT_EQ(runTool(u"xprop"_s, state).exitCode, 0);
        const auto front = tracker.frontmostApplication();
        ASSERT_TRUE(front.has_value());
        EXPECT_EQ(front->pid, peer.process->pid());
        EXPECT_EQ(front->isRegular, c.regular);
        EXPECT_EQ(front->bundleIdentifier, u"corvalume_fixture_app"_s);
    }
}

TEST(FrontApplicationTracker, TheStoreAimsAtTheApplicationLastActivated)
{
    const ActivePeer firstPeer = startActivePeer(u"Target one"_s);
    const ActivePeer secondPeer = startActivePeer(u"Target two"_s);
    ASSERT_TRUE(firstPeer.window && secondPeer.window);
    PeerProcess& first = *firstPeer.process;
    PeerProcess& second = *secondPeer.process;
    ASSERT_TRUE(activateWindow(firstPeer.window));

    XcbFrontApplicationTracker tracker;
    FakeStoreServices<QtScheduler> fakes;
    CaptureStore store(fakes.services({.frontApplications = &tracker}));
    store.start();
    ASSERT_TRUE(store.lastExternalTarget());
    EXPECT_EQ(store.lastExternalTarget()->pid, first.pid());

    ASSERT_TRUE(activateWindow(secondPeer.window));
    EXPECT_TRUE(waitFor(
        [&] { return store.lastExternalTarget() && store.lastExternalTarget()->pid == second.pid(); },
        bound::reaction));
    EXPECT_EQ(store.lastExternalTarget()->bundleIdentifier, u"corvalume_fixture_app"_s);
    store.stop();
}

// The window manager names the window of an application that has just died active a moment longer, after the
// X server has destroyed the window: that names no application (the store then aims on at the one last
// activated, whose capture says it has closed), not a window of no known process.
TEST(FrontApplicationTracker, AnActiveWindowThatIsGoneNamesNoApplication)
{
    const ActivePeer peer = startActivePeer(u"Dying"_s);
    ASSERT_TRUE(peer.window);
    XcbFrontApplicationTracker tracker;
    ASSERT_TRUE(tracker.error().isEmpty()) << tracker.error().toStdString();
    ASSERT_EQ(tracker.frontmostApplication()->pid, peer.process->pid());
    QSignalSpy spy(&tracker, &FrontApplicationTracker::applicationActivated);

    ASSERT_TRUE(peer.process->signal(SIGKILL));
    ASSERT_TRUE(waitFor([&] { return serverWindow(peer.window).geometry.isEmpty(); }, bound::processEnds))
        << "the killed application's window is still on the server";
    // Named active as the window manager still has it (openbox keeps it so until another window comes
    // forward), whatever the window manager did meanwhile.
    XcbConnection x;
    ASSERT_TRUE(x.isValid());
    const quint32 gone = peer.window;
    xcb_change_property(x.get(), XCB_PROP_MODE_REPLACE, x.root(), x.atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 32,
                        1, &gone);
    x.flush();
    ASSERT_TRUE(waitFor([&] { return activeWindow() == gone; }, bound::reaction));
    EXPECT_EQ(tracker.frontmostApplication(), std::nullopt);
    ASSERT_TRUE(waitFor([&] { return !spy.isEmpty(); }, bound::reaction)) << "the change was not heard";
    EXPECT_EQ(lastActivation(spy), std::nullopt);
}

}  // namespace
