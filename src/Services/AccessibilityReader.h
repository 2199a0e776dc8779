#pragma once

#include "Services/AccessibilityBudgets.h"
#include "Services/AccessibilityReading.h"

#include <QThreadPool>

#include <atomic>
#include <functional>

namespace corvalume {

class AccessibilityClient;
class AccessibilitySession;

// Reads the focused window of another application into an AXNode tree, under hard budgets of nodes,
// depth, time and characters. It never fails: every problem becomes a missing node, an empty text or a
// note, and the notes become the capture's warnings.
class AccessibilityReader final : public AccessibilityReading {
public:
    using Clock = std::function<MonotonicClock::time_point()>;

    // `clock` measures the walk's time budget; it is called on the walk's thread.
    AccessibilityReader(AccessibilityClient& client, Scheduler& scheduler, AccessibilityBudgets budgets = {},
                        Clock clock = &MonotonicClock::now);
    // Cancels the walks still running: each stops before its next request to the target application,
    // and still reports its partial result through the scheduler.
    ~AccessibilityReader() override;

    std::optional<AccessibilityWindowSnapshot> snapshotFocusedWindow(
        qint32 pid, const std::optional<WindowListEntry>& activeWindow = std::nullopt) override;
    void read(const AccessibilityWindowSnapshot& window, std::function<void(AccessibilityReadResult)> done) override;

    // The distinct visible strings of a tree in reading order, one per line. Protected nodes and their
    // subtrees give nothing.
    static QString readableText(const std::vector<AXNode>& tree);

    // One whole walk of `window` on the calling thread: what read() runs on its background thread.
    static AccessibilityReadResult walk(AccessibilitySession& session, const AccessibleRef& window,
                                        const AccessibilityBudgets& budgets, const Clock& clock,
                                        const std::atomic<bool>& cancelled);

private:
    AccessibilityClient& m_client;
    Scheduler& m_scheduler;
    const AccessibilityBudgets m_budgets;
    const Clock m_clock;
    std::atomic<bool> m_cancelled{false};
    QThreadPool m_pool;  // walks block on other applications: they get threads of their own
};

}  // namespace corvalume
