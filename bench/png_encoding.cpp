// PNG encoding (encodePng) of large pictures on every core, against the same encoder with the global
// pool held to one thread, which makes it one stream on the calling thread:
//   - a 2880 x 1800 screenshot, in alternating rounds: the speed-up over one stream, beside the number of
//     threads used and beside what the cores give at the moment (plain zlib on every core against one);
//   - where cutting into bands starts to pay: pictures of a screenshot's make-up from 64 KiB to 4 MiB of
//     pixel bytes, cut into bands whatever their size or kept in one stream, alternating;
//   - a 2880 x 1800 screenshot and a 4000 x 3000 photo: the PNG's size and the encoder's peak memory, in
//     bands and in one stream.
// The encodes run on a worker thread, as a capture's and an import's do. Cores are those this process may
// run on:  taskset -c 2-7 build/bench/bench_png_encoding
#include "BenchSupport.h"
#include "Support/ImageCodecs/PngEncoding.h"

#include <QGuiApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

#include <malloc.h>
#include <sys/resource.h>

using namespace corvalume;

namespace {

const QImage& screenshot()
{
    static const QImage image = QImage::fromData(bench::screenshotPng(), "PNG");
    return image;
}

const QImage& photo()
{
    static const QImage image = bench::photoLikeImage({4000, 3000});
    return image;
}

int cores()
{
    return QThread::idealThreadCount();
}

// The global pool's limit: 1 holds the encoder to one stream; the cores let it use them all. Helpers of
// the last encode that found nothing left to do are let finish first: a thread still busy when the limit
// drops ends, and the one that replaces it starts without the deflate state its predecessor kept.
void usePoolThreads(int threads)
{
    QThreadPool::globalInstance()->waitForDone();
    QThreadPool::globalInstance()->setMaxThreadCount(threads);
}

std::optional<QByteArray> encodeOnWorker(const QImage& image)
{
    return bench::onWorker([&image] { return encodePng(image); });
}

// `encodes` encodes on one worker thread, in milliseconds each.
double timeEncodes(const QImage& image, int encodes)
{
    return bench::onWorker([&] {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < encodes; ++i)
            benchmark::DoNotOptimize(encodePng(image));
        return timer.nsecsElapsed() / 1e6 / encodes;
    });
}

struct Alternation {
    double banded = 0, single = 0, ratio = 0;  // milliseconds per encode, and single / banded
};

// Banded and one-stream encodes in alternating rounds, which come first swapping each round; medians.
Alternation alternate(const QImage& image, int rounds, int encodesPerRound)
{
    std::vector<double> banded, single, ratios;
    for (int round = 0; round < rounds; ++round) {
        double bandedMs = 0, singleMs = 0;
        for (const bool bandsFirst : {round % 2 == 0, round % 2 != 0}) {
            if (bandsFirst) {
                usePoolThreads(cores());
                bandedMs = timeEncodes(image, encodesPerRound);
            } else {
                usePoolThreads(1);
                singleMs = timeEncodes(image, encodesPerRound);
            }
        }
        banded.push_back(bandedMs);
        single.push_back(singleMs);
        ratios.push_back(singleMs / bandedMs);
    }
    usePoolThreads(cores());
    return {bench::median(banded), bench::median(single), bench::median(ratios)};
}

// Page faults this process has taken so far, on every thread: each fresh page of memory costs one.
long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

struct Footprint {
    double pngMiB = 0, peakMiB = 0;  // the output, and the most resident memory the encode added
    double faults = 0;               // page faults the encode took
};

Footprint footprint(const QImage& image, int poolThreads)
{
    usePoolThreads(poolThreads);
    std::vector<double> peaks, faults;
    double pngMiB = 0;
    for (int i = 0; i < 5; ++i) {
        bench::resetPeakMemory();
        const qint64 before = bench::residentBytes();
        const long faultsBefore = minorFaults();
        const std::optional<QByteArray> png = encodeOnWorker(image);
        faults.push_back(double(minorFaults() - faultsBefore));
        peaks.push_back(double(bench::peakResidentBytes() - before) / (1024 * 1024));
        pngMiB = png ? double(png->size()) / (1024 * 1024) : 0;
    }
    usePoolThreads(cores());
    return {pngMiB, bench::median(peaks), bench::median(faults)};
}

