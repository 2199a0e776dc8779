/*
 * Draws a symbol followed by one line of text, for both the clickable SymbolTextButton and the
 * passive SymbolLabel. Both measure with contentWidth and draw with paintContent, so size hints
 * and drawing always agree. Setters that affect size call updateGeometry so layouts re-query
 * sizeHint; setters that only change colour just repaint.
 */
#include "Views/SymbolTextButton.h"

#include "Views/Fonts.h"
#include "Views/Symbols.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace corvalume {

namespace {

// A symbol is drawn at the text's pixel size, a little larger than its letters.
qreal symbolSize(const QFont& font)
{
    // A font set by point size reports a pixel size of -1, so the symbol falls back to 12 pixels.
    // At 10 pixels the symbol is 11.5.
    return font.pixelSize() > 0 ? font.pixelSize() * 1.15 : 12;
}

}  // namespace

qreal SymbolTextButton::contentWidth(const QString& symbol, const QString& text, const QFont& font)
{
    qreal width = QFontMetricsF(font).horizontalAdvance(text);
    // The spacing counts only when both a symbol and a text are present. With a 10-pixel font and
    // 40 pixels of text: 40 + 11.5 + 4 = 55.5.
    if (!symbol.isEmpty())
        width += symbolSize(font) + (text.isEmpty() ? 0 : symbolSpacing);
    return width;
}

void SymbolTextButton::paintContent(QPainter& painter, const QRectF& rect, const QString& symbol, const QString& text,
                                    const QFont& font, const QColor& colour, Qt::Alignment alignment)
{
    const qreal full = contentWidth(symbol, text, font);
    qreal x = rect.left();
    // The offset is clamped at 0 so content wider than the rect starts at the left edge and is
    // elided, rather than spilling out on the left.
    if (alignment & Qt::AlignHCenter)
        x += std::max(0.0, (rect.width() - full) / 2);
    else if (alignment & Qt::AlignRight)
        x += std::max(0.0, rect.width() - full);
    if (!symbol.isEmpty()) {
        const qreal side = symbolSize(font);
        // The symbol's square is centred vertically on the rect.
        Symbols::paint(painter, QRectF(x, rect.center().y() - side / 2, side, side), symbol, side, colour);
        x += side + symbolSpacing;
    }
    if (text.isEmpty())
        return;
    // The text takes whatever remains to the rect's right edge, with the width clamped at 0.
    const QRectF textRect(x, rect.top(), std::max(0.0, rect.right() - x), rect.height());
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(colour);
    // Text that does not fit is cut with an ellipsis on the right, always on one line.
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     metrics.elidedText(text, Qt::ElideRight, textRect.width()));
}

SymbolTextButton::SymbolTextButton(QWidget* parent) : QAbstractButton(parent), m_font(Fonts::system(10))
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    // A fixed size policy makes layouts use sizeHint exactly.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SymbolTextButton::setSymbol(const QString& symbol)
{
    m_symbol = symbol;
    updateGeometry();
    update();
}

void SymbolTextButton::setForeground(const QColor& colour)
{
    m_foreground = colour;
    update();
}

void SymbolTextButton::setCapsule(const QColor& fill, qreal horizontalPadding)
{
    m_capsule = fill;
    m_padding = horizontalPadding;
    updateGeometry();
    update();
}

void SymbolTextButton::setTextFont(const QFont& font)
{
    m_font = font;
    updateGeometry();
    update();
}

void SymbolTextButton::setFixedContentHeight(int height)
{
    // No repaint is needed here, since only the widget's height changes.
    m_height = height;
    updateGeometry();
}

QSize SymbolTextButton::sizeHint() const
{
    // The content width plus padding on both sides, rounded up; the height is the fixed content
    // height, 16 unless set.
    return {int(std::ceil(contentWidth(m_symbol, text(), m_font) + 2 * m_padding)), m_height};
}

void SymbolTextButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    // A transparent capsule colour means no capsule is drawn.
    if (m_capsule.alpha() > 0) {
        const qreal radius = box.height() / 2;
        QPainterPath capsule;
        capsule.addRoundedRect(box, radius, radius);
        painter.fillPath(capsule, m_capsule);
    }
    // The dimming is set after the capsule fill, so a pressed button dims only its symbol and
    // text.
    if (isDown())
        painter.setOpacity(0.65);
    paintContent(painter, box.adjusted(m_padding, 0, -m_padding, 0), m_symbol, text(), m_font, m_foreground);
}

bool SymbolTextButton::hitButton(const QPoint& position) const
{
    if (m_capsule.alpha() == 0)
        return rect().contains(position);
    const QRectF box(rect());
    QPainterPath capsule;
    capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
    return capsule.contains(QPointF(position) + QPointF(0.5, 0.5));
}

SymbolLabel::SymbolLabel(QWidget* parent)
    : QWidget(parent), AccessibleControl(this, AccessibleRole::label), m_font(Fonts::system(10))
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void SymbolLabel::setContent(const QString& symbol, const QString& text)
{
    m_symbol = symbol;
    m_text = text;
    // The label's text doubles as its name for assistive tools.
    setAccessibleName(text);
    updateGeometry();
    update();
}

void SymbolLabel::setForeground(const QColor& colour)
{
    m_foreground = colour;
    update();
}

void SymbolLabel::setTextFont(const QFont& font)
{
    m_font = font;
    updateGeometry();
    update();
}

void SymbolLabel::setContentAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

QSize SymbolLabel::sizeHint() const
{
    // The width is the same measure the button uses, without padding; the height is the font's
    // line height.
    return {int(std::ceil(SymbolTextButton::contentWidth(m_symbol, m_text, m_font))),
            int(std::ceil(QFontMetricsF(m_font).height()))};
}

void SymbolLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    SymbolTextButton::paintContent(painter, QRectF(rect()), m_symbol, m_text, m_font, m_foreground, m_alignment);
}

}  // namespace corvalume
