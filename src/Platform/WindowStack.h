#pragma once

#include <QPoint>
#include <QRect>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace corvalume {

// One top-level window of the display, as stacked by the server.
struct StackedWindow {
    quint64 id = 0;        // the top-level window (a window manager's frame, or the window itself)
    quint64 client = 0;    // the application's window inside it; the same as id when it has no frame
    QRect frame;           // in root coordinates, borders included
    bool viewable = true;  // mapped, with every ancestor mapped
    bool takesInput = true;  // an input-only or click-through window never covers anything
};

// The client window seen at `point`: the topmost viewable window that takes input and contains it.
// `bottomToTop` lists the top-level windows in stacking order, lowest first. None when nothing is there.
std::optional<quint64> topmostClientAt(const std::vector<StackedWindow>& bottomToTop, QPoint point);

}  // namespace corvalume
