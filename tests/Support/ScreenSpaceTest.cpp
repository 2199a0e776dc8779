/*
 * Checks ScreenSpace conversions between several frames. A layout frame has its origin at the
 * primary screen's bottom-left with y up. Qt's global frame has y down. In root pixels each screen
 * covers its Qt size times its ratio from its Qt corner. Window-list rectangles are points
 * measured from the primary's top-left. The multi-screen fixtures are shared by the root tests
 * below.
 */
#include "Support/ScreenSpace.h"

#include <gtest/gtest.h>

using namespace corvalume;

namespace {

TEST(ScreenSpace, ConvertsBetweenBottomLeftAndQtGlobal)
{
    struct Row {
        const char* name;
        QRect primary;
        QRectF layout;  // bottom-left origin, y up
        QRectF qt;      // top-left origin, y down
    };
    const std::vector<Row> rows = {
        {"notch at the top centre", {0, 0, 1512, 982}, {643, 950, 226, 32}, {643, 0, 226, 32}},
        {"bottom-left corner", {0, 0, 1512, 982}, {0, 0, 100, 50}, {0, 932, 100, 50}},
        {"primary screen offset", {1920, 200, 1440, 900}, {10, 860, 40, 40}, {1930, 200, 40, 40}},
        {"above the primary screen", {0, 1080, 1920, 1080}, {0, 1080, 1920, 1080}, {0, 0, 1920, 1080}},
        {"fractional frame", {0, 0, 1000, 800}, {10.5, 700.25, 20.5, 30.5}, {10.5, 69.25, 20.5, 30.5}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ScreenSpace space(row.primary);
        // Worked from the rows: in the first row the Qt top is 982 - 950 - 32 = 0. With the offset
        // primary it is 200 + 900 - 860 - 40 = 200, and x just gains the primary's left edge, 1920
        // + 10 = 1930.
        EXPECT_EQ(space.toQt(row.layout), row.qt);
        EXPECT_EQ(space.fromQt(row.qt), row.layout);
        // A layout rectangle's topLeft has the smallest y, which is its bottom edge when y points
        // up. It therefore maps to the Qt rectangle's bottom: (643, 950) gives (643, 32).
        EXPECT_EQ(space.toQt(row.layout.topLeft()), QPointF(row.qt.left(), row.qt.bottom()));
        EXPECT_EQ(space.fromQt(space.toQt(QPointF(3.5, 7.25))), QPointF(3.5, 7.25));
    }
}

TEST(ScreenSpace, WindowGeometryRoundsTheSizeBeforeCentring)
{
    const ScreenSpace space(QRect(0, 0, 1512, 982));
    struct Row {
        const char* name;
        QRectF layout;
        QRect window;
    };
    const std::vector<Row> rows = {
        {"whole pixels", {643, 950, 226, 32}, {643, 0, 226, 32}},
        {"half-pixel width stays centred", {642.75, 950, 226.5, 32}, {643, 0, 227, 32}},
        {"fractional height keeps the top edge", {600, 949.6, 300, 32.4}, {600, 0, 300, 32}},
        {"sub-pixel offset", {100.3, 500, 50, 50}, {100, 432, 50, 50}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // In the half-pixel row the centre is 642.75 + 113.25 = 756, the width 226.5 rounds to
        // 227, and 756 - 113.5 = 642.5 rounds to 643. In the height row the top stays at 982 -
        // 949.6 - 32.4 = 0, with height 32.
        EXPECT_EQ(space.toQtWindow(row.layout), row.window);
    }
}

// The set-ups people run, as Qt reports their screens (the primary first).
const ScreenSpace oneScreen({{QRect(0, 0, 1920, 1080), 1}});
// A 2560 x 1440 display at the root's top-left and the laptop's 1920 x 1080 panel, the primary, to its right.
const ScreenSpace laptopRightOfMonitor({{QRect(2560, 360, 1920, 1080), 1}, {QRect(0, 0, 2560, 1440), 1}});
// One 3840 x 2160 screen at ratio 2 (Xft.dpi 192): Qt sees 1920 x 1080 points.
const ScreenSpace scaledScreen({{QRect(0, 0, 1920, 1080), 2}});
// Two 1920 x 1080 screens side by side at ratio 2, the right one primary: each keeps its root corner.
const ScreenSpace twoScaledScreens({{QRect(1920, 0, 960, 540), 2}, {QRect(0, 0, 960, 540), 2}});
// A space with no screens; converting from root leaves rectangles unchanged.
const ScreenSpace noScreens;

TEST(ScreenSpace, RootPixelsBecomePointsFromThePrimaryScreensTopLeft)
{
    struct Row {
        const char* name;
        const ScreenSpace& space;
        QRectF root;
        QRectF windowList;
    };
    const std::vector<Row> rows = {
        {"primary at the origin, ratio 1", oneScreen, {100, 50, 640, 480}, {100, 50, 640, 480}},
        {"on the primary, which is right of the origin", laptopRightOfMonitor, {2700, 400, 640, 480},
         {140, 40, 640, 480}},
        {"on the other monitor: left of and above the primary", laptopRightOfMonitor, {100, 100, 800, 600},
         {-2460, -260, 800, 600}},
        {"straddling two monitors at ratio 1 keeps its root size", laptopRightOfMonitor, {2400, 400, 400, 300},
         {-160, 40, 400, 300}},
        {"ratio 2: half the pixels in points", scaledScreen, {200, 200, 400, 200}, {100, 100, 200, 100}},
        {"ratio 2, odd pixels give half points", scaledScreen, {301, 3, 101, 5}, {150.5, 1.5, 50.5, 2.5}},
        {"ratio 2 on the primary right of another screen", twoScaledScreens, {2000, 100, 400, 200},
         {40, 50, 200, 100}},
        {"ratio 2 straddling: the screen of its top-left corner scales it", twoScaledScreens,
         {1800, 100, 400, 200}, {-1020, 50, 200, 100}},
        {"top-left corner above every screen: the screen it overlaps", scaledScreen, {100, -50, 400, 200},
         {50, -25, 200, 100}},
        {"on no screen at ratio 1: unchanged but for the primary's corner", laptopRightOfMonitor,
         {5000, 2000, 100, 100}, {2440, 1640, 100, 100}},
        {"on no screen at ratio 2: the nearest screen scales it", scaledScreen, {5000, 2000, 100, 100},
         {2500, 1000, 50, 50}},
        {"no screens at all", noScreens, {10, 20, 30, 40}, {10, 20, 30, 40}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Two worked rows. On laptopRightOfMonitor, (2700, 400) minus the primary's corner (2560,
        // 360) gives (140, 40). On twoScaledScreens, (1800, 100) lies on the left screen's root
        // area, so it halves to Qt (900, 50), then minus the primary's Qt corner (1920, 0) becomes
        // (-1020, 50).
        EXPECT_EQ(row.space.windowListFromRoot(row.root), row.windowList);
    }
}

TEST(ScreenSpace, PointsGoBetweenRootPixelsAndQtAsQtMapsThem)
{
    struct Row {
        const char* name;
        const ScreenSpace& space;
        QPointF root;
        QPointF qt;
    };
    const std::vector<Row> rows = {
        {"ratio 1", laptopRightOfMonitor, {3000, 500}, {3000, 500}},
        {"ratio 2 from the origin", scaledScreen, {300, 300}, {150, 150}},
        {"ratio 2 on a screen right of another", twoScaledScreens, {2000, 100}, {1960, 50}},
        {"ratio 2 on the left screen", twoScaledScreens, {1800, 100}, {900, 50}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // For (2000, 100) on twoScaledScreens, the right screen's root corner is (1920, 0). The
        // offset (80, 100) halves to (40, 50), and adding the Qt corner gives (1960, 50).
        // rootFromQt must undo each row exactly.
        EXPECT_EQ(row.space.qtFromRoot(row.root), row.qt);
        EXPECT_EQ(row.space.rootFromQt(row.qt), row.root);
    }
}

TEST(ScreenSpace, WindowListAndLayoutFramesMeetInQt)
{
    // The laptop right of the monitor: a window at (140, 40) from the primary's corner is at (2700, 400) in
    // Qt, and its layout frame's top edge lies 40 points under the primary's top (1080 - 40).
    const QRectF windowList(140, 40, 640, 480);
    // qtFromWindowList adds the primary's Qt corner: 140 + 2560 = 2700 and 40 + 360 = 400.
    const QRectF qt = laptopRightOfMonitor.qtFromWindowList(windowList);
    EXPECT_EQ(qt, QRectF(2700, 400, 640, 480));
    EXPECT_EQ(laptopRightOfMonitor.fromQt(qt), QRectF(140, 1080 - 40 - 480, 640, 480));
}

TEST(ScreenSpace, AScreenSitsOnTheRootAtItsCornerWithItsSizeTimesItsRatio)
{
    // 960 x 540 at ratio 2 and 1280 x 720 at ratio 1.5 both cover 1920 x 1080 root pixels, and
    // each keeps its Qt corner as its root corner.
    EXPECT_EQ((ScreenSpace::Screen{QRect(1920, 0, 960, 540), 2}.rootGeometry()), QRect(1920, 0, 1920, 1080));
    EXPECT_EQ((ScreenSpace::Screen{QRect(0, 0, 1280, 720), 1.5}.rootGeometry()), QRect(0, 0, 1920, 1080));
}

}  // namespace
