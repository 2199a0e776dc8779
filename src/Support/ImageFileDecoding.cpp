#include "Support/ImageFileDecoding.h"

#include <QTransform>

namespace corvalume::imagefiles {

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
