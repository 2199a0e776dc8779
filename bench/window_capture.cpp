// Window capture and text recognition on a real window of the throw-away desktop, each beside the
// command a Linux user would reach for:
//   - our screenshot plus PNG encoding against `import -window <id> png:-` (ImageMagick), the two
//     alternating round by round in one run so that load swings cancel; beside them the bare reads of
//     the same window: one xcb_get_image through the socket and one MIT-SHM read into a segment that
//     is already attached, and our grab with and without shared memory;
//   - our recognition (engine kept loaded) against the `tesseract` command, on a rendered page of text
//     and on the screenshot of a dense window;
//   - the time from a capture request to its early screenshot-only result;
//   - the memory the shared segment kept between grabs holds;
//   - last, ours against `import -window` again with the window at 2880 x 1800, the size of a maximised
//     window on a HiDPI laptop, with the PNG encode on every core and with the global pool held to one
//     thread (one stream). That needs a screen larger than the window:
//       CORVALUME_SCREEN=3000x2000x24 scripts/desktop-session taskset -c 0-7 build/bench/bench_window_capture
// Needs a desktop:  scripts/desktop-session build/bench/bench_window_capture
#include "BenchSupport.h"
#include "Services/ImageDecodingLimit.h"
#include "Platform/Linux/ProcfsProcessTable.h"
#include "Platform/Linux/XcbApplicationIcons.h"
#include "Platform/Linux/Recognition/TesseractTextRecognizer.h"
#include "Platform/Linux/XcbConnection.h"
#include "Platform/Linux/XcbWindowGrabber.h"
#include "Platform/Linux/XcbWindowList.h"
#include "Services/AccessibilityReading.h"
#include "Services/CaptureService.h"
#include "Services/OCRService.h"
#include "Services/PermissionServing.h"
#include "Support/QtScheduler.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

#include <malloc.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

using namespace corvalume;
using namespace Qt::StringLiterals;

namespace {

struct Setup {
    qint32 pid = 0;
    quint32 window = 0;
    QString pagePath;
    QString densePath;
    QImage page;
    QImage dense;
};
Setup* setup = nullptr;

// The capture in this benchmark reads no accessibility tree: it measures the window and its pixels.
class NoAccessibility final : public AccessibilityReading {
public:
    std::optional<AccessibilityWindowSnapshot> snapshotFocusedWindow(qint32,
                                                                     const std::optional<WindowListEntry>&) override
    {
        return std::nullopt;
    }
    void read(const AccessibilityWindowSnapshot&, std::function<void(AccessibilityReadResult)>) override {}
};

class Granted final : public PermissionServing {
public:
    PermissionStatus status() override { return {true, true}; }
    Result<void> requestAccessibility() override { return {}; }
    Result<void> requestScreenRecording() override { return {}; }
    Result<void> openAccessibilitySettings() override { return {}; }
    Result<void> openScreenRecordingSettings() override { return {}; }
};

class NoRecognition final : public TextRecognizing {
public:
    void recognizeText(QImage, std::function<void(Result<QString>)>) override {}
};

bool runCommand(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000))
        return false;
    process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QImage renderPage()
{
    static const QStringList words = {u"capture"_s, u"window"_s, u"the"_s, u"text"_s, u"of"_s, u"shelf"_s,
                                      u"invoice"_s, u"total"_s, u"recognition"_s, u"context"_s, u"paste"_s,
                                      u"accessibility"_s, u"screenshot"_s, u"and"_s, u"notes"_s, u"$1,249.50"_s};
    return bench::textPage(words);
}

void BM_CaptureAndEncode(benchmark::State& state)
{
    XcbWindowGrabber grabber;
    for (auto _ : state) {
        auto shot = grabber.grab(setup->window, setup->pid);
        if (!shot) {
            state.SkipWithError(shot.error().toUtf8().constData());
            return;
        }
        benchmark::DoNotOptimize(CaptureService::pngData(shot->image));
    }
}
BENCHMARK(BM_CaptureAndEncode)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GrabOnly(benchmark::State& state)
{
    XcbWindowGrabber grabber;
    for (auto _ : state)
        benchmark::DoNotOptimize(grabber.grab(setup->window, setup->pid));
}
BENCHMARK(BM_GrabOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GrabOnlyThroughTheSocket(benchmark::State& state)
{
    XcbWindowGrabber grabber(XcbWindowGrabber::Composite::whenAvailable, {}, XcbWindowGrabber::SharedMemory::never);
    for (auto _ : state)
        benchmark::DoNotOptimize(grabber.grab(setup->window, setup->pid));
}
BENCHMARK(BM_GrabOnlyThroughTheSocket)->Unit(benchmark::kMillisecond)->UseRealTime();

// The window's size, for the bare reads.
QSize windowSize(XcbConnection& x)
{
    XcbReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(x.get(), xcb_get_geometry(x.get(), setup->window), nullptr));
    return geometry ? QSize(geometry->width, geometry->height) : QSize();
}

