/*
 * Static drawing helpers for round icon buttons: the circular outline, its fill, the symbol colour
 * and the symbol font.
 */
#include "Views/NotchIconButtonStyle.h"

#include "Views/Fonts.h"
#include "Views/NotchStyle.h"
#include "Views/Symbols.h"

#include <QPainter>

namespace corvalume {

QColor NotchIconButtonStyle::foreground(bool pressed)
{
    return QColor::fromRgbF(1, 1, 1, pressed ? 1.0f : 0.5f);
}

QColor NotchIconButtonStyle::background()
{
    return NotchStyle::subtle();
}

QFont NotchIconButtonStyle::font()
{
    return Fonts::system(symbolSize, QFont::DemiBold);
}

QPainterPath NotchIconButtonStyle::shape(const QRectF& rect)
{
    const QPointF centre = rect.center();
    QPainterPath circle;
    // The circle is always `diameter` wide around the rect's centre, whatever the rect's size. A
    // larger rect leaves space around it; a smaller one lets it spill past the edges.
    circle.addEllipse(QRectF(centre.x() - diameter / 2, centre.y() - diameter / 2, diameter, diameter));
    return circle;
}

void NotchIconButtonStyle::paint(QPainter& painter, const QRectF& rect, const QString& symbol, bool pressed)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath circle = shape(rect);
    painter.fillPath(circle, background());
    // The symbol is given the circle's bounding square rather than `rect`, so it is placed on the
    // circle even when the two differ.
    Symbols::paint(painter, circle.boundingRect(), symbol, symbolSize, foreground(pressed));
    painter.restore();
}

}  // namespace corvalume
