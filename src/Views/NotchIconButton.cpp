/*
 * A fixed-size round QAbstractButton that stores one symbol string. It leaves drawing and hit
 * testing to NotchIconButtonStyle's static functions and passes its pressed state on when
 * painting.
 */
#include "Views/NotchIconButton.h"

#include "Views/NotchIconButtonStyle.h"

#include <QPainter>

namespace corvalume {

NotchIconButton::NotchIconButton(const QString& symbol, QWidget* parent) : QAbstractButton(parent), m_symbol(symbol)
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void NotchIconButton::setSymbol(const QString& symbol)
{
    m_symbol = symbol;
    update();
}

QSize NotchIconButton::sizeHint() const
{
    // The diameter, truncated to int, gives both sides, so the hint is the square that holds the
    // circle: 26 × 26.
    const int side = int(NotchIconButtonStyle::diameter);
    return {side, side};
}

void NotchIconButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    NotchIconButtonStyle::paint(painter, QRectF(rect()), m_symbol, isDown());
}

bool NotchIconButton::hitButton(const QPoint& position) const
{
    // Tests the pixel's centre against the circle centred in the widget, so clicks in the square's
    // corners are ignored.
    return NotchIconButtonStyle::shape(QRectF(rect())).contains(QPointF(position) + QPointF(0.5, 0.5));
}

}  // namespace corvalume
