// Which window hides the screen as a locker's does, from the windows at the top of the screen, and how long
// it has to keep the keyboard to count as a lock. (Whether the keyboard is held, and the lockers themselves,
// need an X server: see the desktop and screen tests.)
#include "Platform/Linux/XcbScreenLock.h"

#include <gtest/gtest.h>

using namespace corvalume;
using namespace std::chrono_literals;

namespace {

using TopLevel = XcbScreenLock::TopLevel;

TEST(XcbScreenLock, OnlyAnotherClientsOverrideRedirectWindowsOnTopOfEveryMonitorHideTheScreen)
{
    // Window ids of one client share the bits above the resource mask.
    constexpr quint32 mask = 0x1fffff;
    constexpr quint32 editorFrame = 0x200261, editor = 0x400011, editorMenu = 0x400090;
    constexpr quint32 locker = 0x600003, screensaver = 0x800009, ourCard = 0xa00022;
    constexpr quint32 managerCheck = 0xc00122, managerOutline = 0xc01bff, managerSwitcher = 0xc01c23;
    const QRect screen(0, 0, 1920, 1080), second(1920, 0, 2560, 1440);
    const TopLevel frame{editorFrame, QRect(100, 100, 486, 289), false};
    const TopLevel fullLocker{locker, screen, true};
    struct Case {
        const char* name;
        std::vector<TopLevel> bottomToTop;
        std::vector<QRect> monitors;
        quint32 covering;
    };
    const std::vector<Case> cases = {
        {"an ordinary desktop", {frame}, {screen}, 0},
        {"a locker's window (i3lock, xscreensaver)", {frame, fullLocker}, {screen}, locker},
        {"inset by a pixel (xsecurelock)", {frame, {locker, QRect(1, 1, 1918, 1078), true}}, {screen}, locker},
        {"our card raised over the locker", {frame, fullLocker, {ourCard, QRect(900, 40, 268, 218), true}}, {screen},
         locker},
        {"an open menu", {frame, {editorMenu, QRect(140, 130, 200, 300), true}}, {screen}, 0},
        {"a managed full-screen window above (a video)", {fullLocker, {editorFrame, screen, false}}, {screen}, 0},
        {"the active application's own full-screen window (a game)", {frame, {editor + 5, screen, true}}, {screen}, 0},
        {"the window manager's switcher with the outline of a maximised window (xfwm4's Alt+Tab)",
         {{editorFrame, screen, false},
          {managerOutline, screen, true},
          {managerSwitcher, QRect(628, 357, 664, 365), true}},
         {screen},
         0},
        {"a locker per monitor", {frame, {screensaver, screen, true}, {screensaver + 1, second, true}},
         {screen, second},
         screensaver + 1},
        {"one window over both monitors", {frame, {locker, QRect(0, 0, 4480, 1440), true}}, {screen, second}, locker},
        {"one monitor of two covered", {frame, {screensaver, second, true}}, {screen, second}, 0},
        {"half a monitor", {frame, {locker, QRect(0, 0, 960, 1080), true}}, {screen}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(XcbScreenLock::coveringWindow(
                      c.bottomToTop, c.monitors,
                      {.resourceMask = mask, .activeWindow = editor, .windowManager = managerCheck}),
                  c.covering);
    }
}

TEST(XcbScreenLock, ACoveringWindowIsALockOnceTheSameOneHasKeptTheKeyboardForTheHold)
{
    using Hold = XcbScreenLock::Hold;
    constexpr quint32 switcher = 0x600003, locker = 0x800009;
    const Hold::Clock::time_point start{std::chrono::seconds(100)};
    Hold hold;
    EXPECT_FALSE(hold.look(0, start));
    EXPECT_FALSE(hold.isHolding());
    EXPECT_FALSE(hold.decidesAt());

    // A switcher held for a second, then let go: never a lock.
    EXPECT_FALSE(hold.look(switcher, start));
    EXPECT_TRUE(hold.isHolding());
    EXPECT_EQ(hold.decidesAt(), start + Hold::hold);
    EXPECT_FALSE(hold.look(switcher, start + 1s));
    EXPECT_FALSE(hold.look(0, start + 1100ms));
    EXPECT_FALSE(hold.isHolding());

    // A locker: the same window still holding at the end of the hold, and on.
    const auto locked = start + 5s;
    EXPECT_FALSE(hold.look(locker, locked));
    EXPECT_FALSE(hold.look(locker, locked + Hold::hold - 1ms));
    EXPECT_TRUE(hold.look(locker, locked + Hold::hold));
    EXPECT_TRUE(hold.look(locker, locked + 60s));

    // Another window in its place starts over.
    EXPECT_FALSE(hold.look(switcher, locked + 61s));
    EXPECT_EQ(hold.decidesAt(), locked + 61s + Hold::hold);
    EXPECT_FALSE(hold.look(0, locked + 62s));
}

}  // namespace
