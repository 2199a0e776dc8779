#pragma once

#include "Models/CaptureResult.h"

#include <QPixmap>

namespace corvalume {

// The icon of the application a capture came from, as the capture found it (the window's own icon, else
// its desktop entry's), fitted into a square slot of `side` points at `devicePixelRatio` with its aspect
// kept. Null when the capture has none: an imported shot, an application without an icon. Every view that
// shows a capture's application icon takes it from here.
QPixmap applicationIcon(const CaptureResult& capture, int side, qreal devicePixelRatio);

}  // namespace corvalume
