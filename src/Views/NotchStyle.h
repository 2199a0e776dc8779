#pragma once

#include "Models/NotchPage.h"

#include <QColor>
#include <QSizeF>

class QPainter;
class QRectF;

namespace corvalume {

// The notch panel's fixed design vocabulary: its colours and the panel's sizes (logical pixels).
// Never instantiated.
class NotchStyle {
public:
    NotchStyle() = delete;

    // Mint green, the accent of prominent actions and positive states.
    static const QColor& accent();
    // The accent at `alpha` (0 to 1).
    static QColor accent(double alpha);
    // White at 5.5 %: the faint fill of surfaces, panels and small buttons.
    static const QColor& subtle();
    // White at 9 %: the default hairline and border colour.
    static const QColor& border();
    // The opaque dark grey of what floats over the panel (popovers, tooltips), a step above its black.
    static const QColor& floating();
    // White at `alpha` (0 to 1): text, fills and hairlines over the dark surfaces.
    static QColor white(double alpha);
    // `colour` at `alpha` (0 to 1).
    static QColor withAlpha(QColor colour, double alpha);
    // `a` blended toward `b` by `t` (0: a, 1: b), alpha included.
    static QColor mix(const QColor& a, const QColor& b, double t);

    // The ring around the control that has the keyboard focus: the accent at 50 %, 2 wide, drawn just
    // inside `box` with corners of `radius`.
    static void paintFocusRing(QPainter& painter, const QRectF& box, double radius);

    static constexpr double expandedWidth = 440;
    static constexpr double expandedHeight = 480;
    static constexpr double collapsedWingWidth = 16;

    // The collapsed panel around a measured notch: 32 + 4 wider, at least 32 high; nothing rounded.
    static QSizeF collapsedSize(const QSizeF& notchSize);
    // The expanded panel for a page: 440 wide; 180 high for the shelf, 440 for settings, 480 for details.
    static QSizeF expandedSize(NotchPage page);
};

}  // namespace corvalume
