// The shot shelf's costs: resident memory with 8 shots of 2880 × 1800 (against the sum of their PNG bytes
// plus their decoded pictures), and one repaint of the shelf page as a share of a 60 Hz frame.
#include "BenchSupport.h"
#include "Fakes/FakeMotionPreference.h"
#include "Fakes/FakeStoreServices.h"
#include "Fakes/ManualFrameClock.h"
#include "Fakes/ManualFrameTicker.h"
#include "Fakes/NotchViewPartsOnFakes.h"
#include "Presentation/ShelfThumbnailImages.h"
#include "Stores/CaptureStore.h"
#include "Views/Fonts.h"
#include "Views/ShotShelfView.h"

#include <QApplication>
#include <QFile>
#include <QMimeData>

#include <benchmark/benchmark.h>

#include <unistd.h>

using namespace corvalume;

namespace {

struct StoreHarness : FakeStoreServices<> {
    ManualFrameClock clock;
    FakeMotionPreference motion;
    CaptureStore store{services()};
    NotchViewPartsOnFakes viewParts{scheduler, clock, motion, fileRevealer};

    NotchViewEnvironment environment() { return viewParts.environment(); }

    void putOnShelf(const CaptureResult& capture) { FakeStoreServices::putOnShelf(store, capture); }
};

// A 2880 × 1800 screenshot told apart from the others by its colours and text.
QByteArray screenshotPng(int seed)
{
    return bench::screenshotPng({.topLeft = {30 + seed * 20, 60, 90},
                                 .bottomRight = {200, 180, 120 - seed * 10},
                                 .ink = Qt::white,
                                 .margin = 20,
                                 .lineSpacing = 24,
                                 .line = QStringLiteral("Shot %1, a line of window text %2").arg(seed)});
}

double residentMiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

void waitForPictures(StoreHarness& harness, ShotShelfView& shelf)
{
    for (const CaptureResult& capture : harness.store.captures()) {
        while (shelf.images().isDecoding(capture.id)) {
            harness.scheduler.waitForWork(std::chrono::milliseconds(200));
            harness.scheduler.runUntilIdle();
        }
    }
}

// Memory: what 8 big shots cost once they are on the shelf with their pictures decoded.
void BM_ShelfMemory(benchmark::State& state)
{
    std::vector<QByteArray> pngs;
    for (int i = 0; i < 8; ++i)
        pngs.push_back(screenshotPng(i));
    double pngMiB = 0;
    for (const QByteArray& png : pngs)
        pngMiB += double(png.size()) / (1024.0 * 1024.0);
    for (auto _ : state) {
        const double before = residentMiB();
        StoreHarness harness;
        for (int i = 0; i < 8; ++i) {
            CaptureResult capture;
            capture.appName = QStringLiteral("App %1").arg(i);
            capture.pngData = pngs[i];
            harness.putOnShelf(capture);
        }
        harness.store.showShelf();
        ShotShelfView shelf(harness.store, harness.environment());
        shelf.resize(412, ShotShelfView::height);
        waitForPictures(harness, shelf);
        QImage target(412 * 2, ShotShelfView::height * 2, QImage::Format_ARGB32_Premultiplied);
        target.setDevicePixelRatio(2);
        shelf.render(&target);
        double pictureMiB = 0;
        for (const CaptureResult& capture : harness.store.captures()) {
            if (const auto images = shelf.images().images(capture.id))
                pictureMiB += double(images->thumbnail.sizeInBytes() + images->preview.sizeInBytes()) / (1024.0 * 1024.0);
        }
        const double grown = residentMiB() - before;
        state.counters["resident_growth_MiB"] = grown;
        state.counters["png_MiB"] = pngMiB;
        state.counters["pictures_MiB"] = pictureMiB;
        state.counters["growth_over_png_plus_pictures"] = grown / (pngMiB + pictureMiB);
    }
}
BENCHMARK(BM_ShelfMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// One repaint of the shelf with 8 shots, as a share of a 60 Hz frame: the shelf at rest, and during a hover
// fade.
void BM_ShelfRepaint(benchmark::State& state)
{
    StoreHarness harness;
    for (int i = 0; i < 8; ++i) {
        CaptureResult capture;
        capture.appName = QStringLiteral("Application %1").arg(i);
        capture.pngData = screenshotPng(i);
        harness.putOnShelf(capture);
    }
    harness.store.showShelf();
    harness.store.handleShelfClick(harness.store.captures()[1].id, true, false);
    ShotShelfView shelf(harness.store, harness.environment());
    shelf.resize(412, ShotShelfView::height);
    waitForPictures(harness, shelf);
    QImage target(412 * 2, ShotShelfView::height * 2, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(2);
    // With 1, every repaint is a frame of a hover fade on one thumbnail (turning every 8 frames), so that
    // thumbnail's look changes on every frame while the rest of the shelf stays as it was.
    const bool fading = state.range(0) != 0;
    const QUuid faded = harness.store.captures()[2].id;
    int frame = 0;
    for (auto _ : state) {
        if (fading) {
            harness.clock.advance(bench::frameSeconds);
            shelf.hoverChanged(faded, frame++ / 8 % 2 == 0);
        }
        target.fill(Qt::black);
        shelf.render(&target);
    }
    bench::reportShareOfFrame(state);
}
BENCHMARK(BM_ShelfRepaint)->ArgName("hover_fade")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Fonts::registerApplicationFonts();
    return bench::runBenchmarks(argc, argv);
}
