/*
 * A fixed-size QAbstractButton that hands measuring, painting and hit testing to a
 * NotchActionStyle it holds by value, with the optional symbol stored beside it. A new symbol
 * changes the width, so it asks for new geometry as well as a repaint; prominence only changes
 * colours, so it only repaints.
 */
#include "Views/NotchActionButton.h"

#include <QPainter>

#include <cmath>

namespace corvalume {

NotchActionButton::NotchActionButton(const QString& text, bool prominent, QWidget* parent)
    : QAbstractButton(parent), m_style{prominent}
{
    setText(text);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void NotchActionButton::setProminent(bool prominent)
{
    if (m_style.prominent == prominent)
        return;
    m_style.prominent = prominent;
    update();
}

void NotchActionButton::setSymbol(const QString& symbol)
{
    m_symbol = symbol;
    updateGeometry();
    update();
}

QSize NotchActionButton::sizeHint() const
{
    const QSizeF size = NotchActionStyle::size(text(), m_symbol);
    // Rounds each side up so the widget is never smaller than the measured button: a width of 57.2
    // becomes 58.
    return {int(std::ceil(size.width())), int(std::ceil(size.height()))};
}

void NotchActionButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_style.paint(painter, QRectF(rect()), text(), isDown(), m_symbol);
}

bool NotchActionButton::hitButton(const QPoint& position) const
{
    // Tests the pixel's centre, half a pixel in, against the rounded outline, so pixels in the
    // corners outside the curve do not take the click.
    return NotchActionStyle::shape(QRectF(rect())).contains(QPointF(position) + QPointF(0.5, 0.5));
}

}  // namespace corvalume
