/*
 * Measures and paints action buttons from the constants and prominence held in NotchActionStyle.
 * appearance turns prominence and pressed state into colours and an opacity. paint uses that look
 * to draw either directly, at full opacity, or through an offscreen image when dimmed. paintLayer
 * draws the fill, the optional border, the optional symbol and the label. contentWidth is used
 * both by size and by paintLayer, so the measured width and the drawn width agree.
 */
#include "Views/NotchActionStyle.h"

#include "Views/Fonts.h"
#include "Views/NotchStyle.h"
#include "Views/Symbols.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace corvalume {

namespace {

constexpr qreal fontSize = 11;

qreal contentWidth(const QString& label, const QString& symbol)
{
    const qreal text = QFontMetricsF(NotchActionStyle::font()).horizontalAdvance(label);
    if (symbol.isEmpty())
        return text;
    // A symbol takes a square fontSize wide, and the spacing is added only when a label follows
    // it. A symbol with a 40-pixel label gives 11 + 5 + 40 = 56; a symbol alone gives 11.
    return fontSize + (label.isEmpty() ? 0 : NotchActionStyle::symbolSpacing + text);
}

}  // namespace

NotchActionStyle::Appearance NotchActionStyle::appearance(bool pressed) const
{
    Appearance look;
    // Prominent buttons leave `border` empty, so paintLayer draws no outline for them. Pressing
    // changes only the opacity, never the colours.
    if (prominent) {
        look.foreground = Qt::black;
        look.background = NotchStyle::accent();
    } else {
        look.foreground = QColor::fromRgbF(1, 1, 1, 0.88f);
        look.background = NotchStyle::subtle();
        look.border = NotchStyle::border();
    }
    look.opacity = pressed ? pressedOpacity : 1;
    return look;
}

QFont NotchActionStyle::font()
{
    return Fonts::system(fontSize, QFont::Medium);
}

QSizeF NotchActionStyle::size(const QString& label, const QString& symbol)
{
    // Rounds the content up before adding 9 pixels of padding on each side. A label measuring 40.3
    // gives 41 + 18 = 59 wide.
    return {std::ceil(contentWidth(label, symbol)) + 2 * horizontalPadding, height};
}

void NotchActionStyle::paint(QPainter& painter, const QRectF& rect, const QString& label, bool pressed,
                             const QString& symbol) const
{
    const Appearance look = appearance(pressed);
    if (look.opacity >= 1) {
        paintLayer(painter, rect, label, look, symbol);
        return;
    }
    // The whole button fades as one picture: the label must not let the fill shine through it.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    const QRect bounds = rect.toAlignedRect();
    QImage layer(bounds.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    {
        // The inner scope ends this painter before the image is drawn, so all painting on the
        // image is finished by then.
        QPainter layerPainter(&layer);
        // The rect is shifted so the aligned top-left becomes the image's origin; the image is
        // drawn back at that same point below.
        paintLayer(layerPainter, rect.translated(-bounds.topLeft()), label, look, symbol);
    }
    painter.save();
    // Multiplies rather than replaces the opacity, so any opacity already set on the painter is
    // kept: 0.8 × 0.65 = 0.52.
    painter.setOpacity(painter.opacity() * look.opacity);
    painter.drawImage(bounds.topLeft(), layer);
    painter.restore();
}

void NotchActionStyle::paintLayer(QPainter& painter, const QRectF& rect, const QString& label,
                                  const Appearance& look, const QString& symbol)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(shape(rect), look.background);
    if (look.border) {
        painter.setPen(QPen(*look.border, borderWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(ContinuousCorners::insideStroke(rect, CornerRadii::uniform(cornerRadius), borderWidth));
    }
    // Label centred; a symbol sits before the text.
    const qreal width = contentWidth(label, symbol);
    // The content starts at the centre minus half its width, so symbol and label are centred
    // together. The text rect then runs from x to the right edge, left-aligned.
    qreal x = rect.center().x() - width / 2;
    if (!symbol.isEmpty()) {
        Symbols::paint(painter, QRectF(x, rect.top(), fontSize, rect.height()), symbol, fontSize, look.foreground);
        x += fontSize + symbolSpacing;
    }
    painter.setFont(font());
    painter.setPen(look.foreground);
    painter.drawText(QRectF(x, rect.top(), rect.right() - x, rect.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     label);
    painter.restore();
}

}  // namespace corvalume