void BM_BareGetImage(benchmark::State& state)
{
    XcbConnection x;
    const QSize size = windowSize(x);
    for (auto _ : state) {
        XcbReply<xcb_get_image_reply_t> reply(xcb_get_image_reply(
            x.get(),
            xcb_get_image(x.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, setup->window, 0, 0, size.width(), size.height(), ~0u),
            nullptr));
        if (!reply) {
            state.SkipWithError("no image");
            return;
        }
    }
}
BENCHMARK(BM_BareGetImage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareSharedMemoryRead(benchmark::State& state)
{
    XcbConnection x;
    const QSize size = windowSize(x);
    const int id = shmget(IPC_PRIVATE, size_t(size.width()) * size.height() * 4, IPC_CREAT | 0600);
    void* memory = id >= 0 ? shmat(id, nullptr, SHM_RDONLY) : reinterpret_cast<void*>(-1);
    const xcb_shm_seg_t segment = xcb_generate_id(x.get());
    xcb_generic_error_t* error = memory == reinterpret_cast<void*>(-1)
        ? nullptr
        : xcb_request_check(x.get(), xcb_shm_attach_checked(x.get(), segment, id, 0));
    if (id >= 0)
        shmctl(id, IPC_RMID, nullptr);
    if (memory == reinterpret_cast<void*>(-1) || error) {
        std::free(error);
        state.SkipWithError("no shared memory");
    } else {
        for (auto _ : state) {
            XcbReply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
                x.get(),
                xcb_shm_get_image(x.get(), setup->window, 0, 0, size.width(), size.height(), ~0u,
                                  XCB_IMAGE_FORMAT_Z_PIXMAP, segment, 0),
                nullptr));
            if (!reply) {
                state.SkipWithError("no image");
                break;
            }
        }
        xcb_shm_detach(x.get(), segment);
        x.flush();
    }
    if (memory != reinterpret_cast<void*>(-1))
        shmdt(memory);
}
BENCHMARK(BM_BareSharedMemoryRead)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_EncodeOnly(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(CaptureService::pngData(setup->dense));
}
BENCHMARK(BM_EncodeOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// Ours (grab + PNG, on a worker thread) and `import -window` in alternating rounds, which come first
// swapping each round; ours runs several times a round to weigh about as much as one `import`. Each round
// gives a ratio; the median ratio is printed with the median times.
struct Alternation {
    double ours = 0, theirs = 0, ratio = 0;  // milliseconds, and theirs / ours
};
std::optional<Alternation> alternateWithImport(int rounds, int oursPerRound)
{
    XcbWindowGrabber grabber;
    const QStringList arguments = {u"-window"_s, QString::number(setup->window), u"png:-"_s};
    std::vector<double> ours, theirs, ratios;
    for (int round = 0; round < rounds; ++round) {
        double oursMs = 0, theirsMs = 0;
        for (const bool oursFirst : {round % 2 == 0, round % 2 != 0}) {
            QElapsedTimer timer;
            timer.start();
            if (oursFirst) {
                // On a worker thread, as the capture service grabs and encodes.
                const bool captured = bench::onWorker([&] {
                    for (int i = 0; i < oursPerRound; ++i) {
                        auto shot = grabber.grab(setup->window, setup->pid);
                        if (!shot || !CaptureService::pngData(shot->image))
                            return false;
                    }
                    return true;
                });
                if (!captured)
                    return std::nullopt;
                oursMs = timer.nsecsElapsed() / 1e6 / oursPerRound;
            } else {
                if (!runCommand(u"import"_s, arguments))
                    return std::nullopt;
                theirsMs = timer.nsecsElapsed() / 1e6;
            }
        }
        ours.push_back(oursMs);
        theirs.push_back(theirsMs);
        ratios.push_back(theirsMs / oursMs);
    }
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    return Alternation{median(ours), median(theirs), median(ratios)};
}

void recognize(benchmark::State& state, const QImage& image)
{
    TesseractTextRecognizer recognizer;
    if (!recognizer.recognize(image))  // loads the engines: they stay loaded
        state.SkipWithError("no recognition data");
    for (auto _ : state)
        benchmark::DoNotOptimize(recognizer.recognize(image));
}
void tesseractCommand(benchmark::State& state, const QString& path)
{
    const QStringList arguments = {path, u"-"_s, u"-l"_s, u"eng"_s, u"--oem"_s, u"1"_s, u"--dpi"_s, u"96"_s};
    for (auto _ : state) {
        if (!runCommand(u"tesseract"_s, arguments)) {
            state.SkipWithError("tesseract failed");
            return;
        }
    }
}
void BM_RecognizeTextPage(benchmark::State& state) { recognize(state, setup->page); }
void BM_TesseractCommandTextPage(benchmark::State& state) { tesseractCommand(state, setup->pagePath); }
void BM_RecognizeDenseWindow(benchmark::State& state) { recognize(state, setup->dense); }
void BM_TesseractCommandDenseWindow(benchmark::State& state) { tesseractCommand(state, setup->densePath); }
BENCHMARK(BM_RecognizeTextPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
BENCHMARK(BM_TesseractCommandTextPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
BENCHMARK(BM_RecognizeDenseWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
BENCHMARK(BM_TesseractCommandDenseWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);

void BM_CaptureToEarlyResult(benchmark::State& state)
{
    QtScheduler scheduler;
    ProcfsProcessTable processes;
    Granted permissions;
    XcbWindowList list;
    XcbWindowGrabber grabber;
    NoAccessibility reader;
    NoRecognition recognition;
    XcbApplicationIcons icons;
    CaptureService service(scheduler, processes, permissions, list, grabber, reader, recognition, icons);
    const CaptureTarget target{setup->pid, u"Widget Factory"_s, u"gtk3-widget-factory"_s};
    for (auto _ : state) {
        QEventLoop loop;
        bool early = false;
        service.capture(
            target,
            [&](const CaptureResult&) {
                early = true;
                loop.quit();
            },
            [&](Result<CaptureResult, CaptureServiceError>) { loop.quit(); });
        loop.exec();
        if (!early) {
            state.SkipWithError("no early result");
            return;
        }
        state.PauseTiming();
        QEventLoop settle;  // let the rest of the capture finish outside the measurement
        scheduler.post([&] { settle.quit(); });
        settle.exec();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CaptureToEarlyResult)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps each benchmark's time per iteration so that the ratios can be printed at the end.
class RatioReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (!run.error_occurred && run.iterations > 0)
                milliseconds[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void printRatio(const char* what, const char* ours, const char* theirs, const char* aim)
    {
        const auto a = milliseconds.find(ours), b = milliseconds.find(theirs);
        if (a == milliseconds.end() || b == milliseconds.end() || a->second <= 0) {
            std::printf("%-44s n/a\n", what);
            return;
        }
        std::printf("%-44s %6.2fx  (%.1f ms vs %.1f ms; aim %s)\n", what, b->second / a->second, a->second,
                    b->second, aim);
    }
    std::map<std::string, double> milliseconds;
};

// Shared memory this process has touched (RssShmem), in MiB.
double sharedResidentMiB()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("RssShmem:"))
            return line.mid(9).trimmed().split(' ').front().toDouble() / 1024.0;
    }
    return 0;
}

template <class Predicate>
bool waitFor(Predicate predicate, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!predicate()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
    return true;
}

// The window resized to `size` through the window manager, and given time to draw at that size; whether it
// took that size.
bool resizeWindow(QSize size)
{
    XcbConnection x;
    const quint32 values[] = {quint32(size.width()), quint32(size.height())};
    xcb_configure_window(x.get(), setup->window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
    x.flush();
    XcbWindowGrabber grabber;
    const bool resized = waitFor(
        [&] {
            const auto shot = grabber.grab(setup->window, setup->pid);
            return shot && shot->image.size() == size;
        },
        10000);
    waitFor([] { return false; }, 1500);
    return resized;
}

void printMaximisedWindowAgainstImport()
{
    const QSize maximised(2880, 1800);
    if (!resizeWindow(maximised)) {
        std::printf("%-44s n/a (the window did not take 2880x1800: CORVALUME_SCREEN=3000x2000x24)\n",
                    "2880x1800 window, screenshot + PNG");
        return;
    }
    const int cores = QThread::idealThreadCount();
    for (const int poolThreads : {cores, 1}) {
        QThreadPool::globalInstance()->setMaxThreadCount(poolThreads);
        const QString threads = poolThreads == 1 ? u"1 thread"_s : u"%1 cores"_s.arg(cores);
        const QString what = u"2880x1800 window, %1: import / ours"_s.arg(threads);
        if (const auto alternation = alternateWithImport(12, 4))
            std::printf("%-44s %6.2fx  (%.1f ms vs %.1f ms, medians of 12 alternating rounds; aim >= 30 on 8 cores)\n",
                        qPrintable(what), alternation->ratio, alternation->ours, alternation->theirs);
        else
            std::printf("%-44s n/a (a grab or import failed)\n", qPrintable(what));
        // Where our time goes: the grab, and the encode of what it grabbed.
        const auto [grabMs, encodeMs] = bench::onWorker([] {
            XcbWindowGrabber grabber;
            std::vector<double> grabs, encodes;
            for (int i = 0; i < 12; ++i) {
                QElapsedTimer timer;
                timer.start();
                const auto shot = grabber.grab(setup->window, setup->pid);
                grabs.push_back(timer.nsecsElapsed() / 1e6);
                timer.restart();
                if (shot)
                    benchmark::DoNotOptimize(CaptureService::pngData(shot->image));
                encodes.push_back(timer.nsecsElapsed() / 1e6);
            }
            return std::pair(bench::median(grabs), bench::median(encodes));
        });
        std::printf("%-44s %.1f ms grab, %.1f ms PNG (medians of 12)\n",
                    qPrintable(u"2880x1800 window, %1"_s.arg(threads)), grabMs, encodeMs);
    }
    QThreadPool::globalInstance()->setMaxThreadCount(cores);
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "bench_window_capture needs a desktop: scripts/desktop-session %s\n", argv[0]);
        return 1;
    }
    // The application's allocator setting: every buffer of a screenshot's size is a fresh mapping.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    qputenv("QT_QPA_PLATFORM", "xcb");
    corvalume::installImageDecodingLimit();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    QProcess factory;
    factory.setStandardOutputFile(QProcess::nullDevice());
    factory.setStandardErrorFile(QProcess::nullDevice());
    factory.start(u"gtk3-widget-factory"_s, {});
    if (!factory.waitForStarted(10000)) {
        std::fprintf(stderr, "gtk3-widget-factory (gtk-3-examples) did not start\n");
        return 1;
    }
    Setup state;
    setup = &state;
    state.pid = static_cast<qint32>(factory.processId());
    XcbWindowList list;
    XcbWindowGrabber grabber;
    const bool ready = waitFor(
        [&] {
            const auto windows = list.windows(state.pid);
            if (windows.empty())
                return false;
            state.window = windows.front().id;
            const auto shot = grabber.grab(state.window, state.pid);
            if (!shot || shot->image.width() < 200)
                return false;
            state.dense = shot->image;
            return true;
        },
        15000);
    // Give the window time to finish its first layout and paint before it is measured.
    waitFor([] { return false; }, 1500);
    if (const auto shot = grabber.grab(state.window, state.pid))
        state.dense = shot->image;
    QTemporaryDir folder;
    state.page = renderPage();
    state.pagePath = folder.filePath(u"page.png"_s);
    state.densePath = folder.filePath(u"window.png"_s);
    if (!ready || !state.page.save(state.pagePath) || !state.dense.save(state.densePath)) {
        std::fprintf(stderr, "no window to measure\n");
        factory.kill();
        factory.waitForFinished();
        return 1;
    }
    std::printf("window %u of gtk3-widget-factory: %dx%d\n", state.window, state.dense.width(), state.dense.height());

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    if (const auto alternation = alternateWithImport(12, 8))
        std::printf("%-44s %6.2fx  (%.1f ms vs %.1f ms, medians of 12 alternating rounds; aim >= 10)\n",
                    "screenshot + PNG: import / ours", alternation->ratio, alternation->ours, alternation->theirs);
    else
        std::printf("%-44s n/a (a grab or import failed)\n", "screenshot + PNG: import / ours");
    {
        // What the kept segment costs: reserved for a full-screen window, resident as far as windows wrote.
        XcbWindowGrabber kept;
        const double before = sharedResidentMiB();
        const bool grabbed = kept.grab(setup->window, setup->pid).has_value();
        std::printf("%-44s %.1f MiB reserved (%dx%d screen), %.1f MiB resident after one grab%s\n",
                    "kept shared segment", kept.sharedSegmentSize() / 1048576.0, XcbConnection().screenWidth(),
                    XcbConnection().screenHeight(), sharedResidentMiB() - before, grabbed ? "" : " (grab failed)");
    }
    reporter.printRatio("grab: socket / shared memory", "BM_GrabOnly", "BM_GrabOnlyThroughTheSocket", "report");
    for (const char* bare : {"BM_BareGetImage", "BM_BareSharedMemoryRead", "BM_GrabOnly", "BM_EncodeOnly"}) {
        if (const auto it = reporter.milliseconds.find(bare); it != reporter.milliseconds.end())
            std::printf("%-44s %.2f ms\n", bare, it->second);
    }
    reporter.printRatio("recognition, text page: tesseract / ours", "BM_RecognizeTextPage",
                        "BM_TesseractCommandTextPage", ">= 2");
    reporter.printRatio("recognition, dense window: tesseract / ours", "BM_RecognizeDenseWindow",
                        "BM_TesseractCommandDenseWindow", ">= 2");
    if (const auto early = reporter.milliseconds.find("BM_CaptureToEarlyResult"); early != reporter.milliseconds.end())
        std::printf("%-44s %.1f ms\n", "capture request to early result", early->second);
    printMaximisedWindowAgainstImport();
    benchmark::Shutdown();

    factory.terminate();
    if (!factory.waitForFinished(3000)) {
        factory.kill();
        factory.waitForFinished(3000);
    }
    return 0;
}
