#include "Views/ContinuousCorners.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace corvalume {

namespace {

// One corner of radius 1 as three cubic segments (start, then three control-control-end triples), in a
// frame where u runs from the vertex back along the incoming edge and v along the outgoing edge.
using CornerPoints = std::array<QPointF, 10>;

constexpr CornerPoints continuousCorner{{
    {ContinuousCorners::cornerExtent, 0},
    {1.088493, 0},
    {0.868407, 0},
    {0.631494, 0.074911},
    {0.372824, 0.169060},
    {0.169060, 0.372824},
    {0.074911, 0.631494},
    {0, 0.868407},
    {0, 1.088493},
    {0, ContinuousCorners::cornerExtent},
}};

// The same corner drawn as a quarter circle of radius 1, split where the continuous corner's middle
// segment starts and ends, so the two can be blended point by point.
CornerPoints circularCorner()
{
    const auto point = [](double a) { return QPointF(1 - std::sin(a), 1 - std::cos(a)); };
    const auto tangent = [](double a) { return QPointF(-std::cos(a), std::sin(a)); };
    const double first = std::asin(1 - continuousCorner[3].x());
    const std::array<double, 4> angles{0, first, std::numbers::pi / 2 - first, std::numbers::pi / 2};
    CornerPoints points;
    points[0] = point(0);
    for (int i = 0; i < 3; ++i) {
        const double a = angles[i];
        const double b = angles[i + 1];
        const double h = 4.0 / 3.0 * std::tan((b - a) / 4);
        points[1 + 3 * i] = point(a) + h * tangent(a);
        points[2 + 3 * i] = point(b) - h * tangent(b);
        points[3 + 3 * i] = point(b);
    }
    return points;
}

struct Corner {
    QPointF vertex;
    QPointF incoming;  // direction of travel along the edge that reaches the corner
    QPointF outgoing;  // direction of travel along the edge that leaves it
    qreal radius;
    qreal smoothing;   // 1: fully continuous; 0: circular
};

// How much of the continuous transition fits on an edge of `length` between corners of radii a and b.
qreal edgeSmoothing(qreal length, qreal a, qreal b)
{
    const qreal extra = (ContinuousCorners::cornerExtent - 1) * (a + b);
    if (extra <= 0)
        return 1;
    return std::clamp((length - a - b) / extra, qreal(0), qreal(1));
}

void addCorner(QPainterPath& path, const Corner& corner, bool first)
{
    static const CornerPoints circular = circularCorner();
    std::array<QPointF, 10> points;
    for (size_t i = 0; i < points.size(); ++i) {
        const QPointF unit = circular[i] + corner.smoothing * (continuousCorner[i] - circular[i]);
        points[i] = corner.vertex + corner.radius * (-unit.x() * corner.incoming + unit.y() * corner.outgoing);
    }
    if (first)
        path.moveTo(points[0]);
    else
        path.lineTo(points[0]);
    if (corner.radius <= 0)
        return;
    for (int i = 0; i < 3; ++i)
        path.cubicTo(points[1 + 3 * i], points[2 + 3 * i], points[3 + 3 * i]);
}

}  // namespace

QPainterPath ContinuousCorners::roundedRect(const QRectF& rect, const CornerRadii& radii)
{
    const QRectF r = rect.normalized();
    QPainterPath path;
    if (r.isEmpty()) {
        path.addRect(r);
        return path;
    }
    const qreal limit = std::min(r.width(), r.height()) / 2;
    const auto clampRadius = [limit](qreal radius) { return std::clamp(radius, qreal(0), limit); };
    const qreal tl = clampRadius(radii.topLeft);
    const qreal tr = clampRadius(radii.topRight);
    const qreal br = clampRadius(radii.bottomRight);
    const qreal bl = clampRadius(radii.bottomLeft);

    const qreal top = edgeSmoothing(r.width(), tl, tr);
    const qreal right = edgeSmoothing(r.height(), tr, br);
    const qreal bottom = edgeSmoothing(r.width(), br, bl);
    const qreal left = edgeSmoothing(r.height(), bl, tl);

    const QPointF east(1, 0), south(0, 1), west(-1, 0), north(0, -1);
    const std::array<Corner, 4> corners{{
        {r.topRight(), east, south, tr, std::min(top, right)},
        {r.bottomRight(), south, west, br, std::min(right, bottom)},
        {r.bottomLeft(), west, north, bl, std::min(bottom, left)},
        {r.topLeft(), north, east, tl, std::min(left, top)},
    }};
    // Start where the top-left corner ends, on the top edge, and go clockwise.
    const Corner& last = corners[3];
    const qreal lastExtent = last.radius * (1 + last.smoothing * (cornerExtent - 1));
    path.moveTo(last.vertex + lastExtent * last.outgoing);
    for (const Corner& corner : corners)
        addCorner(path, corner, false);
    path.closeSubpath();
    return path;
}

QPainterPath ContinuousCorners::insideStroke(const QRectF& rect, const CornerRadii& radii, qreal lineWidth)
{
    const qreal inset = lineWidth / 2;
    const auto shrink = [inset](qreal radius) { return std::max(qreal(0), radius - inset); };
    return roundedRect(rect.adjusted(inset, inset, -inset, -inset),
                       {shrink(radii.topLeft), shrink(radii.topRight), shrink(radii.bottomRight),
                        shrink(radii.bottomLeft)});
}

}  // namespace corvalume
