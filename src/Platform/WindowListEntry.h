#pragma once

#include "Support/UnicodeText.h"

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
    // The window with the border and title bar its window manager puts around it, in the same space: as
    // the window manager says (_NET_FRAME_EXTENTS), else the frame it put the window in; equal to `bounds`
    // when there is neither.
    QRectF decoratedBounds;
    // The client window's whole area, the transparent margins of a client-side shadow included; equal to
    // `bounds` when the window has none.
    QRectF windowBounds;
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

// Whether a frame another part of the desktop reports for a window is the window of `bounds`,
// `decoratedBounds` and `windowBounds` (empty ones are unknown): toolkits report their windows to the
// accessibility interface either without the window manager's border and title bar (Qt, Firefox) or with
// them (LibreOffice, and GTK, which takes the frame the window manager put it in when the window manager
// does not say how wide its border is); a GTK window that draws its own shadow is reported with the
// shadow's margins.
inline bool reportsWindow(const QRectF& frame, const QRectF& bounds, const QRectF& decoratedBounds,
                          const QRectF& windowBounds = QRectF())
{
    const auto near = [&](const QRectF& known) { return !known.isEmpty() && closeFrames(frame, known); };
    return closeFrames(frame, bounds) || near(decoratedBounds) || near(windowBounds);
}

// Whether two names of one window are the same title: equal once the format characters that only one
// part of the desktop may have wrapped around them (bidirectional marks and embeddings, zero-width
// joiners) are set aside on both sides. An empty name is no title.
inline bool sameTitle(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    if (a == b)
        return true;
    const QString plainA = text::withoutFormatCharacters(a);
    return !plainA.isEmpty() && plainA == text::withoutFormatCharacters(b);
}

}  // namespace corvalume
