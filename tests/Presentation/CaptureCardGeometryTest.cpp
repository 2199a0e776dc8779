/*
 * Checks the pure geometry behind the capture card. It flips a window-list frame, measured
 * downwards from the main display's top, into y-up coordinates, chooses the screen a window mostly
 * covers, and places the preview card. Each table runs its rows under SCOPED_TRACE, so a failure
 * names its row, and every call passes 900 as the main display's top.
 */
#include "Presentation/CaptureCardGeometry.h"

#include <gtest/gtest.h>

#include <limits>

using namespace corvalume;

namespace {

// Non-finite values feed the rows where the window frame is unusable and the fallback screen has
// to win.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Compares field by field within a tolerance because some expected frames, such as the shrunken
// card, come from division and are written as rounded decimals.
void expectRect(const QRectF& actual, const QRectF& expected, double tolerance = 1e-9)
{
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
    EXPECT_NEAR(actual.width(), expected.width(), tolerance);
    EXPECT_NEAR(actual.height(), expected.height(), tolerance);
}

TEST(CaptureCardGeometry, WindowListFrameFlipsAboutTheMainDisplayTop)
{
    // The flip is y = top − y − height, so 900 − 100 − 600 = 200. A frame that spans the whole
    // height gives 900 − 0 − 900 and stays at 0.
    expectRect(CaptureCardGeometry::appKitFrame({200, 100, 1000, 600}, 900), {200, 200, 1000, 600});
    expectRect(CaptureCardGeometry::appKitFrame({-50, 0, 100, 900}, 900), {-50, 0, 100, 900});
}

struct ScreenCase {
    const char* name;
    std::optional<QRectF> window;  // window-list space
    std::vector<QRectF> screens;   // y-up space, main display top 900
    int fallback;
    std::optional<int> expected;
};

TEST(CaptureCardGeometry, ScreenChoice)
{
    // left is the main display and reaches up to 900. right sits beside it from x 1440. above
    // stacks on left from y 900, so a window on it has a negative window-list y.
    const QRectF left(0, 0, 1440, 900);
    const QRectF right(1440, 0, 1920, 1080);
    const QRectF above(0, 900, 1440, 900);
    // In "larger overlap wins" the window flips to y 500–800 and spans x 1300–1700, so it overlaps
    // left by 140 in width and right by 260, and right (1) wins. Shifted to 1340–1540, both
    // overlaps are 100 and the earlier screen wins. A frame that starts at 3360, right's far edge,
    // overlaps nothing and takes the fallback.
    const std::vector<ScreenCase> cases = {
        {"no screens", QRectF(10, 10, 100, 100), {}, 0, std::nullopt},
        {"no screens, no window", std::nullopt, {}, 1, std::nullopt},
        {"absent frame takes the fallback", std::nullopt, {left, right}, 1, 1},
        {"zero width takes the fallback", QRectF(100, 100, 0, 50), {left, right}, 1, 1},
        {"negative height takes the fallback", QRectF(100, 100, 50, -5), {left, right}, 1, 1},
        {"non-finite x takes the fallback", QRectF(nan, 100, 50, 50), {left, right}, 1, 1},
        {"infinite width takes the fallback", QRectF(0, 100, inf, 50), {left, right}, 1, 1},
        {"fallback out of range is screen 0", std::nullopt, {left, right}, 5, 0},
        {"negative fallback is screen 0", std::nullopt, {left, right}, -1, 0},
        {"larger overlap wins", QRectF(1300, 100, 400, 300), {left, right}, 0, 1},
        {"larger overlap wins on the first screen", QRectF(1200, 100, 400, 300), {left, right}, 1, 0},
        {"equal overlaps: the earlier screen", QRectF(1340, 100, 200, 300), {left, right}, 1, 0},
        {"window beyond every screen", QRectF(5000, 5000, 100, 100), {left, right}, 1, 1},
        {"touching edge is no overlap", QRectF(3360, 100, 100, 100), {left, right}, 0, 0},
        {"screen above the main display (negative window-list y)", QRectF(100, -800, 400, 300), {left, above}, 0, 1},
    };
    for (const ScreenCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CaptureCardGeometry::screenIndex(c.window, c.screens, 900, c.fallback), c.expected);
    }
}

struct PreviewCase {
    const char* name;
    QSizeF size;
    std::optional<QRectF> window;
    QRectF visible;
    double inset;
    QRectF expected;
};

TEST(CaptureCardGeometry, PreviewFrame)
{
    const QRectF visible(0, 0, 1440, 875);
    // In "centred over the window" the window flips to y 200–800 with centre (700, 500), so the
    // card's corner is (700 − 134, 500 − 109) = (566, 391). A 200×100 visible frame leaves only
    // 160×60 inside the inset. The card then scales by 60/218 to about 73.76×60 and is centred on
    // (100, 50). A 30×30 frame with inset 20 caps the inset at 15 and leaves no room at all.
    const std::vector<PreviewCase> cases = {
        {"centred over the window", {268, 218}, QRectF(200, 100, 1000, 600), visible, 20, {566, 391, 268, 218}},
        {"clamped to the margin", {268, 218}, QRectF(0, 0, 300, 200), visible, 20, {20, 637, 268, 218}},
        {"no window: centred on the visible frame", {268, 218}, std::nullopt, visible, 20, {586, 328.5, 268, 218}},
        {"unusable window: centred on the visible frame", {268, 218}, QRectF(10, 10, 0, 0), visible, 20,
         {586, 328.5, 268, 218}},
        {"window far right and low", {268, 218}, QRectF(1400, 880, 500, 400), visible, 20, {1152, 20, 268, 218}},
        {"small visible frame shrinks the card", {268, 218}, std::nullopt, {0, 0, 200, 100}, 20,
         {63.11926605504587, 20, 73.76146788990826, 60}},
        {"inset at most half the shorter side", {10, 10}, std::nullopt, {0, 0, 30, 30}, 20, {15, 15, 0, 0}},
        {"negative inset counts as none", {268, 218}, QRectF(0, 0, 300, 200), visible, -5, {16, 657, 268, 218}},
        {"zero size stays zero", {0, 0}, std::nullopt, visible, 20, {720, 437.5, 0, 0}},
        {"visible frame off the origin", {268, 218}, std::nullopt, {1440, 100, 1920, 1000}, 20,
         {2266, 491, 268, 218}},
    };
    for (const PreviewCase& c : cases) {
        SCOPED_TRACE(c.name);
        expectRect(CaptureCardGeometry::previewFrame(c.size, c.window, c.visible, 900, c.inset), c.expected);
    }
}

}  // namespace
