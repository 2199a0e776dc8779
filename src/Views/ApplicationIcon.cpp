/*
 * Scales the capture's stored icon image to the slot's size in device pixels and tags the pixmap
 * with the ratio, so it paints at `side` points.
 */
#include "Views/ApplicationIcon.h"

namespace corvalume {

QPixmap applicationIcon(const CaptureResult& capture, int side, qreal devicePixelRatio)
{
    if (capture.appIcon.isNull())
        return {};
    // For example, side 16 at ratio 1.5 gives 24 pixels; it is never below 1, even for a side of
    // zero.
    const int pixels = std::max(1, int(std::lround(side * devicePixelRatio)));
    QPixmap pixmap = QPixmap::fromImage(
        capture.appIcon.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

}  // namespace corvalume
