#pragma once

#include <QRectF>
#include <QString>

#include <cmath>
#include <optional>

namespace corvalume {

// One on-screen window as the window list reports it.
struct WindowListEntry {
    quint32 id = 0;                // the X window id of the client window
    qint32 pid = 0;                // the owning process
    QString title;                 // the window's name; empty when it has none
    QRectF bounds;                 // points from the primary screen's top-left corner, y down
    // The window with the border and title bar its window manager puts around it, in the same space;
    // equal to `bounds` when the window manager says of none.
    QRectF decoratedBounds;
    bool active = false;           // the window manager's active window
    int layer = 0;                 // 0 for standard windows, higher for panels and windows kept above
    std::optional<double> alpha;   // opacity from 0 to 1 when the window sets one
};

// Points two frames of one window may differ by in each of x, y, width and height, as two parts of the
// desktop round them.
inline constexpr double frameTolerance = 3.0;

// Whether two frames are within `frameTolerance` of each other in x, y, width and height.
inline bool closeFrames(const QRectF& a, const QRectF& b)
{
    return std::abs(a.left() - b.left()) <= frameTolerance && std::abs(a.top() - b.top()) <= frameTolerance
        && std::abs(a.width() - b.width()) <= frameTolerance && std::abs(a.height() - b.height()) <= frameTolerance;
}

// Whether a frame another part of the desktop reports for a window is the window of `bounds` and
// `decoratedBounds`: toolkits report their windows to the accessibility interface either without the
// window manager's border and title bar (GTK, Qt, Firefox) or with them (LibreOffice).
inline bool reportsWindow(const QRectF& frame, const QRectF& bounds, const QRectF& decoratedBounds)
{
    return closeFrames(frame, bounds) || (!decoratedBounds.isEmpty() && closeFrames(frame, decoratedBounds));
}

}  // namespace corvalume
