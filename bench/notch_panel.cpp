// The notch panel's cost:
//   - one frame step (springs, window geometry and mask, presentation, layout and paint) while the panel
//     springs open to its largest page and shut again, as a fraction of a 60 Hz frame interval;
//   - event-loop wake-ups per second of a collapsed, idle panel against an empty Qt window, in the same run.
// Best on a desktop:  scripts/desktop-session build/bench/bench_notch_panel   (offscreen without DISPLAY)
#include "BenchSupport.h"
#include "Fakes/FakeMotionPreference.h"
#include "Fakes/FakeStoreServices.h"
#include "Fakes/ManualFrameClock.h"
#include "Fakes/ManualFrameTicker.h"
#include "Stores/CaptureStore.h"
#include "Support/FrameClock.h"
#include "Support/FrameTicker.h"
#include "Support/QtScheduler.h"
#include "Windows/NotchPanel.h"
#include "Windows/NotchPanelController.h"
#include "Windows/QtNotchScreenSource.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMimeData>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>

using namespace corvalume;
using namespace Qt::StringLiterals;

namespace {

constexpr double frameInterval60Hz = 1.0 / 60;

// Reads only the CPU time this thread has used, not wall time, so waits and preemption by other
// processes are left out; whole seconds and nanoseconds are combined into one double of seconds.
double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Manual clock and tickers mean a frame happens only when the loop calls ticker.frame(). Each
// iteration opens the detail page and collapses it again. Only the frame() calls are timed, so the
// setup and the scheduler runs stay outside the measurement.
void BM_PanelFrameStep(benchmark::State& state)
{
    FakeStoreServices<> parts;
    ManualScheduler& scheduler = parts.scheduler;
    auto store = std::make_unique<CaptureStore>(parts.services());
    ManualFrameClock clock;
    ManualFrameTicker ticker;
    ManualFrameTicker viewTicker;
    FakeMotionPreference motion;
    QtNotchScreenSource screens;
    NotchPanelController controller(*store, NotchPanelEnvironment{.scheduler = scheduler,
                                                                  .clock = clock,
                                                                  .ticker = ticker,
                                                                  .viewTicker = viewTicker,
                                                                  .motion = motion,
                                                                  .screens = screens});
    controller.show();
    // Lets the queued events from show() run before the shelf is filled.
    QCoreApplication::processEvents();
    // A shot on the shelf, so the detail page (the largest) can open.
    auto drop = std::make_unique<QMimeData>();
    drop->setText(u"words"_s);
    store->receiveDrop(*drop);
    CaptureResult shot;
    shot.windowTitle = u"Bench"_s;
    parts.importer.complete(shot);
    scheduler.runUntilIdle();
    // front() assumes the completed import left at least one capture in the store.
    const QUuid id = store->captures().front().id;
    store->collapse();
    scheduler.runUntilIdle();
    // The collapse and its frames run before timing begins, so the first iteration starts from a
    // shut panel.
    ticker.runFrames(clock);

    qint64 frames = 0;
    qint64 nanoseconds = 0;
    double cpuSeconds = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        for (const bool expand : {true, false}) {
            if (expand) {
                store->showCaptureDetail(id);
            } else {
                store->collapse();
            }
            // Scheduled work from the open or collapse runs here, outside the timed section.
            scheduler.runUntilIdle();
            // Steps go on while the ticker runs, so the number of frames per open or shut is
            // whatever the springs need. The clock moves one 60 Hz interval before each step.
            while (ticker.isRunning()) {
                clock.advance(frameInterval60Hz);
                const double cpuBefore = threadCpuSeconds();
                timer.start();
                ticker.frame();
                nanoseconds += timer.nsecsElapsed();
                cpuSeconds += threadCpuSeconds() - cpuBefore;
                ++frames;
            }
        }
    }
    // Seconds per frame, or 0 when no frame ran. For example, 1,200 frames taking 2.4e9 ns in
    // total give 0.002 s: frame_ms is 2 and of_60Hz_frame is 0.12.
    const double perFrame = frames ? double(nanoseconds) / double(frames) / 1e9 : 0;
    state.counters["frames"] = double(frames);
    state.counters["frame_ms"] = perFrame * 1e3;
    state.counters["of_60Hz_frame"] = perFrame / frameInterval60Hz;
    // The same on this thread's own clock: a busy machine stretches the wall time, not this.
    const double cpuPerFrame = frames ? cpuSeconds / double(frames) : 0;
    state.counters["frame_cpu_ms"] = cpuPerFrame * 1e3;
    state.counters["cpu_of_60Hz_frame"] = cpuPerFrame / frameInterval60Hz;
}
// A fixed count of 20 open-and-shut cycles, so the frame counter stays comparable between runs.
BENCHMARK(BM_PanelFrameStep)->Unit(benchmark::kMillisecond)->Iterations(20);

// Wake-ups of the event loop per second while `subject` sits idle for `seconds`.
double wakeUpsPerSecond(double seconds)
{
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    int wakeUps = 0;
    // The lambda holds wakeUps by reference, so it is disconnected before this function returns.
    const auto connection = QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [&] { ++wakeUps; });
    QEventLoop loop;
    // The wait is truncated to whole milliseconds. The wake that delivers this quit timer is the
    // one subtracted at the end: 21 wakes in 2 seconds give 10 per second.
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(connection);
    return (wakeUps - 1) / seconds;  // less the end of the wait itself
}

// The empty window and the panel each live in their own scope, so one is destroyed before the
// other is measured. Both rates are taken within the same run.
void BM_IdleWakeUps(benchmark::State& state)
{
    double panelRate = 0;
    double emptyRate = 0;
    for (auto _ : state) {
        {
            QWidget empty;
            empty.resize(226, 32);
            empty.show();
            QCoreApplication::processEvents();
            emptyRate = wakeUpsPerSecond(2);
        }
        {
            // Real Qt scheduler and tickers here, unlike the frame-step benchmark, so the panel's
            // own timers can wake the loop.
            FakeStoreServices<QtScheduler> parts;
            QtScheduler& scheduler = parts.scheduler;
            auto store = std::make_unique<CaptureStore>(parts.services());
            SchedulerFrameClock clock(scheduler);
            QtFrameTicker ticker;
            QtFrameTicker viewTicker;
            FakeMotionPreference motion;
            QtNotchScreenSource screens;
            // The store is started before the panel exists and stopped after the measurement,
            // while the controller is still alive.
            store->start();
            NotchPanelController controller(*store, NotchPanelEnvironment{.scheduler = scheduler,
                                                                          .clock = clock,
                                                                          .ticker = ticker,
                                                                          .viewTicker = viewTicker,
                                                                          .motion = motion,
                                                                          .screens = screens});
            controller.show();
            QCoreApplication::processEvents();
            panelRate = wakeUpsPerSecond(2);
            store->stop();
        }
    }
    state.counters["panel_wakeups_per_s"] = panelRate;
    state.counters["empty_window_wakeups_per_s"] = emptyRate;
}
// One iteration, since each rate already waits two seconds.
BENCHMARK(BM_IdleWakeUps)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    // Only a missing DISPLAY selects offscreen; with DISPLAY set, Qt keeps its default platform.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
