#include "Support/ImageCodecs/ImageFileDecoding.h"

#include <QTransform>

namespace corvalume::imagefiles {

QImage::Format eightBitFormatOf(QImage::Format format)
{
    switch (format) {
    case QImage::Format_Grayscale16:
        return QImage::Format_Grayscale8;
    case QImage::Format_RGBX64:
    case QImage::Format_RGBX16FPx4:
    case QImage::Format_RGBX32FPx4:
        return QImage::Format_RGB888;
    case QImage::Format_RGBA64:
    case QImage::Format_RGBA64_Premultiplied:
    case QImage::Format_RGBA16FPx4:
    case QImage::Format_RGBA16FPx4_Premultiplied:
    case QImage::Format_RGBA32FPx4:
    case QImage::Format_RGBA32FPx4_Premultiplied:
        return QImage::Format_RGBA8888;
    default:
        return format;
    }
}

QImage orientedUpright(const QImage& stored, int orientation)
{
    // Orientation n says where the stored first row and column belong: 2 and 4 mirror, 3 turns half
    // way, 6 and 8 turn a quarter clockwise and anticlockwise, 5 and 7 mirror and then turn.
    switch (orientation) {
    case 2:
        return stored.mirrored(true, false);
    case 3:
        return stored.mirrored(true, true);
    case 4:
        return stored.mirrored(false, true);
    case 5:
        return stored.mirrored(false, true).transformed(QTransform().rotate(90));
    case 6:
        return stored.transformed(QTransform().rotate(90));
    case 7:
        return stored.mirrored(true, false).transformed(QTransform().rotate(90));
    case 8:
        return stored.transformed(QTransform().rotate(270));
    default:
        return stored;
    }
}

}  // namespace corvalume::imagefiles
