#pragma once

#include "Support/LifetimeGuard.h"
#include "Support/Scheduler.h"

#include <QtGlobal>

#include <functional>
#include <optional>

namespace corvalume {

// Tells when an application has gone quiet: its main thread ran, or waited to run, for at most `busyPercent`
// of each of `quietStretches` stretches in a row. An application that has just done something often goes
// on a while later (a timer a few hundred milliseconds after an edit rebinds its toolbars), so a single
// short quiet moment is not enough. Waiting to run counts as running: a starved application is not a
// quiet one. Main thread only.
class QuietWatch {
public:
    static constexpr auto stretch = std::chrono::milliseconds(100);
    static constexpr int quietStretches = 5;
    static constexpr qint64 busyPercent = 15;
    // The watch is dropped after this long; whoever waits for it gave up long before.
    static constexpr auto forgetAfter = std::chrono::seconds(10);

    // How long the main thread of a process has run and waited to run, in nanoseconds; none when unknown.
    using DemandReader = std::function<std::optional<qint64>(qint32 pid)>;

    QuietWatch(Scheduler& scheduler, DemandReader demand);

    // Calls `done` (through the scheduler) once `pid` has gone quiet, at once when its demand cannot be
    // read. Replaces a watch under way, whose `done` is then never called.
    void watch(qint32 pid, std::function<void()> done);
    void cancel();

    // The demand of `pid` read from /proc/<pid>/schedstat.
    static std::optional<qint64> schedstatDemand(qint32 pid);

private:
    struct Watching {
        quint64 number = 0;
        qint32 pid = 0;
        MonotonicClock::time_point startedAt;
        MonotonicClock::time_point stretchStart;
        qint64 demandAtStart = 0;
        int quietInARow = 0;
        int busyStretches = 0;
        std::function<void()> done;
    };
    void scheduleStretchEnd();
    void endStretch();

    Scheduler& m_scheduler;
    DemandReader m_demand;
    std::optional<Watching> m_watching;
    quint64 m_number = 0;
    LifetimeGuard m_lifetime;
};

}  // namespace corvalume
