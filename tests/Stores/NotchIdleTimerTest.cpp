/*
 * Tests a countdown that, once updated as eligible, books one deadline through an injected
 * schedule function. When that deadline fires, the timer calls the refresh callback first and then
 * the collapse callback, unless the refresh made it ineligible or restarted it. The fixture drives
 * time by hand with a manual scheduler and records both callbacks in one log, stamping each
 * collapse with the milliseconds since start. The cases cover repeated updates keeping the
 * deadline, restarts and delay changes starting it anew, ineligible updates, stop and destruction
 * cancelling it, and changes made from inside the refresh.
 */
#include "Stores/NotchIdleTimer.h"

#include "Fakes/ManualScheduler.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace corvalume;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

class NotchIdleTimerTest : public ::testing::Test {
protected:
    // With no schedule given, the timer books its deadline on the fixture's manual scheduler, so
    // pendingCount and advance see it; one test passes its own schedule instead.
    std::unique_ptr<NotchIdleTimer> makeTimer(NotchIdleTimer::Schedule schedule = {})
    {
        if (!schedule)
            schedule = NotchIdleTimer::scheduleTask(scheduler);
        return std::make_unique<NotchIdleTimer>(
            std::move(schedule),
            [this] {
                // The refresh is logged before onRefresh runs, so anything the hook causes, such
                // as a second refresh, lands after it in the log.
                log << u"refresh"_s;
                if (onRefresh)
                    onRefresh();
            },
            [this] { log << u"collapse at %1 ms"_s.arg(elapsedMs()); });
    }

    qint64 elapsedMs() const
    {
        // The elapsed time is measured from start, which tests with several cases reset so that
        // each collapse time is relative to its own case.
        return std::chrono::duration_cast<std::chrono::milliseconds>(scheduler.now() - start).count();
    }

    ManualScheduler scheduler;
    // This member is declared after scheduler and initialized from it, so the declaration order
    // matters: moved above scheduler, it would read a scheduler not yet built.
    MonotonicClock::time_point start = scheduler.now();
    QStringList log;
    std::function<void()> onRefresh;
};

