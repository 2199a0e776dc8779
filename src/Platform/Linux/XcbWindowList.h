#pragma once

#include "Platform/Linux/XcbConnection.h"
#include "Platform/WindowList.h"

namespace corvalume {

// The window list of an EWMH window manager: _NET_CLIENT_LIST_STACKING with each client's owner
// (windowProcesses()), name, type, state and workspace, read over a connection of its own. Window numbers are
// X window ids of the client windows; bounds are their areas without the invisible margins a GTK window
// draws for its shadow, taken from root pixels into the window-list space of ScreenSpace::latest(); the
// decorated bounds are the window manager's frame around them, as it says or as its frame window is.
class XcbWindowList final : public WindowList {
public:
    // Connects to $DISPLAY, or to `display` when given. Without a server every list is empty.
    explicit XcbWindowList(const QByteArray& display = {});

    // Why there is no window list, or an empty text when there is one.
    QString unavailableReason() const { return m_x.error(); }

    std::vector<WindowListEntry> windows(qint32 pid) override;
    std::optional<WindowListEntry> window(quint32 id) override;

private:
    // The entries of those of `windows` (bottom to top) that are on screen here, owned by `pid`.
    std::vector<WindowListEntry> describe(const std::vector<quint32>& windows, qint32 pid);
    // The frame a reparenting window manager put `window` (of `windowBounds`, in root pixels) in, in root
    // pixels; empty when there is none or it does not hold the window.
    QRectF frameAround(quint32 window, const QRectF& windowBounds);

    XcbConnection m_x;
};

}  // namespace corvalume
