#pragma once

#include "Models/AXNode.h"
#include "Platform/AccessibleRef.h"
#include "Platform/WindowListEntry.h"

#include <QRectF>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace corvalume {

// The focused window of a process, as the accessibility interface reports it.
struct AccessibilityWindowSnapshot {
    AccessibleRef element;
    QString title;                  // empty when the window is a protected one
    std::optional<QRectF> bounds;   // top-left origin, y down, screen points; only with a positive size
};

// What one walk of a window yields. The reader never fails: problems become notes.
struct AccessibilityReadResult {
    std::vector<AXNode> tree;  // zero or one root
    QString text;              // the readable text of `tree`
    QStringList warnings;
    // The window's content could not be read: a document's children did not come, or the walk ran out of
    // time or met requests unanswered in time before it read any text of a document, a text area or a
    // terminal. The text lacks what the window shows.
    bool contentUnread = false;
};

// What the window capture needs of the accessibility reader.
class AccessibilityReading {
public:
    virtual ~AccessibilityReading() = default;

    // Synchronous, on the calling thread (a worker: it waits on the target application); every call to
    // the application is bounded by the reader's per-call time-out.
    // `activeWindow`, the window manager's active window when it belongs to the process, tells which of
    // several windows is focused while the application names none of them.
    virtual std::optional<AccessibilityWindowSnapshot> snapshotFocusedWindow(
        qint32 pid, const std::optional<WindowListEntry>& activeWindow = std::nullopt) = 0;
    // Walks the window on a background thread under the reader's budgets. `done` runs exactly once, on
    // the main thread, never inside this call.
    virtual void read(const AccessibilityWindowSnapshot& window, std::function<void(AccessibilityReadResult)> done) = 0;
};

}  // namespace corvalume
