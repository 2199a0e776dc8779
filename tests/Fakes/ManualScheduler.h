#pragma once

#include "Support/Scheduler.h"

#include <QTimeZone>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

namespace corvalume {

// A virtual clock for tests: nothing runs until the test advances time or asks for what is due.
// post()/after() may be called from other threads (a service's worker posting its result);
// waitForWork() lets a test wait for such a post without sleeping for a fixed time.
class ManualScheduler final : public Scheduler {
public:
    explicit ManualScheduler(QDateTime wallStart = QDateTime(QDate(2026, 12, 14), QTime(9, 30, 0), Qt::UTC));

    MonotonicClock::time_point now() const override;
    QDateTime wallNow() const override;
    TaskHandle after(Duration delay, std::function<void()> action) override;
    TaskHandle every(Duration interval, std::function<void()> action) override;

    // Moves the clock forward by `d`, running every action that falls due, in deadline order (ties in the
    // order they were scheduled), each with the clock set to its deadline; includes actions scheduled meanwhile.
    void advance(Duration d);
    // Sets the wall clock forward or back by `d`, as a user or a time service might; the monotonic clock
    // and what is scheduled are unchanged.
    void shiftWallClock(Duration d);
    // Runs everything already due, including what those actions post. Returns how many actions ran.
    int runUntilIdle();
    // Actions scheduled and not yet run or cancelled.
    int pendingCount() const;
    // Deadline of the earliest pending action, relative to now.
    std::optional<Duration> nextDelay() const;
    // Blocks (real time, at most `timeout`) until some action is pending; true when one is.
    bool waitForWork(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // The same for an action due now (a worker's post), not counting timers set for later.
    bool waitForDueWork(std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    struct Entry {
        Duration due;
        quint64 sequence;
        Duration interval;  // zero for one-shot actions
        std::shared_ptr<TaskHandle::State> state;
        std::function<void()> action;
    };

    TaskHandle schedule(Duration delay, Duration interval, std::function<void()> action);
    std::optional<Entry> takeDue(Duration limit);

    MonotonicClock::time_point m_origin;
    QDateTime m_wallStart;
    Duration m_elapsed{0};
    quint64 m_sequence = 0;
    std::vector<Entry> m_entries;
    mutable std::mutex m_mutex;
    std::condition_variable m_workArrived;
};

}  // namespace corvalume
