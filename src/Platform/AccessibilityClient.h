#pragma once

#include "Platform/AccessibilitySession.h"
#include "Platform/AccessibleChange.h"
#include "Support/Scheduler.h"

#include <atomic>
#include <functional>
#include <memory>

namespace corvalume {

// This process as a client of the accessibility interface of other applications.
class AccessibilityClient {
public:
    AccessibilityClient() = default;
    virtual ~AccessibilityClient() = default;
    AccessibilityClient(const AccessibilityClient&) = delete;
    AccessibilityClient& operator=(const AccessibilityClient&) = delete;

    // Opens a session for the calling thread whose every request waits at most `perCallTimeout`.
    // Thread-safe. Never null: without an accessibility bus the session's requests give no answer.
    // Opening may wait on the bus without a bound, so it belongs on a worker thread: a session opened on
    // the main (GUI) thread still opens, but is counted and logged as a fault.
    std::unique_ptr<AccessibilitySession> open(Duration perCallTimeout);

    // A watch of what applications change in their elements, on a channel of its own: it reports nothing
    // until started, and stops when destroyed. Applications send their changes only while someone watches
    // them, each once it has heard of the watch, so watching costs them something: watch only while it
    // matters. Main thread only.
    class ChangeWatch {
    public:
        ChangeWatch() = default;
        virtual ~ChangeWatch() = default;
        ChangeWatch(const ChangeWatch&) = delete;
        ChangeWatch& operator=(const ChangeWatch&) = delete;

        // Starts reporting each change, on the main thread, until the watch is destroyed.
        virtual void start(std::function<void(const AccessibleChange&)> onChange) = 0;
    };
    // Opens such a watch. Opening may wait on the bus like open(), so it belongs on a worker thread; the
    // watch is then started on the main thread. Thread-safe. Never null: one that cannot reach the
    // applications reports nothing.
    virtual std::unique_ptr<ChangeWatch> openChangeWatch();

    // Sessions opened so far, and how many of them on the main thread (always 0 when all is well).
    quint64 openings() const { return m_openings.load(); }
    quint64 mainThreadOpenings() const { return m_mainThreadOpenings.load(); }

protected:
    virtual std::unique_ptr<AccessibilitySession> openSession(Duration perCallTimeout) = 0;

private:
    std::atomic<quint64> m_openings{0};
    std::atomic<quint64> m_mainThreadOpenings{0};
};

}  // namespace corvalume
