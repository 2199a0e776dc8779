#pragma once

#include "Support/Scheduler.h"

#include <functional>
#include <memory>

namespace corvalume {

// The countdown behind auto-collapse: once the expanded panel has stayed eligible for the whole delay, it
// takes one last fresh look at the user's attention and then collapses the panel. It does not know what
// makes the panel eligible; its owner tells it. Main thread only.
class NotchIdleTimer {
public:
    using Cancel = std::function<void()>;
    // Runs the action once, the duration from now, on the main thread; the returned function cancels it.
    using Schedule = std::function<Cancel(Duration, std::function<void()>)>;

    static constexpr Duration defaultDelay = std::chrono::seconds(3);

    NotchIdleTimer(Schedule schedule, std::function<void()> refreshAttention, std::function<void()> collapse);
    ~NotchIdleTimer();
    NotchIdleTimer(const NotchIdleTimer&) = delete;
    NotchIdleTimer& operator=(const NotchIdleTimer&) = delete;

    // The default way to wait: a deadline on `scheduler`.
    static Schedule scheduleTask(Scheduler& scheduler);

    // Reports the current eligibility and delay. Unless `restart` is set, nothing happens when both are as
    // before, so a running deadline is not pushed back; otherwise the deadline is cancelled and, when
    // eligible, a new one starts with the full delay from now.
    void update(bool eligible, Duration delay, bool restart = false);
    // Not eligible any more; cancels the deadline.
    void stop();

    bool isEligible() const { return m_eligible; }
    Duration delay() const { return m_delay; }
    bool hasDeadline() const { return static_cast<bool>(m_cancelDeadline); }

private:
    void cancel();
    void deadlinePassed(quint64 generation);

    Schedule m_schedule;
    std::function<void()> m_refreshAttention;
    std::function<void()> m_collapse;
    Cancel m_cancelDeadline;
    quint64 m_generation = 0;
    bool m_eligible = false;
    Duration m_delay = defaultDelay;
    // Points at this timer until it is destroyed; deadlines hold it weakly, so one that outlives the timer
    // (or destroys it through a callback) finds nothing and does nothing.
    std::shared_ptr<NotchIdleTimer*> m_self;
};

}  // namespace corvalume
