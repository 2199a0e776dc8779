#pragma once

#include <QImage>
#include <QRectF>

namespace corvalume {

// The pixels of one window and where the window is.
struct WindowScreenshot {
    QImage image;   // every pixel of the window: two per point on a screen at ratio 2
    QRectF frame;   // points from the primary screen's top-left corner, y down
};

}  // namespace corvalume
