#pragma once

#include "Platform/HoverPointer.h"
#include "Platform/WindowStack.h"

#include <memory>

namespace corvalume {

class XcbConnection;

// The pointer and the window stack read from the X server over a connection of our own: the stacking
// order of the root's children (window manager frames and override-redirect windows alike), each
// frame's client found by its WM_STATE, and click-through windows (an empty input shape) left out.
// Without an X display every answer is "nothing there".
class XcbHoverPointer final : public HoverPointer {
public:
    XcbHoverPointer();
    ~XcbHoverPointer() override;

    std::optional<QPoint> position() const override;
    bool isTopmostAt(quint64 window, QPoint point) const override;

    // The top-level windows, lowest first, with the client of each; empty without a display.
    std::vector<StackedWindow> stack() const;

private:
    quint64 clientOf(quint64 frame) const;
    XcbConnection* connection() const;

    mutable std::unique_ptr<XcbConnection> m_connection;
    mutable bool m_tried = false;
};

}  // namespace corvalume
