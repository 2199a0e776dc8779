// Which window hides the screen as a locker's does, from the windows at the top of the screen. (Whether
// the keyboard is held, and the lockers themselves, need an X server: see the screen tests.)
#include "Platform/Linux/XcbScreenLock.h"

#include <gtest/gtest.h>

using namespace corvalume;

namespace {

using TopLevel = XcbScreenLock::TopLevel;

TEST(XcbScreenLock, OnlyAForeignOverrideRedirectWindowOnTopOfAWholeMonitorHidesTheScreen)
{
    // Window ids of one client share the bits above the resource mask.
    constexpr quint32 mask = 0x1fffff;
    constexpr quint32 editorFrame = 0x200261, editor = 0x400011, editorMenu = 0x400090;
    constexpr quint32 locker = 0x600003, screensaver = 0x800009, ourCard = 0xa00022;
    const QRect screen(0, 0, 1920, 1080);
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
        {"one monitor of two covered (a locker per monitor)",
         {frame, {screensaver, QRect(1920, 0, 2560, 1440), true}},
         {screen, QRect(1920, 0, 2560, 1440)},
         screensaver},
        {"half a monitor", {frame, {locker, QRect(0, 0, 960, 1080), true}}, {screen}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(XcbScreenLock::coveringWindow(c.bottomToTop, c.monitors, editor, mask), c.covering);
    }
}

}  // namespace
