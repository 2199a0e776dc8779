#pragma once

#include <QImage>
#include <QRectF>

namespace corvalume {

// The pixels of one window and where the window is.
struct WindowScreenshot {
    QImage image;   // one pixel per screen point
    QRectF frame;   // top-left origin, y down, screen points
};

}  // namespace corvalume
