#pragma once

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QRectF>
#include <QString>

class QPainter;

namespace corvalume {

// The look of a round icon button: one symbol at 11 pixels, half-white at rest and full white while
// pressed (pressing brightens it), centred in a 26 × 26 circle filled with the subtle colour.
struct NotchIconButtonStyle {
    static constexpr qreal diameter = 26;
    static constexpr qreal symbolSize = 11;

    static QColor foreground(bool pressed);
    static QColor background();
    static QFont font();
    // The circle centred in `rect`; it is also the hit area.
    static QPainterPath shape(const QRectF& rect);

    static void paint(QPainter& painter, const QRectF& rect, const QString& symbol, bool pressed);
};

}  // namespace corvalume
