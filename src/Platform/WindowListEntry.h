#pragma once

#include <QRectF>
#include <QString>

#include <optional>

namespace corvalume {

// One on-screen window as the window list reports it.
struct WindowListEntry {
    quint32 id = 0;                // the X window id of the client window
    qint32 pid = 0;                // the owning process
    QString title;                 // the window's name; empty when it has none
    QRectF bounds;                 // points from the primary screen's top-left corner, y down
    int layer = 0;                 // 0 for standard windows, higher for panels and windows kept above
    std::optional<double> alpha;   // opacity from 0 to 1 when the window sets one
};

}  // namespace corvalume