TEST_F(NotchIdleTimerTest, StartsIdleWithThreeSecondDelay)
{
    auto timer = makeTimer();
    EXPECT_FALSE(timer->isEligible());
    EXPECT_EQ(timer->delay(), 3s);
    EXPECT_FALSE(timer->hasDeadline());
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

TEST_F(NotchIdleTimerTest, RepeatedUpdateDoesNotPushTheDeadlineBack)
{
    auto timer = makeTimer();
    timer->update(true, 3s);
    scheduler.advance(1s);
    timer->update(true, 3s);
    scheduler.advance(2s);
    // The second update at 1 s leaves the deadline where it was, so the collapse comes at 3000 ms
    // and not at 4000 ms.
    EXPECT_EQ(log, (QStringList{u"refresh"_s, u"collapse at 3000 ms"_s}));
    EXPECT_FALSE(timer->hasDeadline());
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

TEST_F(NotchIdleTimerTest, RestartAndDelayChangeStartTheFullDelayAgain)
{
    struct Case {
        const char* name;
        std::function<void(NotchIdleTimer&)> at2s;
        const char* expected;
    };
    // Each change starts the full new delay from the 2 s mark: 2 + 3 gives 5000 ms, 2 + 10 gives
    // 12000 ms and 2 + 2 gives 4000 ms.
    const std::vector<Case> cases = {
        {"restart", [](NotchIdleTimer& t) { t.update(true, 3s, true); }, "collapse at 5000 ms"},
        {"longer delay", [](NotchIdleTimer& t) { t.update(true, 10s); }, "collapse at 12000 ms"},
        {"shorter delay", [](NotchIdleTimer& t) { t.update(true, 2s); }, "collapse at 4000 ms"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        // The scheduler's time carries over from case to case, so start is reset each time to keep
        // the expected times per case.
        start = scheduler.now();
        auto timer = makeTimer();
        timer->update(true, 3s);
        scheduler.advance(2s);
        c.at2s(*timer);
        scheduler.advance(20s);
        EXPECT_EQ(log, (QStringList{u"refresh"_s, QString::fromLatin1(c.expected)}));
    }
}

TEST_F(NotchIdleTimerTest, IneligibleUpdateCancelsWithoutRefreshOrCollapse)
{
    auto timer = makeTimer();
    timer->update(true, 3s);
    scheduler.advance(2s);
    timer->update(false, 3s);
    scheduler.advance(10s);
    // Neither refresh nor collapse runs, and the deadline is gone from the scheduler.
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

TEST_F(NotchIdleTimerTest, RefreshThatMakesTheOwnerIneligiblePreventsTheCollapse)
{
    auto timer = makeTimer();
    onRefresh = [&] { timer->update(false, 3s); };
    timer->update(true, 3s);
    scheduler.advance(10s);
    // The refresh still runs at 3 s, but the collapse after it is skipped and no deadline stays
    // booked.
    EXPECT_EQ(log, QStringList{u"refresh"_s});
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

TEST_F(NotchIdleTimerTest, RefreshThatRestartsTheCountdownPreventsThisCollapse)
{
    auto timer = makeTimer();
    int refreshes = 0;
    // Only the first refresh restarts the countdown; restarting on every refresh would never
    // collapse. Trace: a refresh at 3 s, a restart to 6 s, a second refresh, then a collapse at
    // 6000 ms.
    onRefresh = [&] {
        if (++refreshes == 1)
            timer->update(true, 3s, true);
    };
    timer->update(true, 3s);
    scheduler.advance(10s);
    EXPECT_EQ(log, (QStringList{u"refresh"_s, u"refresh"_s, u"collapse at 6000 ms"_s}));
}

TEST_F(NotchIdleTimerTest, StopThenSameIneligibleUpdateChangesNothingAndEligibleStartsAgain)
{
    auto timer = makeTimer();
    timer->update(true, 3s);
    timer->stop();
    EXPECT_EQ(scheduler.pendingCount(), 0);
    timer->update(false, 3s);
    // An ineligible update after stop books nothing and cancels nothing.
    EXPECT_EQ(scheduler.pendingCount(), 0);
    timer->update(true, 3s);
    EXPECT_EQ(scheduler.pendingCount(), 1);
    scheduler.advance(3s);
    EXPECT_EQ(log, (QStringList{u"refresh"_s, u"collapse at 3000 ms"_s}));
}

TEST_F(NotchIdleTimerTest, CancelledDeadlineCannotActEvenWhenItsCancelDoesNothing)
{
    std::vector<std::function<void()>> actions;
    // This schedule keeps each action and hands back a cancel that does nothing, so cancelling
    // alone cannot stop the action from running later.
    auto timer = makeTimer([&](Duration, std::function<void()> action) -> NotchIdleTimer::Cancel {
        actions.push_back(std::move(action));
        return [] {};
    });
    timer->update(true, 3s);
    timer->stop();
    ASSERT_EQ(actions.size(), 1u);
    // Running the stale action by hand logs nothing, so the timer itself must reject a deadline
    // that it has already cancelled.
    actions.front()();
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(NotchIdleTimerTest, DestroyingTheTimerCancelsItsDeadline)
{
    auto timer = makeTimer();
    timer->update(true, 3s);
    EXPECT_EQ(scheduler.pendingCount(), 1);
    timer.reset();
    EXPECT_EQ(scheduler.pendingCount(), 0);
    scheduler.advance(10s);
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(NotchIdleTimerTest, TimerDestroyedDuringItsRefreshDoesNotCollapse)
{
    auto timer = makeTimer();
    // The timer is destroyed from inside its own refresh; the collapse must not run on a destroyed
    // object.
    onRefresh = [&] { timer.reset(); };
    timer->update(true, 3s);
    scheduler.advance(3s);
    EXPECT_EQ(log, QStringList{u"refresh"_s});
}

}  // namespace
