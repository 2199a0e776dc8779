/*
 * Checks how the notch is measured on a screen in y-up coordinates, which screen is preferred, and
 * how frames hang from the notch's top edge. notchRect takes the screen frame, the top inset, and
 * the optional widths of the areas left and right of the notch. When the measurement cannot be
 * used, it falls back to a 190×28 rectangle centred at the screen's top.
 */
#include "Presentation/NotchGeometry.h"

#include <gtest/gtest.h>

using namespace corvalume;
using namespace Qt::StringLiterals;

namespace {

struct NotchCase {
    const char* name;
    QRectF frame;
    double top;
    std::optional<double> left;
    std::optional<double> right;
    QRectF expected;
};

class NotchRectTest : public ::testing::TestWithParam<NotchCase> {};

TEST_P(NotchRectTest, MeasuresTheNotch)
{
    const NotchCase& c = GetParam();
    EXPECT_EQ(NotchGeometry::notchRect(c.frame, c.top, c.left, c.right), c.expected) << c.name;
}

// When measured, the gap is 1512 − 661 − 661 = 190. It is widened by 2 on each side to 194 at x
// 659, and it is as tall as the inset, 32, at y 950. An inset under 28 keeps 28. A missing,
// negative or zero gap takes the centred 190 fallback at 756 − 95 = 661. A gap of 100 is raised to
// 140 and centred at 756 − 70 = 686. With no inset the areas are ignored.
INSTANTIATE_TEST_SUITE_P(
    Screens, NotchRectTest,
    ::testing::Values(
        NotchCase{"no inset", QRectF(0, 0, 1920, 1080), 0, {}, {}, QRectF(865, 1052, 190, 28)},
        NotchCase{"no inset ignores the areas", QRectF(0, 0, 1920, 1080), 0, 800, 800, QRectF(865, 1052, 190, 28)},
        NotchCase{"measured", QRectF(0, 0, 1512, 982), 32, 661, 661, QRectF(659, 950, 194, 32)},
        NotchCase{"shallow inset keeps 28", QRectF(0, 0, 1512, 982), 20, 661, 661, QRectF(659, 954, 194, 28)},
        NotchCase{"one area absent", QRectF(0, 0, 1512, 982), 32, 661, {}, QRectF(661, 950, 190, 32)},
        NotchCase{"narrow gap floors at 140", QRectF(0, 0, 1512, 982), 32, 706, 706, QRectF(686, 950, 140, 32)},
        NotchCase{"areas fill the screen", QRectF(0, 0, 1512, 982), 32, 756, 756, QRectF(661, 950, 190, 32)},
        NotchCase{"negative area", QRectF(0, 0, 1512, 982), 32, -1, 661, QRectF(661, 950, 190, 32)},
        NotchCase{"lopsided areas", QRectF(0, 0, 1512, 982), 32, 600, 700, QRectF(598, 950, 216, 32)},
        NotchCase{"measured, screen to the right", QRectF(1920, 0, 1512, 982), 32, 661, 661,
                  QRectF(2579, 950, 194, 32)},
        NotchCase{"fallback, screen to the right", QRectF(1920, 0, 1512, 982), 0, 661, 661,
                  QRectF(2581, 954, 190, 28)},
        NotchCase{"screen below the primary", QRectF(0, -1080, 1920, 1080), 0, {}, {}, QRectF(865, -28, 190, 28)}),
    [](const auto& info) {
        // Parameter names may hold only letters, digits and underscores, so every other character
        // becomes an underscore.
        std::string name = info.param.name;
        for (char& c : name)
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

NotchScreen screen(const QString& name, bool primary = false)
{
    return NotchScreen{name, QRectF(0, 0, 1920, 1080), primary};
}

TEST(NotchGeometryTest, PrefersTheBuiltInPanelThenThePrimaryThenTheFirst)
{
    struct Case {
        std::vector<NotchScreen> screens;
        std::optional<std::size_t> expected;
    };
    // eDP, LVDS and DSI names win over a primary external display. With none of them the primary
    // wins, then the first screen, and an empty list gives nullopt. Neither DP-1 nor DisplayPort-0
    // counts as built in.
    const std::vector<Case> cases{
        {{screen(u"HDMI-1"_s, true), screen(u"eDP-1"_s)}, 1},
        {{screen(u"DP-1"_s), screen(u"LVDS1"_s, true), screen(u"eDP-1"_s)}, 1},
        {{screen(u"DP-1"_s), screen(u"DSI-1"_s)}, 1},
        {{screen(u"DP-1"_s), screen(u"HDMI-1"_s, true)}, 1},
        {{screen(u"DP-1"_s), screen(u"DP-2"_s)}, 0},
        {{screen(u"DisplayPort-0"_s), screen(u"DP-2"_s)}, 0},
        {{}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NotchGeometry::preferredScreen(c.screens), c.expected) << c.screens.size();
}

TEST(NotchGeometryTest, AnchoredFrameHangsCentredFromTheAnchorsTopEdge)
{
    const QRectF anchor(659, 950, 194, 32);
    // The frame is centred on the anchor's centre x (756), and its top meets the anchor's top
    // (982). So 440×180 sits at (756 − 220, 982 − 180) = (536, 802).
    EXPECT_EQ(NotchGeometry::frameAnchoredTo(anchor, QSizeF(440, 180)), QRectF(536, 802, 440, 180));
    EXPECT_EQ(NotchGeometry::frameAnchoredTo(anchor, QSizeF(100, 10)), QRectF(706, 972, 100, 10));
    EXPECT_EQ(NotchGeometry::frameAnchoredTo(anchor, QSizeF(0, 0)), QRectF(756, 982, 0, 0));
}

TEST(NotchGeometryTest, FrameWithTheNotchSizeIsTheNotchItself)
{
    const NotchScreen measured{u"eDP-1"_s, QRectF(0, 0, 1512, 982), true, 32, 661, 661};
    EXPECT_EQ(NotchGeometry::dimensions(measured), QSizeF(194, 32));
    EXPECT_EQ(NotchGeometry::frame(measured, NotchGeometry::dimensions(measured)), NotchGeometry::notchRect(measured));
    const NotchScreen plain = screen(u"HDMI-1"_s, true);
    // The unmeasured screen falls back to 190×28 at (865, 1052), with top 1080 and centre 960. So
    // 226×32 hangs at (960 − 113, 1080 − 32).
    EXPECT_EQ(NotchGeometry::frame(plain, QSizeF(226, 32)), QRectF(847, 1048, 226, 32));
}

}  // namespace
