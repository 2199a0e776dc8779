/*
 * Checks the opacity and corner-radius curves for the card's entrance and landing styles, and the
 * aspect fit of a screenshot inside a rectangle. Progress is clamped to 0..1, and NaN or infinity
 * count as 0.
 */
#include "Presentation/CaptureCardTransition.h"

#include <gtest/gtest.h>

#include <limits>

using namespace corvalume;
using CaptureCardTransition::Style;

namespace {

struct CurveCase {
    const char* name;
    Style style;
    double progress;
    double opacity;
    double radius;
};

TEST(CaptureCardTransition, OpacityAndRadiusCurves)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    // Entrance opacity is 0 up to 0.62 and then linear, so 0.81 gives (0.81 − 0.62) / 0.38 = 0.5.
    // Entrance radius runs linearly from 12 to 16, so 0.62 gives 12 + 4 × 0.62 = 14.48. Landing
    // opacity falls linearly from 1 to 0 by 0.65. Landing radius eases from 16 to 6 along 3t² −
    // 2t³, which is 0.2482 at 0.325 and gives 16 − 2.482 = 13.518. Infinity counts as 0, not 1.
    const std::vector<CurveCase> cases = {
        {"entrance start: screenshot alone", Style::entrance, 0, 0, 12},
        {"entrance before the fade", Style::entrance, 0.62, 0, 14.48},
        {"entrance half faded", Style::entrance, 0.81, 0.5, 15.24},
        {"entrance end: card opaque", Style::entrance, 1, 1, 16},
        {"landing start: card covers", Style::landing, 0, 1, 16},
        {"landing half faded", Style::landing, 0.325, 0.5, 13.5178125},
        {"landing card gone", Style::landing, 0.65, 0, 8.8175},
        {"landing end", Style::landing, 1, 0, 6},
        {"NaN counts as 0", Style::landing, nan, 1, 16},
        {"infinity counts as 0", Style::entrance, inf, 0, 12},
        {"above 1 clamps", Style::entrance, 3, 1, 16},
    };
    for (const CurveCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(CaptureCardTransition::cardOpacity(c.style, c.progress), c.opacity, 1e-9);
        EXPECT_NEAR(CaptureCardTransition::cornerRadius(c.style, c.progress), c.radius, 1e-9);
    }
}

struct FitCase {
    const char* name;
    QSizeF image;
    QRectF within;
    QRectF expected;
};

TEST(CaptureCardTransition, AspectFit)
{
    // The image is scaled by the smaller ratio and centred. 400×100 into 268×218 scales by 0.67 to
    // 268×67 at y (218 − 67) / 2 = 75.5. Zero or non-finite sizes give an empty rectangle.
    const std::vector<FitCase> cases = {
        {"wide image letterboxed", {400, 100}, {0, 0, 268, 218}, {0, 75.5, 268, 67}},
        {"tall image pillarboxed", {100, 200}, {10, 10, 200, 100}, {85, 10, 50, 100}},
        {"small image enlarged", {10, 10}, {0, 0, 100, 50}, {25, 0, 50, 50}},
        {"zero width", {0, 10}, {0, 0, 100, 50}, {}},
        {"non-finite", {std::numeric_limits<double>::infinity(), 10}, {0, 0, 100, 50}, {}},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CaptureCardTransition::fittedRect(c.image, c.within), c.expected);
    }
}

}  // namespace
