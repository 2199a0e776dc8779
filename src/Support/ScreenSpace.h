#pragma once

#include <QPointF>
#include <QRect>
#include <QRectF>

namespace corvalume {

// The one converter between the layout space of the notch, panel, card and landing frames (origin at the
// bottom-left corner of the primary screen, y growing upwards) and Qt's global coordinates (origin at the
// top-left of the virtual desktop, y growing downwards). Nothing else converts.
//
// Window-list frames (top-left origin, y down, root-window pixels) are already Qt global coordinates and
// need no conversion.
class ScreenSpace {
public:
    // `primaryScreen`: the primary screen's geometry in Qt global coordinates.
    explicit ScreenSpace(const QRect& primaryScreen) : m_primary(primaryScreen) {}

    // The space of the running application's primary screen (an empty space when there is none).
    static ScreenSpace current();

    QPointF toQt(const QPointF& point) const;
    QPointF fromQt(const QPointF& point) const;
    QRectF toQt(const QRectF& rect) const;
    QRectF fromQt(const QRectF& rect) const;

    // The whole-pixel Qt geometry of a window whose layout frame is `rect`: the size is rounded first and
    // the rounded rectangle is centred on the frame's centre, so a window keeps its size wherever it is
    // and stays centred where the frame is.
    QRect toQtWindow(const QRectF& rect) const;

    const QRect& primaryScreen() const { return m_primary; }

private:
    QRect m_primary;
};

}  // namespace corvalume
