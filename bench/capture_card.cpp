// The capture card's costs: one flight frame (the transition view's paint plus the window's move) as a
// share of a 60 Hz frame, and the time from present() to the card's first painted frame for a
// 2880 × 1800 screenshot, which is decoded at the card's size.
#include "Windows/CaptureCardController.h"
#include "Windows/CaptureCardWindow.h"

#include "BenchSupport.h"
#include "Fakes/FakeStoreServices.h"
#include "Fakes/ManualFrameClock.h"
#include "Fakes/ManualFrameTicker.h"
#include "Presentation/CaptureCardMotion.h"
#include "Stores/CaptureStore.h"
#include "Views/CaptureCardTransitionView.h"
#include "Views/Fonts.h"
#include "Windows/CaptureCardPanel.h"

#include <QApplication>

#include <benchmark/benchmark.h>

using namespace corvalume;

namespace {

// A store over the test fakes: the card only reads it.
struct StoreHarness : FakeStoreServices<> {
    CaptureStore store{services()};
};

CaptureResult bigCapture()
{
    static const QByteArray png = bench::screenshotPng(
        {.topLeft = {30, 60, 90},
         .bottomRight = {200, 180, 120},
         .ink = Qt::white,
         .margin = 20,
         .lineSpacing = 24,
         .line = QStringLiteral("A line of window text that makes the PNG less trivial %1")});
    CaptureResult capture;
    capture.appName = QStringLiteral("Editor");
    capture.windowTitle = QStringLiteral("A document");
    capture.sourceWindowFrame = QRectF(100, 100, 1440, 900);
    capture.pngData = png;
    return capture;
}

// One frame of a flight: the sample, the window's move, and the transition view's paint.
void BM_FlightFrame(benchmark::State& state)
{
    StoreHarness harness;
    CaptureCardWindow window(harness.store);
    const CaptureResult capture = bigCapture();
    window.setLiveContent(capture, {}, {});
    window.setTransitionScreenshot(capture.id, capture.pngData);
    window.snapshotLiveContent({268, 218});
    window.setTransitionStyle(CaptureCardTransition::Style::landing);
    window.showTransition();
    window.setFrame({586, 291, 268, 218});
    window.orderFront();
    QCoreApplication::processEvents();

    double progress = 0;
    for (auto _ : state) {
        progress = progress >= 1 ? 0 : progress + bench::frameSeconds / CaptureCardMotion::flightDuration;
        const CaptureCardMotion::Sample sample
            = CaptureCardMotion::flight({586, 291, 268, 218}, {700, 850, 60, 40}, progress);
        window.setFrame(sample.frame);
        window.setAlpha(sample.alpha);
        window.setTransitionProgress(sample.visualProgress);
        window.setTransitionFlash(sample.flash);
        window.panel().repaint();
    }
    bench::reportShareOfFrame(state);
}
BENCHMARK(BM_FlightFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

// From present() of a new capture to its first painted frame.
void BM_PresentToFirstFrame(benchmark::State& state)
{
    StoreHarness harness;
    CaptureCardEnvironment environment = CaptureCardEnvironment::standard(harness.store);
    auto* window = static_cast<CaptureCardWindow*>(environment.surface.get());
    environment.clock = std::make_unique<ManualFrameClock>();
    environment.ticker = std::make_unique<ManualFrameTicker>();
    CaptureCardController controller(harness.store, true, [] { return false; }, std::move(environment));
    for (auto _ : state) {
        state.PauseTiming();
        controller.dismiss();
        const CaptureResult capture = bigCapture();  // a new id each time: nothing is cached
        state.ResumeTiming();
        controller.present(capture);
        window->panel().repaint();
    }
}
BENCHMARK(BM_PresentToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Fonts::registerApplicationFonts();
    return bench::runBenchmarks(argc, argv);
}
