#pragma once

#include "Support/LifetimeGuard.h"
#include "Support/Scheduler.h"

#include <QtGlobal>

#include <deque>
#include <functional>
#include <optional>

namespace corvalume {

// Tells when an application has gone quiet: its main thread ran, or waited to run, for at most `busyPercent`
// of each of `quietStretches` stretches in a row. An application that has just done something often goes
// on a while later (a timer a few hundred milliseconds after an edit rebinds its toolbars), so a single
// short quiet moment is not enough. Waiting to run counts as running: a starved application is not a
// quiet one. Main thread only.
//
// Followed, an application is read at every stretch, so that a question counts what it did before it was
// asked, and measures it against what it did at rest before it was given anything: one that draws all the
// time (a caret that fades in and out at every frame, drawn in software on a virtual display) is not busy
// for that, only when it does clearly more than that. What it does after it was last given something (a paste, a move of its caret) is what
// the question is about: when it has shown no work since, two quiet stretches are enough; once it has, it
// takes `quietStretches` after its last busy one.
class QuietWatch {
public:
    static constexpr auto stretch = std::chrono::milliseconds(100);
    static constexpr int quietStretches = 5;
    // Quiet stretches enough for an application that has done no more than a short burst of work (at most
    // `lightWorkPercent` of one stretch, over its rest) since it was last given something.
    static constexpr int briefQuiet = 2;
    static constexpr qint64 lightWorkPercent = 50;
    static constexpr qint64 busyPercent = 15;
    // What a followed application does at rest is the median of at least this many stretches, and counts
    // for at most `restingCapPercent`: a stretch is busy above `busyPercent` plus twice its resting share.
    static constexpr qint64 restingStretches = 3;
    static constexpr qint64 restingCapPercent = 50;
    // How far back a followed application's stretches are kept.
    static constexpr auto historyLength = std::chrono::seconds(3);
    // The watch is dropped after this long; whoever waits for it gave up long before.
    static constexpr auto forgetAfter = std::chrono::seconds(10);

    // How long the main thread of a process has run and waited to run, in nanoseconds; none when unknown.
    using DemandReader = std::function<std::optional<qint64>(qint32 pid)>;

    QuietWatch(Scheduler& scheduler, DemandReader demand);

    // Calls `done` (through the scheduler) once `pid` has gone quiet, at once when its demand cannot be
    // read: `quietStretches` quiet stretches from now. Replaces a watch under way, whose `done` is then never
    // called.
    void watch(qint32 pid, std::function<void()> done);
    void cancel();

    // Reads `pid` at every stretch from now on (another process followed before is forgotten), until stop().
    void follow(qint32 pid);
    // Calls `done` (through the scheduler) once the followed `pid` has gone quiet after `givenAt`, the last
    // time it was given something, measured against what it does at rest, read before `firstGivenAt`, the
    // first time it was (none: it was given nothing yet): at once when it was quiet all the while and the
    // stretches read since tell so; at once too when its demand cannot be read. Follows `pid` when it is not
    // followed yet. Replaces a watch under way.
    void whenQuiet(qint32 pid, std::optional<MonotonicClock::time_point> firstGivenAt,
                   std::optional<MonotonicClock::time_point> givenAt, std::function<void()> done);
    // Stops following and watching.
    void stop();
    bool isFollowing() const { return m_followed.has_value(); }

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

    // One reading of the followed process.
    struct Sample {
        MonotonicClock::time_point at;
        qint64 demand = 0;
    };
    struct Question {
        std::optional<MonotonicClock::time_point> restingUntil;
        std::optional<MonotonicClock::time_point> givenAt;
        MonotonicClock::time_point askedAt;
        std::function<void()> done;
    };
    void sample();
    // Answers the question under way when the stretches read so far tell it.
    void answer();

    Scheduler& m_scheduler;
    DemandReader m_demand;
    std::optional<Watching> m_watching;
    quint64 m_number = 0;

    std::optional<qint32> m_followed;
    std::deque<Sample> m_samples;
    bool m_unreadable = false;  // the followed process's demand could not be read at its last sample
    TaskHandle m_sampler;
    std::optional<Question> m_question;
    LifetimeGuard m_lifetime;
};

}  // namespace corvalume
