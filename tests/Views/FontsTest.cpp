/*
 * Checks the font helpers against the bundled fonts: each helper resolves to the installed family,
 * sets its size in whole pixels with the requested weight, and rounds fractional sizes. A tracked
 * monospaced font carries absolute letter spacing, and its digits share one advance width.
 */
#include "Views/Fonts.h"

#include <QFontInfo>
#include <QFontMetricsF>

#include <gtest/gtest.h>

using namespace corvalume;

namespace {

TEST(Fonts, InstalledFamiliesAtPixelSizes)
{
    // Until the bundled fonts are registered, QFontInfo reports whatever fallback family matched
    // instead.
    ASSERT_TRUE(Fonts::registerApplicationFonts());
    struct Row {
        const char* name;
        QFont font;
        QString family;
        int pixelSize;
        QFont::Weight weight;
    };
    // The rounded design still resolves to Inter, and 10.6 rounds to an 11-pixel font.
    const std::vector<Row> rows = {
        {"button label", Fonts::system(11, QFont::Medium), "Inter", 11, QFont::Medium},
        {"icon button", Fonts::system(11, QFont::DemiBold), "Inter", 11, QFont::DemiBold},
        {"rounded title", Fonts::system(15, QFont::DemiBold, Fonts::Design::rounded), "Inter", 15, QFont::DemiBold},
        {"header", Fonts::monospaced(8, QFont::DemiBold), "DejaVu Sans Mono", 8, QFont::DemiBold},
        {"info bar", Fonts::monospaced(9), "DejaVu Sans Mono", 9, QFont::Normal},
        {"fraction rounds", Fonts::system(10.6), "Inter", 11, QFont::Normal},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // QFontInfo reports the family actually matched, not the one requested.
        const QFontInfo info(row.font);
        EXPECT_EQ(info.family(), row.family);
        EXPECT_EQ(row.font.pixelSize(), row.pixelSize);
        EXPECT_EQ(row.font.pointSize(), -1);  // pixels, never points
        EXPECT_EQ(row.font.weight(), row.weight);
    }
    const QFont tracked = Fonts::monospaced(8, QFont::DemiBold, 0.8);
    EXPECT_EQ(tracked.letterSpacingType(), QFont::AbsoluteSpacing);
    EXPECT_NEAR(tracked.letterSpacing(), 0.8, 1.0 / 64);  // kept in 1/64 pixel steps
}

TEST(Fonts, MonospacedDigitsHaveOneWidth)
{
    ASSERT_TRUE(Fonts::registerApplicationFonts());
    const QFontMetricsF metrics(Fonts::monospaced(9));
    // "1" is narrow and "8" wide in proportional digits, so equal advances show the digits are
    // tabular.
    EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(QStringLiteral("1111")), metrics.horizontalAdvance(QStringLiteral("8888")));
}

}  // namespace
