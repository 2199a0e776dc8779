/*
 * Runs QuietWatch on a ManualScheduler against a fake demand reader built from busy intervals, and
 * checks the simulated moment at which it reports a process quiet. The reader turns a Profile into
 * a running counter of busy time in nanoseconds, or no value once the process has ended. One test
 * covers a single watch() per process. Another covers unreadable demand, a later watch replacing
 * an earlier one, and cancel(). The last follows a process with follow() and later asks
 * whenQuiet(). In every case, stopping or finishing must leave no tasks pending on the scheduler.
 */
#include "Platform/Linux/QuietWatch.h"

#include "Fakes/ManualScheduler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace corvalume;
using namespace std::chrono_literals;

namespace {

// A main thread busy (running or waiting to run) through each of `busy`, [from, to) in milliseconds from
// the watch's start, and idle otherwise; `endsAt`, when set, is when its process ends.
struct Profile {
    const char* name;
    std::vector<std::pair<int, int>> busy;
    // Milliseconds from the start at which the done callback is expected to run.
    std::optional<int> doneAtMs;  // when the watch says quiet; none: never
    // After this many milliseconds the reader returns no value, as for a process that has gone.
    std::optional<int> endsAt = std::nullopt;
};

class QuietWatchTest : public ::testing::Test {
protected:
    // Works out demand at the scheduler's current time by summing the part of each busy interval
    // already passed. For example, busy {0, 300} read at 500 ms gives clamp(500, 0, 300) = 300, so
    // the result is 1'000'000'000 + 300'000'000. Read at 100 ms it gives 100.
    std::optional<qint64> demand(const Profile& profile) const
    {
        const qint64 nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(scheduler.now() - start).count();
        if (profile.endsAt && nowMs >= *profile.endsAt)
            return std::nullopt;
        qint64 busyMs = 0;
        for (const auto& [from, to] : profile.busy)
            busyMs += std::clamp<qint64>(nowMs - from, 0, to - from);
        // The counter starts from one second rather than zero, and grows one million nanoseconds
        // for each busy millisecond.
        return 1'000'000'000 + busyMs * 1'000'000;
    }

