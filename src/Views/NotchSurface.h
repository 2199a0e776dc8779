#pragma once

#include "Views/ContinuousCorners.h"

namespace corvalume {

// The outline of the notch panel: a rectangle with tighter top corners (where it meets the screen edge)
// and rounder bottom corners, all continuous.
class NotchSurface {
public:
    NotchSurface() = delete;

    static constexpr qreal topRadius = 9;
    static constexpr qreal bottomRadius = 25;

    static constexpr CornerRadii radii() { return {topRadius, topRadius, bottomRadius, bottomRadius}; }

    // The outline filling `rect` exactly; the rectangle's origin is respected and nothing is inset.
    static QPainterPath path(const QRectF& rect) { return ContinuousCorners::roundedRect(rect, radii()); }
};

}  // namespace corvalume
