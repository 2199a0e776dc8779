#include "App/TrayIcon.h"

#include "Views/Symbols.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>

namespace corvalume {

QIcon trayIcon()
{
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64}) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        const QRectF box(0, 0, size, size);
        const qreal glyph = size * 0.92;
        const qreal offset = std::max<qreal>(1, size / 22.0);
        Symbols::paint(painter, box.translated(0, offset), u"viewfinder", glyph, QColor(0, 0, 0, 150));
        Symbols::paint(painter, box, u"viewfinder", glyph, QColor(245, 245, 245));
        painter.end();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

}  // namespace corvalume
