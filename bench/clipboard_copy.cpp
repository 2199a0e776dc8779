// Copying one full-screen capture: the rich item made on the worker against a single decode of its PNG, and
// what is left for the main thread when the item is ready.
#include "BenchSupport.h"
#include "Models/CaptureResult.h"
#include "Platform/Linux/QtClipboardPasteboard.h"
#include "Services/CaptureClipboardItems.h"
#include "Services/CaptureClipboardService.h"
#include "Services/ImageDecodingLimit.h"
#include "Support/QtScheduler.h"
#include "Support/ScreenshotImage.h"

#include <QElapsedTimer>
#include <QGuiApplication>

#include <benchmark/benchmark.h>

using namespace corvalume;
using namespace Qt::StringLiterals;

namespace {

// A 2880 × 1800 screenshot: a window's gradient background under lines of text.
const CaptureResult& largeCapture()
{
    static const CaptureResult capture = [] {
        CaptureResult result;
        result.appName = u"Editor"_s;
        result.windowTitle = u"Draft"_s;
        result.accessibilityText = u"Some window text"_s;
        result.pngData = bench::screenshotPng();
        return result;
    }();
    return capture;
}

// The worker's whole work for one capture against one decode of its PNG, alternating in every round so
// load swings touch both alike. The time reported is the item's; the ratio is printed as a counter.
void BM_RichItemAgainstOneDecode(benchmark::State& state)
{
    const CaptureResult& capture = largeCapture();
    double decodeSeconds = 0;
    double itemSeconds = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        timer.start();
        benchmark::DoNotOptimize(ScreenshotImage::decode(*capture.pngData));
        const double decode = double(timer.nsecsElapsed()) / 1e9;
        timer.start();
        const std::optional<PreparedScreenshot> screenshot = ScreenshotImage::prepare(*capture.pngData);
        benchmark::DoNotOptimize(CaptureClipboardService::makeItem(capture, screenshot));
        const double item = double(timer.nsecsElapsed()) / 1e9;
        decodeSeconds += decode;
        itemSeconds += item;
        state.SetIterationTime(item);
    }
    state.counters["decode_ms"] = decodeSeconds * 1e3 / double(state.iterations());
    state.counters["item_per_decode"] = itemSeconds / decodeSeconds;
}
BENCHMARK(BM_RichItemAgainstOneDecode)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

// What a copy of that capture costs the main thread once its item is ready: looking the item up and
// writing it to the clipboard.
void BM_CopyWhenTheItemIsReady(benchmark::State& state)
{
    const CaptureResult& capture = largeCapture();
    QtScheduler scheduler;
    CaptureClipboardItems items(scheduler);
    items.prepare(capture);
    while (!items.find(capture.id))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QtClipboardPasteboard clipboard;
    for (auto _ : state) {
        const auto prepared = items.find(capture.id);
        clipboard.clearContents();
        benchmark::DoNotOptimize(clipboard.write(prepared->item));
    }
}
BENCHMARK(BM_CopyWhenTheItemIsReady)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    installImageDecodingLimit();
    QGuiApplication app(argc, argv);  // fonts for the drawn screenshot, and the clipboard
    return bench::runBenchmarks(argc, argv);
}
