/*
 * Checks the one-line text form of a notch geometry trace frame. It is a series of space-separated
 * key=value pairs ending in a newline. Points, sizes and rectangles are printed in brackets with
 * at least one decimal. The optional host shows as Optional(…) or nil.
 */
#include "Presentation/NotchGeometryTrace.h"

#include <gtest/gtest.h>

using namespace corvalume;
using namespace Qt::StringLiterals;

namespace {

NotchGeometryTraceFrame frame()
{
    NotchGeometryTraceFrame f;
    f.time = 12.5;
    f.reason = u"tick"_s;
    f.expanded = true;
    f.page = NotchPage::settings;
    f.progress = {0.25, 3.5, false};
    // The line has a single settled key, taken from progress: this size is settled, yet the line
    // reads false.
    f.size = {QSizeF(300, 100), QPointF(12, -0.5), true};
    f.screen = QRectF(0, 0, 1920, 1080);
    f.panel = QRectF(810, 980, 300, 100);
    f.host = QRectF(0, 0, 300, 100);
    f.presentation = QSizeF(300, 100);
    return f;
}

TEST(NotchGeometryTraceTest, LineFormat)
{
    EXPECT_EQ(NotchGeometryTrace::line(frame()),
              "time=12.5 reason=tick expanded=true page=settings progress=0.25 velocity=3.5 "
              "sizeVelocity=(12.0, -0.5) settled=false screen=(0.0, 0.0, 1920.0, 1080.0) "
              "panel=(810.0, 980.0, 300.0, 100.0) host=Optional((0.0, 0.0, 300.0, 100.0)) "
              "presentation=(300.0, 100.0)\n");
    NotchGeometryTraceFrame settled = frame();
    settled.progress.isSettled = true;
    settled.host.reset();
    settled.page = NotchPage::detail;
    const QByteArray line = NotchGeometryTrace::line(settled);
    EXPECT_TRUE(line.contains(" page=detail ")) << line.constData();
    EXPECT_TRUE(line.contains(" settled=true ")) << line.constData();
    EXPECT_TRUE(line.contains(" host=nil ")) << line.constData();
}

}  // namespace
