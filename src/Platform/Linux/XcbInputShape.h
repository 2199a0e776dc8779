#pragma once

#include <QRegion>

class QWindow;

namespace corvalume {

// Sets the region of `window` that takes the pointer (its X input shape), in the window's own logical
// coordinates, on Qt's own connection so that it lands in order with Qt's requests for the window. An
// empty region takes nothing. Does nothing outside X11 or before the window exists natively.
void setXcbInputShape(QWindow& window, const QRegion& region);

// Moves `window` a pixel aside and back, on Qt's own connection after the requests Qt made for it: the
// server reports it configured twice, and a compositor that reads a window's shape anew only then (marco reads
// it when the window maps, moves, resizes or is restacked, not when the shape alone changes) shows it through
// the shape it now has. Does nothing outside X11 or before the window exists natively.
void announceXcbShape(QWindow& window);

}  // namespace corvalume
