/*
 * Checks the values that morph the notch's root strip between collapsed (0) and expanded (1):
 * content fade, wing width, expanded layer offset, status dot, spinner scale, strip size, and the
 * strip's accessible text.
 */
#include "Presentation/NotchRootMorph.h"

#include <gtest/gtest.h>

using namespace corvalume;
using namespace Qt::StringLiterals;

namespace {

TEST(NotchRootMorphTest, WorkedValuesForATallNotch)
{
    struct Case {
        double p, opacity, wing, offset, dot, spinner, stripWidth;
    };
    const double strip = NotchRootMorph::stripHeight(37);
    ASSERT_EQ(strip, 37);
    // Between the ends every value is linear. Wings are 16 + 24p, the dot is 4 + p, the spinner is
    // 0.55 + 0.15p, and the offset runs from 29 to the strip height 37. Strip width is the notch
    // width plus two wings, so 0.12 gives 190 + 2 × 18.88 = 227.76. Opacity stays 0 up to 0.12 and
    // then rises linearly: (0.56 − 0.12) / 0.88 = 0.5.
    for (const Case c : {Case{0, 0, 16, 29, 4, 0.55, 222}, Case{0.12, 0, 18.88, 29.96, 4.12, 0.568, 227.76},
                         Case{0.56, 0.5, 29.44, 33.48, 4.56, 0.634, 248.88}, Case{1, 1, 40, 37, 5, 0.7, 270}}) {
        EXPECT_NEAR(NotchRootMorph::contentOpacity(c.p), c.opacity, 1e-9) << c.p;
        EXPECT_NEAR(NotchRootMorph::stripWingWidth(c.p), c.wing, 1e-9) << c.p;
        EXPECT_NEAR(NotchRootMorph::expandedLayerOffset(strip, c.p), c.offset, 1e-9) << c.p;
        EXPECT_NEAR(NotchRootMorph::statusDotDiameter(c.p), c.dot, 1e-9) << c.p;
        EXPECT_NEAR(NotchRootMorph::spinnerScale(c.p), c.spinner, 1e-9) << c.p;
        EXPECT_NEAR(NotchRootMorph::stripWidth(190, c.p), c.stripWidth, 1e-9) << c.p;
    }
}

TEST(NotchRootMorphTest, ContentStaysTransparentUntilTheFadeStartsAndNeverLeavesTheRange)
{
    for (const double p : {-0.5, 0.0, 0.06, 0.12})
        EXPECT_EQ(NotchRootMorph::contentOpacity(p), 0) << p;
    EXPECT_GT(NotchRootMorph::contentOpacity(0.13), 0);
    EXPECT_EQ(NotchRootMorph::contentOpacity(1.3), 1);
}

TEST(NotchRootMorphTest, StripHeightAndExpandedLayerPerPage)
{
    // The strip is at least 32 tall, and a taller notch sets the height.
    EXPECT_EQ(NotchRootMorph::stripHeight(28), 32);
    EXPECT_EQ(NotchRootMorph::stripHeight(0), 32);
    EXPECT_EQ(NotchRootMorph::stripHeight(37), 37);
    struct Case {
        double pageHeight, layerHeight;
    };
    // The expanded layer keeps the page width, and its height is the page height minus the strip
    // height: 180 − 37 = 143.
    for (const Case c : {Case{180, 143}, Case{440, 403}, Case{480, 443}})
        EXPECT_EQ(NotchRootMorph::expandedLayerSize(QSizeF(440, c.pageHeight), 37), QSizeF(440, c.layerHeight));
}

TEST(NotchRootMorphTest, StripDescribesWhatAClickDoes)
{
    const QString hint = u"Press Ctrl+Shift+2 to capture the frontmost app."_s;
    EXPECT_EQ(NotchRootMorph::stripAccessibleName(false), u"Open Corvalume"_s);
    EXPECT_EQ(NotchRootMorph::stripAccessibleName(true), u"Collapse Corvalume"_s);
    // When collapsed, the tooltip puts the capture hint after its own text. When expanded, the
    // hint is left out.
    EXPECT_EQ(NotchRootMorph::stripToolTip(false, hint),
              u"Open shot shelf · Press Ctrl+Shift+2 to capture the frontmost app."_s);
    EXPECT_EQ(NotchRootMorph::stripToolTip(true, hint), u"Collapse"_s);
}

}  // namespace
