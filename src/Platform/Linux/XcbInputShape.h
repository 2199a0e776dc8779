#pragma once

#include <QRegion>

class QWindow;

namespace corvalume {

// Sets the region of `window` that takes the pointer (its X input shape), in the window's own logical
// coordinates, on Qt's own connection so that it lands in order with Qt's requests for the window. An
// empty region takes nothing. Does nothing outside X11 or before the window exists natively.
void setXcbInputShape(QWindow& window, const QRegion& region);

}  // namespace corvalume
