#pragma once

#include <QPoint>
#include <QtGlobal>

#include <optional>

namespace corvalume {

// What the shelf's hover anchors ask of the window system: where the pointer is, and whether a given
// window of ours is the topmost one at a point (no other window, of any application, covers it).
// Points are Qt global coordinates, whatever the screens' scale. Main thread only; each answer is one
// bounded round trip to the display server.
class HoverPointer {
public:
    virtual ~HoverPointer() = default;
    HoverPointer() = default;
    HoverPointer(const HoverPointer&) = delete;
    HoverPointer& operator=(const HoverPointer&) = delete;

    // None when the pointer is on no screen of this display, or there is no display.
    virtual std::optional<QPoint> position() const = 0;
    // `window` is a top-level window's native id (QWindow::winId()). False when it cannot be told.
    virtual bool isTopmostAt(quint64 window, QPoint point) const = 0;
};

}  // namespace corvalume
