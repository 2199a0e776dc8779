#include "App/TrayIcon.h"

#include "Views/Symbols.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>

namespace corvalume {

namespace {

// The "viewfinder" glyph as a path, its ink scaled to `extent` pixels and centred on `centre`.
QPainterPath viewfinder(qreal extent, QPointF centre)
{
    QPainterPath glyph;
    glyph.addText(0, 0, Symbols::font(100), Symbols::glyph(u"viewfinder"));
    const QRectF ink = glyph.boundingRect();
    const qreal scale = extent / std::max(ink.width(), ink.height());
    QTransform place;
    place.translate(centre.x(), centre.y());
    place.scale(scale, scale);
    place.translate(-ink.center().x(), -ink.center().y());
    return place.map(glyph);
}

// One size of the icon: the glyph in near-white, outlined in near-black. A tray takes any colour; the white
// strokes carry the symbol on a dark one, their dark outline on a light one.
QImage iconImage(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal outline = std::max(1.5, size / 11.0);
    const QPainterPath glyph = viewfinder(size - outline * 1.5, QPointF(size / 2.0, size / 2.0));
    QPen pen(QColor(20, 20, 22, 235), outline * 2);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.strokePath(glyph, pen);
    painter.fillPath(glyph, QColor(250, 250, 250));
    return image;
}

}  // namespace

QIcon trayIcon()
{
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 44, 48, 64, 96})
        icon.addPixmap(QPixmap::fromImage(iconImage(size)));
    return icon;
}

}  // namespace corvalume
