/*
 * Pins the notch geometry and colours that the views build on: the collapsed size around a given
 * notch, the expanded size of each page, the wing width, and the accent, subtle and border
 * colours.
 */
#include "Views/NotchStyle.h"

#include <gtest/gtest.h>

using namespace corvalume;

namespace {

TEST(NotchStyle, CollapsedSizeAroundTheNotch)
{
    struct Row {
        QSizeF notch, collapsed;
    };
    // Width is the notch's plus 36 and height is the notch's but at least 32: 190 × 28 gives 226 ×
    // 32, and 200 × 37 keeps its height of 37.
    const std::vector<Row> rows = {
        {{190, 28}, {226, 32}},
        {{200, 37}, {236, 37}},
        {{0, 0}, {36, 32}},
        {{185.5, 32.25}, {221.5, 32.25}},  // nothing is rounded
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.notch.width() << " x " << row.notch.height());
        EXPECT_EQ(NotchStyle::collapsedSize(row.notch), row.collapsed);
    }
}

TEST(NotchStyle, ExpandedSizePerPage)
{
    struct Row {
        NotchPage page;
        QSizeF size;
    };
    const std::vector<Row> rows = {
        {NotchPage::shelf, {440, 180}},
        {NotchPage::settings, {440, 440}},
        {NotchPage::detail, {440, 480}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(int(row.page));
        EXPECT_EQ(NotchStyle::expandedSize(row.page), row.size);
    }
    // The detail page is the tallest, so the expanded width and height constants equal its size.
    EXPECT_EQ(NotchStyle::expandedSize(NotchPage::detail),
              QSizeF(NotchStyle::expandedWidth, NotchStyle::expandedHeight));
    EXPECT_EQ(NotchStyle::collapsedWingWidth, 16);
}

TEST(NotchStyle, Colours)
{
    // The accent is fully opaque, with alpha ff.
    EXPECT_EQ(NotchStyle::accent().name(QColor::HexArgb), "#ff8ae8c4");
    EXPECT_EQ(NotchStyle::accent(), NotchStyle::accent().toRgb());  // already plain RGB, no conversion on use
    EXPECT_NEAR(NotchStyle::subtle().alphaF(), 0.055, 1e-4);
    // Masking off the alpha byte leaves only the colour: both subtle and border are white,
    // differing only in alpha.
    EXPECT_EQ(NotchStyle::subtle().rgb() & 0xffffff, 0xffffffu);
    EXPECT_NEAR(NotchStyle::border().alphaF(), 0.09, 1e-4);
    EXPECT_EQ(NotchStyle::border().rgb() & 0xffffff, 0xffffffu);
    // Both calls return the same object, so callers can hold the reference.
    EXPECT_EQ(&NotchStyle::accent(), &NotchStyle::accent());  // built once and shared
}

}  // namespace
