#pragma once

#include "Views/ContinuousCorners.h"

#include <QColor>
#include <QImage>
#include <QFont>
#include <QSizeF>
#include <QString>

#include <optional>

class QPainter;

namespace corvalume {

// The look of an action button: a label in 11-pixel medium type on a rounded rectangle 33 high, black on
// the accent colour when prominent (the primary action of its row), otherwise 88 % white on the subtle fill
// with a one-pixel border inside its edge. The whole button dims to 65 % while pressed.
struct NotchActionStyle {
    bool prominent = false;

    static constexpr qreal height = 33;
    static constexpr qreal horizontalPadding = 9;
    static constexpr qreal cornerRadius = 9;
    static constexpr qreal borderWidth = 1;
    static constexpr qreal pressedOpacity = 0.65;
    static constexpr qreal symbolSpacing = 5;

    struct Appearance {
        QColor foreground;
        QColor background;
        std::optional<QColor> border;  // drawn inside the edge, borderWidth wide
        qreal opacity = 1;             // of the whole button
    };

    Appearance appearance(bool pressed) const;
    static QFont font();

    // The button's size for a label (and an optional symbol before it): the label's width plus the
    // padding on both sides, 33 high.
    static QSizeF size(const QString& label, const QString& symbol = {});
    // The button's outline, which is also its hit area.
    static QPainterPath shape(const QRectF& rect) { return ContinuousCorners::roundedRect(rect, cornerRadius); }

    void paint(QPainter& painter, const QRectF& rect, const QString& label, bool pressed,
               const QString& symbol = {}) const;

private:
    static void paintLayer(QPainter& painter, const QRectF& rect, const QString& label, const Appearance& look,
                           const QString& symbol);
};

}  // namespace corvalume
