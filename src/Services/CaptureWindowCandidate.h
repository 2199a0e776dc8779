#pragma once

#include <QRectF>
#include <QString>

namespace corvalume {

// One on-screen window of the target process that the capture may choose.
struct CaptureWindowCandidate {
    quint32 id = 0;   // the window number
    QString title;    // empty when the window has no name
    QRectF bounds;    // top-left origin, y down, screen points
    int layer = 0;    // 0 for standard windows
    QRectF decoratedBounds;  // with the window manager's border and title bar
    QRectF windowBounds;     // the whole client window, a client-side shadow's margins included
    bool active = false;     // the window manager's active window

    friend bool operator==(const CaptureWindowCandidate&, const CaptureWindowCandidate&) = default;
};

}  // namespace corvalume
