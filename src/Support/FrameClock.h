#pragma once

#include "Support/Scheduler.h"

namespace corvalume {

// Monotonic time in seconds for animations. Positions on screen are computed from this clock, never from
// counting frames, so a late or skipped frame only changes how often a position is sampled.
class FrameClock {
public:
    virtual ~FrameClock() = default;
    FrameClock() = default;
    FrameClock(const FrameClock&) = delete;
    FrameClock& operator=(const FrameClock&) = delete;

    // Seconds since an arbitrary fixed origin; never goes backwards.
    virtual double now() const = 0;
};

// The product's clock: the scheduler's monotonic time, so animations and delays share one time line
// (and a test that advances a ManualScheduler moves both).
class SchedulerFrameClock final : public FrameClock {
public:
    explicit SchedulerFrameClock(const Scheduler& scheduler) : m_scheduler(scheduler) {}

    double now() const override { return Scheduler::seconds(m_scheduler.now().time_since_epoch()); }

private:
    const Scheduler& m_scheduler;
};

}  // namespace corvalume
