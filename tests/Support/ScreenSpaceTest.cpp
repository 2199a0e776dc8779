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
        EXPECT_EQ(space.toQt(row.layout), row.qt);
        EXPECT_EQ(space.fromQt(row.qt), row.layout);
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
        EXPECT_EQ(space.toQtWindow(row.layout), row.window);
    }
}

}  // namespace
