// One contract, two schedulers: the product's QTimer-based one and the tests' virtual clock. Each case
// schedules work through the Scheduler interface and lets a driver run it; only the driver differs.
#include "Fakes/ManualScheduler.h"
#include "Support/QtScheduler.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

using namespace corvalume;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// Hides which scheduler is under test, so each contract case can schedule through Scheduler and
// let time pass the same way for either one.
struct Driver {
    virtual ~Driver() = default;
    virtual Scheduler& scheduler() = 0;
    // Lets `d` of (virtual or real) time pass, running what falls due.
    virtual void pass(Duration d) = 0;
};

// Virtual time: pass moves the ManualScheduler clock forward by exactly d, so deadlines are hit
// without real waiting.
struct ManualDriver final : Driver {
    ManualScheduler s;
    Scheduler& scheduler() override { return s; }
    void pass(Duration d) override { s.advance(d); }
};

struct QtDriver final : Driver {
    QtScheduler s;
    Scheduler& scheduler() override { return s; }
    // Real time: pumps the Qt event loop until the monotonic clock passes d plus 30 ms of slack,
    // so timers due right at d still fire. Each processEvents call blocks for at most 5 ms.
    void pass(Duration d) override
    {
        const auto until = MonotonicClock::now() + d + 30ms;
        while (MonotonicClock::now() < until)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
};

using Make = std::unique_ptr<Driver> (*)();

// run both schedules the actions and drives time, so the caller only compares log with the list it
// returns.
struct ContractCase {
    const char* name;
    // Returns the expected log after the case has run.
    std::function<QStringList(Driver&, QStringList& log)> run;
};

const std::vector<ContractCase>& contractCases()
{
    // Built once and shared by both parameterisations. The lambdas capture nothing, so the cases
    // carry no state from one driver to the next.
    static const std::vector<ContractCase> cases = {
        {"post never runs inside the call",
         [](Driver& d, QStringList& log) {
             d.scheduler().post([&] { log << u"posted"_s; });
             log << u"returned"_s;
             // Even a zero pass must run posted work. The log shows post queued the action instead
             // of running it inside the call.
             d.pass(0ms);
             return QStringList{u"returned"_s, u"posted"_s};
         }},
        {"posts run in order",
         [](Driver& d, QStringList& log) {
             for (int i = 0; i < 3; ++i)
                 d.scheduler().post([&log, i] { log << QString::number(i); });
             d.pass(0ms);
             return QStringList{u"0"_s, u"1"_s, u"2"_s};
         }},
        {"delays run in deadline order",
         [](Driver& d, QStringList& log) {
             d.scheduler().after(40ms, [&] { log << u"late"_s; });
             // Scheduled second but due first, so the order follows the deadline, not the call
             // order.
             d.scheduler().after(10ms, [&] { log << u"early"_s; });
             d.pass(60ms);
             return QStringList{u"early"_s, u"late"_s};
         }},
        {"nothing runs before its delay",
         [](Driver& d, QStringList& log) {
             d.scheduler().after(10s, [&] { log << u"too soon"_s; });
             // 10 ms of a 10 s delay. With the Qt driver this is about 40 ms of real time, slack
             // included.
             d.pass(10ms);
             return QStringList{};
         }},
        {"cancelled actions never run",
         [](Driver& d, QStringList& log) {
             TaskHandle posted = d.scheduler().post([&] { log << u"posted"_s; });
             TaskHandle delayed = d.scheduler().after(5ms, [&] { log << u"delayed"_s; });
             posted.cancel();
             delayed.cancel();
             d.pass(30ms);
             return QStringList{};
         }},
        {"an action may cancel a later one",
         [](Driver& d, QStringList& log) {
             // Shared so the first action can hold the handle before the second action is
             // scheduled and assigned into it. At 5 ms that action cancels the one due at 20 ms.
             auto later = std::make_shared<TaskHandle>();
             d.scheduler().after(5ms, [&log, later] {
                 log << u"first"_s;
                 later->cancel();
             });
             *later = d.scheduler().after(20ms, [&] { log << u"second"_s; });
             d.pass(40ms);
             return QStringList{u"first"_s};
         }},
        {"an action may schedule more work",
         [](Driver& d, QStringList& log) {
             d.scheduler().post([&] {
                 log << u"outer"_s;
                 // Scheduled from inside a running action, it still falls due within the 30 ms
                 // pass.
                 d.scheduler().after(5ms, [&] { log << u"inner"_s; });
             });
             d.pass(30ms);
             return QStringList{u"outer"_s, u"inner"_s};
         }},
        {"repeating actions repeat until cancelled",
         [](Driver& d, QStringList& log) {
             // The action holds its own handle through the shared pointer so it can cancel itself
             // on the third tick. ticks lives in this lambda's frame, which lasts until pass has
             // returned.
             auto handle = std::make_shared<TaskHandle>();
             int ticks = 0;
             *handle = d.scheduler().every(5ms, [&, handle] {
                 if (++ticks == 3) {
                     log << u"three ticks"_s;
                     handle->cancel();
                 }
             });
             d.pass(100ms);
             EXPECT_FALSE(handle->isPending());
             return QStringList{u"three ticks"_s};
         }},
        {"a handle is pending until its action has run",
         [](Driver& d, QStringList& log) {
             TaskHandle handle = d.scheduler().after(5ms, [&] { log << u"ran"_s; });
             EXPECT_TRUE(handle.isPending());
             d.pass(30ms);
             EXPECT_FALSE(handle.isPending());
             return QStringList{u"ran"_s};
         }},
        {"posts from another thread run on the scheduler's thread",
         [](Driver& d, QStringList& log) {
             QThread* mainThread = QThread::currentThread();
             // The worker only posts. The action must run on this thread during pass, which the
             // log records as main.
             std::unique_ptr<QThread> worker(QThread::create([&] {
                 d.scheduler().post([&, mainThread] {
                     log << (QThread::currentThread() == mainThread ? u"main"_s : u"worker"_s);
                 });
             }));
             worker->start();
             worker->wait();
             d.pass(0ms);
             return QStringList{u"main"_s};
         }},
    };
    return cases;
}

class SchedulerContract : public ::testing::TestWithParam<Make> {};

TEST_P(SchedulerContract, HoldsForEveryCase)
{
    for (const ContractCase& c : contractCases()) {
        SCOPED_TRACE(c.name);
        // Each case gets a new driver, so work left over by one case cannot run in the next.
        auto driver = GetParam()();
        QStringList log;
        const QStringList expected = c.run(*driver, log);
        EXPECT_EQ(log, expected);
    }
}

// Both actions are still queued when the driver and its scheduler go out of scope. The
// processEvents call afterwards gives Qt every chance to deliver them, and none may run.
TEST_P(SchedulerContract, DestroyedSchedulerRunsNothing)
{
    bool ran = false;
    {
        auto driver = GetParam()();
        driver->scheduler().post([&] { ran = true; });
        driver->scheduler().after(1ms, [&] { ran = true; });
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
}

// The name generator labels parameter 0 Manual and parameter 1 Qt, in the order of the two
// factories.
INSTANTIATE_TEST_SUITE_P(Scheduler, SchedulerContract,
                         ::testing::Values<Make>([] { return std::unique_ptr<Driver>(new ManualDriver); },
                                                 [] { return std::unique_ptr<Driver>(new QtDriver); }),
                         [](const auto& info) { return info.index == 0 ? "Manual" : "Qt"; });

TEST(ManualScheduler, StepsVirtualTimeExactly)
{
    ManualScheduler s;
    const auto start = s.now();
    const QDateTime wallStart = s.wallNow();
    std::vector<Duration> firedAt;
    // The nested 280 ms delay starts when the outer action runs at 550 ms, so it fires at 550 +
    // 280 = 830 ms.
    s.after(550ms, [&] {
        firedAt.push_back(s.now() - start);
        s.after(280ms, [&] { firedAt.push_back(s.now() - start); });
    });
    EXPECT_EQ(s.pendingCount(), 1);
    EXPECT_EQ(s.nextDelay(), Duration(550ms));
    // 549 ms leaves the action 1 ms short. The next 1 ms reaches the deadline exactly, so it fires
    // at 550 ms and no later.
    s.advance(549ms);
    EXPECT_TRUE(firedAt.empty());
    s.advance(1ms);
    ASSERT_EQ(firedAt.size(), 1u);
    EXPECT_EQ(firedAt[0], Duration(550ms));
    s.advance(280ms);
    ASSERT_EQ(firedAt.size(), 2u);
    EXPECT_EQ(firedAt[1], Duration(830ms));
    // wallNow moves with the virtual clock: 830 ms of advances give 830 ms of wall time.
    EXPECT_EQ(wallStart.msecsTo(s.wallNow()), 830);
    EXPECT_EQ(s.pendingCount(), 0);
}

TEST(ManualScheduler, RunUntilIdleRunsOnlyWhatIsDue)
{
    ManualScheduler s;
    int ran = 0;
    s.post([&] {
        ++ran;
        s.post([&] { ++ran; });
    });
    s.after(1ms, [&] { ++ran; });
    // runUntilIdle runs the post and the post that one adds, a count of 2, without moving time, so
    // the 1 ms delay stays pending.
    EXPECT_EQ(s.runUntilIdle(), 2);
    EXPECT_EQ(ran, 2);
    EXPECT_EQ(s.pendingCount(), 1);
}

TEST(ManualScheduler, WaitsForWorkPostedFromAnotherThread)
{
    ManualScheduler s;
    bool ran = false;
    std::unique_ptr<QThread> worker(QThread::create([&] { s.post([&] { ran = true; }); }));
    worker->start();
    // Blocks for up to 5 s until the worker's post arrives. The action itself runs only later, in
    // runUntilIdle on this thread.
    EXPECT_TRUE(s.waitForWork(5s));
    worker->wait();
    s.runUntilIdle();
    EXPECT_TRUE(ran);
}

}  // namespace
