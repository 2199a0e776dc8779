#include "Views/NotchSurface.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace corvalume;

namespace {

TEST(NotchSurface, FillsItsRectangleExactly)
{
    for (const QRectF rect : {QRectF(0, 0, 440, 180), QRectF(37.5, 12, 226, 32), QRectF(-20, 5, 440, 480)}) {
        SCOPED_TRACE(::testing::Message() << rect.x() << "," << rect.y() << " " << rect.width() << "x"
                                        << rect.height());
        const QRectF bounds = NotchSurface::path(rect).boundingRect();
        EXPECT_NEAR(bounds.left(), rect.left(), 1e-9);
        EXPECT_NEAR(bounds.top(), rect.top(), 1e-9);
        EXPECT_NEAR(bounds.right(), rect.right(), 1e-9);
        EXPECT_NEAR(bounds.bottom(), rect.bottom(), 1e-9);
    }
}

// Where the straight edge ends and the corner starts, along each edge from each vertex.
TEST(NotchSurface, TopCornersNineBottomCornersTwentyFiveContinuous)
{
    const QRectF rect(0, 0, 440, 180);
    const QPainterPath path = NotchSurface::path(rect);
    const double extent = ContinuousCorners::cornerExtent;
    struct Row {
        const char* name;
        QPointF vertex;
        QPointF alongEdge;  // unit direction away from the vertex along one edge
        QPointF inward;     // unit direction into the shape, across that edge
        double radius;
    };
    const std::vector<Row> rows = {
        {"top-left, top edge", {0, 0}, {1, 0}, {0, 1}, 9},
        {"top-right, right edge", {440, 0}, {0, 1}, {-1, 0}, 9},
        {"bottom-right, bottom edge", {440, 180}, {-1, 0}, {0, -1}, 25},
        {"bottom-left, left edge", {0, 180}, {0, -1}, {1, 0}, 25},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QPointF probeInside = row.inward * 0.05;
        // Past the corner's extent the edge is straight: a point just inside it is in the shape.
        EXPECT_TRUE(path.contains(row.vertex + row.alongEdge * (extent * row.radius + 0.5) + probeInside));
        // Within one radius of the vertex the corner has already left the edge.
        EXPECT_FALSE(path.contains(row.vertex + row.alongEdge * (row.radius * 0.9) + probeInside));
        // The corner keeps a circle-like curvature of about its radius near the diagonal.
        const QPointF diagonal = row.alongEdge + row.inward;
        EXPECT_FALSE(path.contains(row.vertex + diagonal * (row.radius * 0.26)));
        EXPECT_TRUE(path.contains(row.vertex + diagonal * (row.radius * 0.33)));
    }
}

TEST(NotchSurface, CornerIsNotAPlainArc)
{
    // A continuous corner leaves the edge earlier than a circular one of the same radius.
    const QRectF rect(0, 0, 440, 180);
    QPainterPath circular;
    circular.addRoundedRect(rect, 25, 25);
    const QPainterPath continuous = ContinuousCorners::roundedRect(rect, 25);
    const QPointF nearEdge(0.25, 180 - 23);  // just inside the left edge, 23 above the bottom-left vertex
    EXPECT_TRUE(circular.contains(nearEdge));
    EXPECT_FALSE(continuous.contains(nearEdge));
}

TEST(NotchSurface, SmallRectanglesKeepAClosedOutlineInsideTheirBounds)
{
    // The collapsed strip is lower than the two corners' extents: the corners shrink to fit.
    for (const QRectF rect : {QRectF(0, 0, 226, 32), QRectF(0, 0, 36, 32), QRectF(0, 0, 10, 4)}) {
        SCOPED_TRACE(::testing::Message() << rect.width() << "x" << rect.height());
        const QPainterPath path = NotchSurface::path(rect);
        const QRectF bounds = path.boundingRect();
        EXPECT_NEAR(bounds.width(), rect.width(), 1e-9);
        EXPECT_NEAR(bounds.height(), rect.height(), 1e-9);
        EXPECT_TRUE(path.contains(rect.center()));
        EXPECT_FALSE(path.contains(rect.bottomLeft() + QPointF(0.3, -0.3)));
    }
}

TEST(NotchSurface, RendersWithTransparentCorners)
{
    QImage image(440, 180, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(NotchSurface::path(QRectF(image.rect())), Qt::black);
    painter.end();
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(image.pixel(439, 0)), 0);
    EXPECT_EQ(qAlpha(image.pixel(3, 176)), 0);
    EXPECT_EQ(qAlpha(image.pixel(220, 0)), 255);
    EXPECT_EQ(qAlpha(image.pixel(220, 179)), 255);
    EXPECT_EQ(qAlpha(image.pixel(6, 6)), 255);   // inside the small top corner
    EXPECT_EQ(qAlpha(image.pixel(6, 173)), 0);   // outside the large bottom corner
}

}  // namespace
