#pragma once

#include "Services/AccessibilityReading.h"
#include "Support/Scheduler.h"

#include <QThread>

#include <atomic>

namespace corvalume {

// An accessibility reader with a focused window and a walk result set by the test. The walk's answer
// is posted through the scheduler, or held until release() when `hold` is set.
class FakeAccessibilityReading final : public AccessibilityReading {
public:
    explicit FakeAccessibilityReading(Scheduler& scheduler) : m_scheduler(scheduler) {}

    std::optional<AccessibilityWindowSnapshot> snapshotFocusedWindow(
        qint32 pid, const std::optional<WindowListEntry>& active = std::nullopt) override
    {
        snapshotRequests.push_back(pid);
        activeWindows.push_back(active);
        snapshotOn = QThread::currentThread();
        return snapshot;
    }

    void read(const AccessibilityWindowSnapshot& window, std::function<void(AccessibilityReadResult)> done) override
    {
        readRequests.push_back(window);
        m_pending.push_back(std::move(done));
        if (!hold)
            release();
    }

    // Posts the answers of the walks asked for so far.
    void release()
    {
        for (auto& done : m_pending)
            m_scheduler.post([done = std::move(done), result = readResult] { done(result); });
        m_pending.clear();
    }

    std::optional<AccessibilityWindowSnapshot> snapshot;
    AccessibilityReadResult readResult;
    bool hold = false;
    std::vector<qint32> snapshotRequests;
    std::vector<std::optional<WindowListEntry>> activeWindows;  // the hint of each snapshot request
    std::atomic<QThread*> snapshotOn{nullptr};  // the thread that asked for the last snapshot
    std::vector<AccessibilityWindowSnapshot> readRequests;

private:
    Scheduler& m_scheduler;
    std::vector<std::function<void(AccessibilityReadResult)>> m_pending;
};

}  // namespace corvalume
