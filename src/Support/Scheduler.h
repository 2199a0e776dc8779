#pragma once

#include <QDateTime>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace corvalume {

using Duration = std::chrono::nanoseconds;
using MonotonicClock = std::chrono::steady_clock;

// A handle to one scheduled action. Copies share the action; dropping every copy does not cancel it.
// cancel() must be called on the main thread: once it returns, the action never starts.
class TaskHandle {
public:
    struct State {
        std::atomic<bool> cancelled{false};
        std::atomic<bool> finished{false};
        std::function<void()> onCancel;  // main thread only: lets a scheduler release its timer
    };

    TaskHandle() = default;
    explicit TaskHandle(std::shared_ptr<State> state) : m_state(std::move(state)) {}

    void cancel();
    // True while the action (or, for a repeating one, its next run) may still start.
    bool isPending() const;
    bool isValid() const { return m_state != nullptr; }

private:
    std::shared_ptr<State> m_state;
};

// Every wait, hop and timer of the main thread goes through one Scheduler, so tests can step time.
//
// Contract shared by every implementation:
// - actions run on the main thread, never inside the call that scheduled them;
// - actions whose handle was cancelled never run;
// - actions due at the same moment run in the order they were scheduled;
// - post() and after() may be called from any thread; everything else belongs to the main thread.
class Scheduler {
public:
    virtual ~Scheduler() = default;
    Scheduler() = default;
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // Monotonic time, for measuring intervals.
    virtual MonotonicClock::time_point now() const = 0;
    // Wall-clock time in UTC, for dates a user sees.
    virtual QDateTime wallNow() const = 0;

    // Runs `action` once, `delay` from now (a zero or negative delay means "as soon as possible").
    virtual TaskHandle after(Duration delay, std::function<void()> action) = 0;
    // Runs `action` every `interval`, the first time one interval from now, until cancelled.
    virtual TaskHandle every(Duration interval, std::function<void()> action) = 0;

    TaskHandle post(std::function<void()> action) { return after(Duration::zero(), std::move(action)); }

    // Seconds between two monotonic time points, as a double.
    static double seconds(MonotonicClock::duration d) { return std::chrono::duration<double>(d).count(); }
};

}  // namespace corvalume