// What the cores give right now, on a machine others share: the screenshot's pixel bytes deflated at
// level 1 on every core at once against on one, into memory already faulted in, in alternating rounds.
// The encoder's speed-up cannot pass this.
double coresCeiling()
{
    const QImage& image = screenshot();
    const auto bytes = reinterpret_cast<const Bytef*>(image.constBits());
    const qsizetype size = image.sizeInBytes();
    const int threads = cores();
    const std::vector<Bytef> room(compressBound(uLong(size)));  // zeroed, so faulted in
    std::vector<std::vector<Bytef>> outputs(size_t(threads), room);
    const auto deflatePart = [&](int part, int parts) {
        z_stream stream{};
        deflateInit2(&stream, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        stream.next_in = const_cast<Bytef*>(bytes + size * part / parts);
        stream.avail_in = uInt(size * (part + 1) / parts - size * part / parts);
        stream.next_out = outputs[size_t(part)].data();
        stream.avail_out = uInt(outputs[size_t(part)].size());
        deflate(&stream, Z_FINISH);
        deflateEnd(&stream);
    };
    std::vector<double> ratios;
    for (int round = 0; round < 15; ++round) {
        QElapsedTimer timer;
        timer.start();
        deflatePart(0, 1);
        const double one = double(timer.nsecsElapsed());
        timer.restart();
        std::vector<std::thread> workers;
        for (int part = 0; part < threads; ++part)
            workers.emplace_back(deflatePart, part, threads);
        for (std::thread& worker : workers)
            worker.join();
        ratios.push_back(one / double(timer.nsecsElapsed()));
    }
    return bench::median(ratios);
}

void encode(benchmark::State& state, const QImage& image)
{
    usePoolThreads(int(state.range(0)));
    bench::onWorker([&] {
        for (auto _ : state)
            benchmark::DoNotOptimize(encodePng(image));
    });
    state.counters["pool_threads"] = double(state.range(0));
    usePoolThreads(cores());
}

void BM_EncodeScreenshot(benchmark::State& state)
{
    encode(state, screenshot());
}

void BM_EncodePhoto(benchmark::State& state)
{
    encode(state, photo());
}

void poolThreadArguments(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Arg(1)->Arg(cores());
}

BENCHMARK(BM_EncodeScreenshot)->Apply(poolThreadArguments)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EncodePhoto)->Apply(poolThreadArguments)->Unit(benchmark::kMillisecond)->UseRealTime();

void printThreshold()
{
    // Every size cut into bands, to see where that starts to pay.
    PngBands::setParallelBytes(0);
    std::printf("\nbands against one stream by picture size (rows of the 2880-pixel screenshot; cut from %lld KiB):\n",
                static_cast<long long>(PngBands::parallelBytes / 1024));
    std::printf("  %10s %6s %12s %12s %8s\n", "pixel KiB", "bands", "bands ms", "one ms", "ratio");
    const qsizetype rowBytes = 2880 * 3;
    for (const int kib : {128, 256, 384, 512, 640, 768, 896, 1024, 1536, 2048, 4096}) {
        const int rows = int(qsizetype(kib) * 1024 / rowBytes);
        const QImage part = screenshot().copy(0, 0, 2880, rows);
        const int bandRows = PngBands::rowsPerBand(rowBytes, rows);
        const Alternation a = alternate(part, 21, std::max(1, 8192 / kib));
        std::printf("  %10d %6d %12.3f %12.3f %7.2fx\n", kib, (rows + bandRows - 1) / bandRows, a.banded, a.single,
                    a.ratio);
    }
    PngBands::setParallelBytes(PngBands::parallelBytes);
}

}  // namespace

int main(int argc, char** argv)
{
    // The application's allocator setting: every buffer of a screenshot's size is a fresh mapping.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    std::printf("cores: %d (the global pool's threads: %d)\n", cores(), QThreadPool::globalInstance()->maxThreadCount());
    std::printf("screenshot %dx%d, photo %dx%d\n", screenshot().width(), screenshot().height(), photo().width(),
                photo().height());
    benchmark::RunSpecifiedBenchmarks();

    const int used = std::min(cores(), 8);
    const Alternation shot = alternate(screenshot(), 21, 4);
    std::printf("\n%-44s %6.2fx  (%.1f ms vs %.1f ms, medians of 21 alternating rounds; %d threads; aim >= %.1f)\n",
                "2880x1800 screenshot: one stream / bands", shot.ratio, shot.banded, shot.single, cores(),
                0.6 * used);
    std::printf("%-44s %6.2fx  (plain zlib on %d threads against one, medians of 15 rounds)\n",
                "what the cores give now", coresCeiling(), cores());
    const Alternation photoRounds = alternate(photo(), 9, 1);
    std::printf("%-44s %6.2fx  (%.1f ms vs %.1f ms, medians of 9 alternating rounds; %d threads)\n",
                "4000x3000 photo: one stream / bands", photoRounds.ratio, photoRounds.banded, photoRounds.single,
                cores());

    std::printf("\n");
    for (const auto& [name, image] : {std::pair("2880x1800 screenshot", &screenshot()), std::pair("4000x3000 photo", &photo())}) {
        const Footprint banded = footprint(*image, cores()), single = footprint(*image, 1);
        std::printf("%-22s PNG %.2f MiB in bands, %.2f MiB in one stream (%+.2f%%)\n", name, banded.pngMiB,
                    single.pngMiB, 100.0 * (banded.pngMiB / single.pngMiB - 1));
        std::printf("%-22s encoder peak %.1f MiB in bands, %.1f MiB in one stream (%.2fx); page faults %.0f and %.0f\n",
                    "", banded.peakMiB, single.peakMiB, banded.peakMiB / single.peakMiB, banded.faults, single.faults);
    }
    printThreshold();
    benchmark::Shutdown();
    return 0;
}
