// The tray icon as trays show it: at the sizes trays ask for, on a light and on a dark strip.
#include "Gallery/Gallery.h"

#include "App/TrayIcon.h"
#include "Views/Fonts.h"

#include <QPainter>

using namespace corvalume;
using namespace corvalume::gallery;
using namespace Qt::StringLiterals;

namespace {

void paintTrayStrip(QPainter& painter, const QColor& captions)
{
    const QIcon icon = trayIcon();
    qreal x = 14;
    for (const int size : {16, 22, 24, 32}) {
        icon.paint(&painter, QRect(int(x), (44 - size) / 2, size, size));
        painter.setPen(captions);
        painter.setFont(Fonts::monospaced(8));
        painter.drawText(QRectF(x + size + 4, 0, 30, 44), Qt::AlignLeft | Qt::AlignVCenter, QString::number(size));
        x += size + 34;
    }
}

}  // namespace

CORVALUME_GALLERY_STATES(Tray)
{
    gallery.addPainting(u"tray/icon-on-light"_s, {250, 44}, [](QPainter& painter, GalleryContext&) {
        paintTrayStrip(painter, QColor(0, 0, 0, 130));
    }, QColor(238, 238, 236));
    gallery.addPainting(u"tray/icon-on-dark"_s, {250, 44}, [](QPainter& painter, GalleryContext&) {
        paintTrayStrip(painter, QColor(255, 255, 255, 130));
    }, QColor(36, 36, 40));
}
