#pragma once

#include <QPainterPath>
#include <QRectF>

namespace corvalume {

// The radius of each corner of a rounded rectangle, clockwise from the top-left.
struct CornerRadii {
    qreal topLeft = 0;
    qreal topRight = 0;
    qreal bottomRight = 0;
    qreal bottomLeft = 0;

    static constexpr CornerRadii uniform(qreal radius) { return {radius, radius, radius, radius}; }
};

// Rounded rectangles with continuous corners: the curvature grows smoothly from the straight edge into
// the corner instead of jumping to a circle, so a corner of radius r starts about 1.53 r from its vertex.
// Every rounded rectangle of the panels, buttons and cards is drawn through here.
class ContinuousCorners {
public:
    ContinuousCorners() = delete;

    // How far from its vertex a corner of radius 1 leaves the straight edge.
    static constexpr qreal cornerExtent = 1.528665;

    // The outline filling `rect` exactly (its origin kept, nothing inset). A radius larger than half the
    // shorter side is reduced to it; where neighbouring corners leave no room for the full continuous
    // transition, those corners blend towards plain circular arcs of the same radius.
    static QPainterPath roundedRect(const QRectF& rect, const CornerRadii& radii);
    static QPainterPath roundedRect(const QRectF& rect, qreal radius)
    {
        return roundedRect(rect, CornerRadii::uniform(radius));
    }

    // The outline of a border of width `lineWidth` drawn inside the shape's edge: the same shape inset by
    // half the line width, to be stroked with a pen of that width.
    static QPainterPath insideStroke(const QRectF& rect, const CornerRadii& radii, qreal lineWidth);
};

}  // namespace corvalume
