#pragma once

#include "Platform/WindowListEntry.h"

#include <optional>
#include <vector>

namespace corvalume {

// The window server's list of on-screen windows. Asked from one thread at a time, the capture's worker.
class WindowList {
public:
    virtual ~WindowList() = default;
    WindowList() = default;
    WindowList(const WindowList&) = delete;
    WindowList& operator=(const WindowList&) = delete;

    // The visible windows of process `pid` on the current workspace, front to back; desktop and dock
    // windows are never listed. Empty when there are none or no window list is available.
    virtual std::vector<WindowListEntry> windows(qint32 pid) = 0;
    // Window `id` when it is on screen here, by the same rules, whoever owns it (its `pid` is 0 when the
    // owner cannot be told); absent otherwise.
    virtual std::optional<WindowListEntry> window(quint32 id) = 0;
};

}  // namespace corvalume
