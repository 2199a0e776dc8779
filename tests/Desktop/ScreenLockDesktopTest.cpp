// The screen lock as the X server shows it, against what only looks like one: a full-screen window with
// its menu open holds the keyboard and fills the screen, yet it is no lock, and a capture of it works. A
// real locker (i3lock) is one: it is told, said when it comes and goes, and no capture starts meanwhile. A
// window switcher's screen-sized window that holds the keyboard for a moment is none.
// (The application's windows and the other lockers, with and without picom: the screens tests.)
#include "DesktopSupport.h"
#include "KeyPresses.h"

#include "Platform/Linux/XcbConnection.h"
#include "Platform/Linux/XcbScreenLock.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

using namespace corvalume;
using namespace corvalume::desktop;
using namespace Qt::StringLiterals;

namespace {

TEST(ScreenLockDesktop, AFullScreenWindowWithItsMenuOpenIsNoLockButALockerIs)
{
    XcbScreenLock lock;
    QSignalSpy changes(&lock, &ScreenLock::lockedChanged);
    PeerProcess film(QString::fromUtf8(CORVALUME_FIXTURE_APP), {u"--title"_s, u"Film"_s});
    const std::optional<quint32> window = film.waitForWindow();
    ASSERT_TRUE(window && activateWindow(*window));
    ASSERT_EQ(runTool(u"wmctrl"_s, {u"-i"_s, u"-r"_s, QString::number(*window), u"-b"_s, u"add,fullscreen"_s}).exitCode, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const ServerWindow shown = serverWindow(*window);
        return shown.geometry.width() >= 1900 && shown.geometry.height() >= 1000;
    }, bound::ms(bound::reaction))) << "not full screen";
    // The line edit's menu, from the keyboard: a popup that holds the keyboard and the pointer. The key
    // goes where the X input focus is, which the window manager may hand over a little after the window
    // turned active; a slow fixture may also take the key before its line edit has the focus, so the key
    // is pressed again while nothing holds the keyboard.
    const auto focus = [] { return runTool(u"xdotool"_s, {u"getwindowfocus"_s}).standardOutput.trimmed().toUInt(); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return focus() == *window; }, bound::ms(bound::windowActive)))
        << "the window did not get the keyboard";
    bool menuOpen = false;
    for (int press = 0; press < 3 && !menuOpen; ++press) {
        ASSERT_TRUE(xdotoolKey(u"Menu"_s));
        menuOpen = QTest::qWaitFor([] { return !canGrabKeyboard(); }, bound::ms(bound::reaction));
    }
    if (!menuOpen) {
        // A key held down on a keyboard makes the menu key a chord of it.
        for (const KeySource source : {KeySource::xtest, KeySource::keyboard}) {
            for (const std::string& key : keysDownOn(source).value_or(std::vector<std::string>{}))
                ADD_FAILURE() << key << " is down on the " << (source == KeySource::xtest ? "XTest" : "server's")
                              << " keyboard";
        }
    }
    ASSERT_TRUE(menuOpen) << "the menu did not take the keyboard";

    EXPECT_FALSE(lock.isLocked());
    {
        std::unique_ptr<AppServices> services = realServices();
        CaptureStore store{services->storeServices()};
        store.start();
        store.captureFrontmost();
        ASSERT_TRUE(store.isCapturing()) << "a window with its menu open is captured";
        ASSERT_TRUE(QTest::qWaitFor([&] { return !store.isCapturing() && !store.captures().empty(); },
                                    bound::ms(bound::reaction)))
            << (store.statusMessage() ? store.statusMessage()->toStdString() : "no status");
        EXPECT_EQ(store.captures().front().windowID, window);
        store.stop();
    }
    ASSERT_TRUE(xdotoolKey(u"Escape"_s));
    ASSERT_TRUE(QTest::qWaitFor(canGrabKeyboard, bound::ms(bound::reaction)));

    PeerProcess locker(u"i3lock"_s, {u"--nofork"_s, u"--no-unlock-indicator"_s});
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes.size() == 1; }, bound::ms(bound::windowShows)))
        << "the lock went unnoticed";
    EXPECT_EQ(changes.front().front().toBool(), true);
    EXPECT_TRUE(lock.isLocked());
    {
        std::unique_ptr<AppServices> services = realServices();
        CaptureStore store{services->storeServices()};
        store.start();
        store.captureFrontmost();
        EXPECT_FALSE(store.isCapturing()) << "nothing is captured behind the lock";
        store.stop();
    }
    ASSERT_TRUE(endProcess(locker.handle()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes.size() == 2; }, bound::ms(bound::reaction)))
        << "the unlock went unnoticed";
    EXPECT_EQ(changes.back().front().toBool(), false);
    EXPECT_FALSE(lock.isLocked());
}

// What another program's window switcher does: a window of its own over the whole screen, override-redirect,
// holding the keyboard for a second. While it holds the keyboard nothing is captured (it might be a lock),
// but it never counts as one: the lock is not said, and once it is gone the screen is not locked.
TEST(ScreenLockDesktop, AScreenSizedWindowHoldingTheKeyboardForASecondIsNoLock)
{
    XcbScreenLock lock;
    QSignalSpy changes(&lock, &ScreenLock::lockedChanged);
    XcbConnection x;
    ASSERT_TRUE(x.isValid());
    xcb_connection_t* c = x.get();
    const xcb_window_t switcher = xcb_generate_id(c);
    const quint32 values[] = {1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, switcher, x.root(), 0, 0, quint16(x.screenWidth()),
                      quint16(x.screenHeight()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c, switcher);
    x.flush();
    ASSERT_TRUE(QTest::qWaitFor([&] { return serverWindow(switcher).viewable; }, bound::ms(bound::windowShows)));
    const auto grabbed = [&] {
        const auto grab = xcbAnswer(c, xcb_grab_keyboard_reply,
                                    xcb_grab_keyboard(c, 0, switcher, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC,
                                                      XCB_GRAB_MODE_ASYNC));
        return grab && grab->status == XCB_GRAB_STATUS_SUCCESS;
    };
    ASSERT_TRUE(QTest::qWaitFor(grabbed, bound::ms(bound::reaction))) << "the keyboard could not be grabbed";
    EXPECT_TRUE(QTest::qWaitFor([&] { return lock.isLocked(); }, bound::ms(bound::reaction)))
        << "a capture would be taken while the screen may be locked";
    QTest::qWait(1000);
    xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
    xcb_destroy_window(c, switcher);
    x.flush();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !serverWindow(switcher).viewable; }, bound::ms(bound::reaction)));

    // Past the time a lock has to keep the keyboard, and a little more: nothing was said.
    QTest::qWait(int(std::chrono::milliseconds(XcbScreenLock::Hold::hold).count()) + 1500);
    EXPECT_TRUE(changes.empty()) << "the switcher was taken for a lock";
    EXPECT_FALSE(lock.isLocked());
}

}  // namespace