    ManualScheduler scheduler;
    // Reset before each case, because the scheduler's clock keeps running from one case to the
    // next.
    MonotonicClock::time_point start = scheduler.now();
};

TEST_F(QuietWatchTest, SaysQuietOnlyAfterHalfASecondWithNextToNothingToDo)
{
    // Expected times in milliseconds from the start. An idle process is quiet at 500. A process
    // busy until 300 is quiet at 800, that is 300 plus the half second.
    const std::vector<Profile> profiles = {
        {"idle", {}, 500},
        {"busy for 300 ms", {{0, 300}}, 800},
        // Work resumed on a timer after a quarter of a second of quiet: one short quiet moment is not enough.
        {"busy, 250 ms quiet, busy again", {{0, 200}, {450, 550}}, 1100},
        {"a caret blinking: 1 ms twice a second", {{0, 1}, {500, 501}, {1000, 1001}}, 500},
        {"a burst of 20 ms in a stretch", {{0, 300}, {620, 640}}, 1200},
        {"busy, and its process ends", {{0, 10'000}}, 700, 650},
        {"never quiet", {{0, 60'000}}, std::nullopt},
    };
    for (const Profile& profile : profiles) {
        SCOPED_TRACE(profile.name);
        start = scheduler.now();
        // The reader also checks that it is only ever asked about the watched pid.
        QuietWatch watch(scheduler, [&](qint32 pid) {
            EXPECT_EQ(pid, 4242);
            return demand(profile);
        });
        std::optional<qint64> doneAtMs;
        watch.watch(4242, [&] {
            // Fails if the callback runs a second time for the same watch.
            EXPECT_FALSE(doneAtMs) << "done twice";
            doneAtMs = std::chrono::duration_cast<std::chrono::milliseconds>(scheduler.now() - start).count();
        });
        // Twenty simulated seconds run every scheduled check. By then even the never-quiet watch
        // must have stopped scheduling, as the next check shows.
        scheduler.advance(20s);
        EXPECT_EQ(doneAtMs, profile.doneAtMs);
        EXPECT_EQ(scheduler.pendingCount(), 0) << "the watch goes on";
    }
}

TEST_F(QuietWatchTest, AnUnreadableDemandIsQuietAtOnceAndALaterWatchReplacesAnEarlierOne)
{
    // A reader that never returns a value counts as quiet. The callback still comes through the
    // scheduler, not from inside watch().
    QuietWatch unreadable(scheduler, [](qint32) { return std::optional<qint64>(); });
    bool done = false;
    unreadable.watch(1, [&] { done = true; });
    EXPECT_FALSE(done) << "never inside the call";
    scheduler.runUntilIdle();
    EXPECT_TRUE(done);

    // A constant demand of 0 means nothing is ever busy. Watching pid 2 at 300 ms replaces the
    // watch on pid 1 before its half second is up, so the first callback never runs.
    QuietWatch watch(scheduler, [](qint32) { return std::optional<qint64>(0); });
    int first = 0, second = 0;
    watch.watch(1, [&] { ++first; });
    scheduler.advance(300ms);
    watch.watch(2, [&] { ++second; });
    scheduler.advance(5s);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);

    watch.watch(3, [&] { ++second; });
    // cancel() drops the watch on pid 3 before it can fire, so `second` stays at 1.
    watch.cancel();
    scheduler.advance(5s);
    EXPECT_EQ(second, 1);
}

// A followed application, read from the start at every stretch, and asked about at `askAtMs` (once it was last
// given something at `givenAtMs`, when set; first given something then too).
TEST_F(QuietWatchTest, AFollowedApplicationIsQuietOnceItIsDoneWithWhatItWasGivenBesideWhatItDoesAtRest)
{
    // Like Profile, but the watch is first followed and then asked at askAtMs, with givenAtMs
    // passed as a time point, or none.
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> busy;
        std::optional<int> givenAtMs;
        int askAtMs;
        std::optional<int> doneAtMs;
        std::optional<int> endsAtMs = std::nullopt;
    };
    // A caret that fades in and out, drawn at every frame: 8 ms of every 40.
    std::vector<std::pair<int, int>> fading;
    // Five hundred 8 ms busy intervals, one starting every 40 ms, across twenty seconds.
    for (int at = 0; at < 20'000; at += 40)
        fading.push_back({at, at + 8});
    // Takes its vector by value, so `fading` itself is left unchanged for the next case.
    const auto plus = [](std::vector<std::pair<int, int>> busy, std::pair<int, int> more) {
        busy.push_back(more);
        return busy;
    };
    const std::vector<Case> cases = {
        {"quiet all along, asked before it was given anything", {}, std::nullopt, 1000, 1000},
        {"asked as soon as it is followed", {}, std::nullopt, 0, 200},
        {"busy until a moment ago, given nothing since", {{300, 600}}, std::nullopt, 1000, 1100},
        {"handles a paste in a short burst", {{1000, 1025}}, 1000, 1000, 1300},
        {"works on a paste, then again on a timer a little later", {{1000, 1200}, {1450, 1550}}, 1000, 1000, 2100},
        {"draws all the time, and handles a paste beside it", plus(fading, {1000, 1030}), 1000, 1000, 1200},
        {"draws all the time, given something before its rest was read", fading, 0, 0, std::nullopt},
        {"busy without end once given something", {{1000, 60'000}}, 1000, 1000, std::nullopt},
        {"busy, and its process ends", {{1000, 60'000}}, 1000, 1000, 1700, 1650},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start = scheduler.now();
        const Profile profile{c.name, c.busy, c.doneAtMs, c.endsAtMs};
        QuietWatch watch(scheduler, [&](qint32) { return demand(profile); });
        // Following starts before the question is asked, so the watch can read the process from
        // time zero.
        watch.follow(4242);
        scheduler.advance(std::chrono::milliseconds(c.askAtMs));
        // Turns a millisecond offset into a time point from this case's start; no offset stays no
        // time point.
        const auto at = [&](std::optional<int> ms) {
            return ms ? std::optional(start + std::chrono::milliseconds(*ms)) : std::nullopt;
        };
        std::optional<qint64> doneAtMs;
        watch.whenQuiet(4242, at(c.givenAtMs), at(c.givenAtMs), [&] {
            EXPECT_FALSE(doneAtMs) << "done twice";
            doneAtMs = std::chrono::duration_cast<std::chrono::milliseconds>(scheduler.now() - start).count();
        });
        scheduler.advance(15s);
        EXPECT_EQ(doneAtMs, c.doneAtMs);
        // stop() must clear every task the follow and the question scheduled, as the next check
        // shows.
        watch.stop();
        EXPECT_EQ(scheduler.pendingCount(), 0) << "the watch goes on after it stopped";
    }
}

}  // namespace
