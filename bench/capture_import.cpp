// Importing a dropped 4000 x 3000 photo (JPEG and HEIC): the whole import path (snapshot of a file drop,
// decoding with orientation, size checks, PNG encoding) against the floor, a plain decode of the same
// file with QImageReader or libheif. Reports time and the peak memory each iteration adds, then the
// JPEG's import against its decode in alternating rounds, with the PNG encode on every core and with the
// global pool held to one thread (one stream).
//
// The import includes the PNG encoding that a capture needs; BM_PngEncode shows that part on its own. A
// JPEG's encode runs on the pool while the import's thread decodes it, so with the pool at one thread
// the import is the decode followed by the encode.
// BM_HostileUriList* show the main thread's cost of a drop of ten megabytes of URIs; BM_TileBombRefused the
// memory a few kilobytes of TIFF claiming enormous tiles cost before they are refused.
#include "BenchSupport.h"
#include "Services/ImageDecodingLimit.h"
#include "Platform/Linux/LibheifDecoder.h"
#include "Platform/Linux/PosixLocalFileSystem.h"
#include "Services/CaptureImportService.h"
#include "Services/ImportImageDecoder.h"
#include "Support/ImageCodecs/ImageFileDecoding.h"
#include "Support/ImageCodecs/PngEncoding.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeData>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QUrl>

#include <benchmark/benchmark.h>
#include <libheif/heif.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <malloc.h>

using namespace corvalume;

namespace {

constexpr int width = 4000;
constexpr int height = 3000;

QByteArray jpegOf(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    writer.write(image);
    return bytes;
}

heif_error appendBytes(heif_context*, const void* data, size_t size, void* userdata)
{
    static_cast<QByteArray*>(userdata)->append(static_cast<const char*>(data), qsizetype(size));
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

QByteArray heicOf(const QImage& source)
{
    const QImage rgb = source.convertToFormat(QImage::Format_RGB888);
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder);
    heif_encoder_set_lossy_quality(encoder, 60);
    heif_image* image = nullptr;
    heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
    heif_image_add_plane(image, heif_channel_interleaved, rgb.width(), rgb.height(), 8);
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    for (int y = 0; y < rgb.height(); ++y)
        memcpy(plane + qsizetype(y) * stride, rgb.constScanLine(y), size_t(rgb.width()) * 3);
    heif_context_encode_image(context, image, encoder, nullptr, nullptr);
    QByteArray bytes;
    heif_writer writer{1, appendBytes};
    heif_context_write(context, &writer, &bytes);
    heif_image_release(image);
    heif_encoder_release(encoder);
    heif_context_free(context);
    return bytes;
}

struct Files {
    QTemporaryDir dir;
    QString jpegPath, heicPath;
    QByteArray jpeg, heic;
};

const Files& files()
{
    static Files* f = [] {
        auto* made = new Files;
        const QImage photo = bench::photoLikeImage({width, height});
        made->jpeg = jpegOf(photo);
        made->heic = heicOf(photo);
        made->jpegPath = made->dir.filePath(QStringLiteral("photo.jpg"));
        made->heicPath = made->dir.filePath(QStringLiteral("photo.heic"));
        for (const auto& [path, bytes] : {std::pair(made->jpegPath, made->jpeg), std::pair(made->heicPath, made->heic)}) {
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write(bytes);
        }
        return made;
    }();
    return *f;
}

// Runs `work` once per iteration and reports the largest rise of resident memory over the iteration's start.
template <class Work>
void measure(benchmark::State& state, Work work)
{
    qint64 peak = 0, decodedBytes = 0;
    for (auto _ : state) {
        bench::resetPeakMemory();
        const qint64 before = bench::residentBytes();
        decodedBytes = work();
        peak = std::max(peak, bench::peakResidentBytes() - before);
    }
    state.counters["peak_MiB"] = double(peak) / (1024 * 1024);
    state.counters["decoded_MiB"] = double(decodedBytes) / (1024 * 1024);
    state.counters["peak_per_decoded"] = decodedBytes > 0 ? double(peak) / double(decodedBytes) : 0;
}

// The floor for a JPEG: QImageReader's plain decode. The decoded image's bytes.
qint64 decodeJpeg(QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    const QImage image = reader.read();
    benchmark::DoNotOptimize(image.constBits());
    return image.sizeInBytes();
}

void BM_FloorJpegQImageReader(benchmark::State& state)
{
    files();  // made before the first iteration, whose peak would otherwise count the photo's making
    measure(state, [] { return decodeJpeg(files().jpeg); });
}

// The import's own JPEG decoder alone (strict libjpeg-turbo, orientation), without the PNG encoding.
void BM_DecodeJpegStrict(benchmark::State& state)
{
    const QByteArray& bytes = files().jpeg;
    measure(state, [&]() -> qint64 {
        const auto decoded = imagefiles::decodeJpeg(bytes, {CaptureImportService::maximumImagePixels,
                                                            CaptureImportService::maximumImagePixels * 4});
        benchmark::DoNotOptimize(decoded->image.constBits());
        return decoded->image.sizeInBytes();
    });
}

// A tiled 50 x 37 TIFF of 16-bit RGB in 16 x 16 tiles, a few kilobytes, whose tile tags claim tiles of
// `tileSide` x `tileSide`: refused before any memory is taken for a tile. Its peak is what the refusal costs.
QByteArray tileBomb(quint32 tileSide)
{
    const auto little = [](QByteArray& out, quint32 value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.append(char(value >> (8 * i)));
    };
    constexpr int tiles = 4 * 3, tileBytes = 16 * 16 * 6;
    QByteArray out("II*\0", 4);
    const quint32 directory = 8 + tiles * tileBytes;
    little(out, directory, 4);
    out += QByteArray(tiles * tileBytes, '\x5a');
    const quint32 outside = directory + 2 + 12 * 12 + 4;
    struct Entry { quint16 tag, type; quint32 count, value; };
    const Entry entries[] = {
        {256, 4, 1, 50}, {257, 4, 1, 37}, {258, 3, 3, outside}, {259, 3, 1, 1}, {262, 3, 1, 2}, {277, 3, 1, 3},
        {284, 3, 1, 1}, {322, 4, 1, tileSide}, {323, 4, 1, tileSide}, {324, 4, tiles, outside + 6},
        {325, 4, tiles, outside + 6 + 4 * tiles}, {339, 3, 1, 1},
    };
    little(out, std::size(entries), 2);
    for (const Entry& e : entries) {
        little(out, e.tag, 2);
        little(out, e.type, 2);
        little(out, e.count, 4);
        little(out, e.value, 4);
    }
    little(out, 0, 4);
    for (int i = 0; i < 3; ++i)
        little(out, 16, 2);  // bits of each sample
    for (int i = 0; i < tiles; ++i)
        little(out, quint32(8 + i * tileBytes), 4);
    for (int i = 0; i < tiles; ++i)
        little(out, tileBytes, 4);
    return out;
}

void BM_TileBombRefused(benchmark::State& state)
{
    const QByteArray bomb = tileBomb(quint32(state.range(0)));
    const LibheifDecoder heif;
    measure(state, [&]() -> qint64 {
        const auto decoded = ImportImageDecoder(heif).decode(bomb, CaptureImportService::maximumInputBytes);
        if (decoded)
            state.SkipWithError("the tile bomb was imported");
        return 0;
    });
    state.counters["file_KiB"] = double(bomb.size()) / 1024;
}

void BM_FloorHeicLibheif(benchmark::State& state)
{
    const QByteArray& bytes = files().heic;
    measure(state, [&]() -> qint64 {
        heif_context* context = heif_context_alloc();
        heif_context_read_from_memory_without_copy(context, bytes.constData(), size_t(bytes.size()), nullptr);
        heif_image_handle* handle = nullptr;
        heif_context_get_primary_image_handle(context, &handle);
        heif_image* image = nullptr;
        heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr);
        int stride = 0;
        benchmark::DoNotOptimize(heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride));
        const qint64 size = qint64(stride) * heif_image_get_height(image, heif_channel_interleaved);
        heif_image_release(image);
        heif_image_handle_release(handle);
        heif_context_free(context);
        return size;
    });
}

// What the import does with a file dropped from the file manager: the snapshot reads the file, the
// decoder checks, decodes and re-encodes it. The drop carries text, so no text recognition runs.
class FileImport {
public:
    explicit FileImport(const QString& path)
    {
        m_drop.setData(QStringLiteral("text/uri-list"), QUrl::fromLocalFile(path).toEncoded() + "\r\n");
        m_drop.setData(QStringLiteral("text/plain"), "A note");
    }
    Result<ImportImageDecoder::DecodedImage, CaptureImportError> run() const
    {
        const auto payload = CaptureImportService::snapshot(m_drop, m_files);
        return ImportImageDecoder(m_heif).decode(*payload->imageData, CaptureImportService::maximumInputBytes);
    }

private:
    const std::shared_ptr<PosixLocalFileSystem> m_files = std::make_shared<PosixLocalFileSystem>();
    const LibheifDecoder m_heif;
    QMimeData m_drop;
};

void importFile(benchmark::State& state, const QString& path)
{
    const FileImport import(path);
    measure(state, [&]() -> qint64 {
        const auto decoded = import.run();
        if (!decoded) {
            state.SkipWithError("the import failed");
            return 0;
        }
        benchmark::DoNotOptimize(decoded->pngData.constData());
        state.counters["png_MiB"] = double(decoded->pngData.size()) / (1024 * 1024);
        return decoded->image.sizeInBytes();
    });
}

void BM_ImportJpeg(benchmark::State& state)
{
    importFile(state, files().jpegPath);
}

void BM_ImportHeic(benchmark::State& state)
{
    importFile(state, files().heicPath);
}

void BM_PngEncode(benchmark::State& state)
{
    QByteArray bytes = files().jpeg;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const QImage image = QImageReader(&buffer, "jpeg").read();
    for (auto _ : state)
        benchmark::DoNotOptimize(encodePng(image));
}

// A hostile drop: ten megabytes of file URIs, the first of them the photo. What the main thread pays
// to accept it (canImport) and to copy it (snapshot).
QMimeData& hostileUriListDrop()
{
    static QMimeData* drop = [] {
        auto* made = new QMimeData;
        QByteArray list = QUrl::fromLocalFile(files().jpegPath).toEncoded() + "\r\n";
        const QByteArray other = "file:///home/someone/Documents/notes-about-something.txt\r\n";
        list += other.repeated(10'000'000 / other.size());
        made->setData(QStringLiteral("text/uri-list"), list);
        return made;
    }();
    return *drop;
}

void BM_HostileUriListCanImport(benchmark::State& state)
{
    const QMimeData& drop = hostileUriListDrop();
    for (auto _ : state)
        benchmark::DoNotOptimize(CaptureImportService::canImport(drop));
}

void BM_HostileUriListSnapshot(benchmark::State& state)
{
    const QMimeData& drop = hostileUriListDrop();
    const auto localFiles = std::make_shared<PosixLocalFileSystem>();
    for (auto _ : state)
        benchmark::DoNotOptimize(CaptureImportService::snapshot(drop, localFiles));
}

BENCHMARK(BM_HostileUriListCanImport)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HostileUriListSnapshot)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FloorJpegQImageReader)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_DecodeJpegStrict)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_ImportJpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
// Tiles of 16384, 65536 and 0x7ffffff0 pixels a side claimed.
BENCHMARK(BM_TileBombRefused)->Arg(16384)->Arg(65536)->Arg(0x7ffffff0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FloorHeicLibheif)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_ImportHeic)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_PngEncode)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// The JPEG's import against its plain decode, in alternating rounds (which comes first swaps each round),
// both on a worker thread as the import service runs them; the median of the rounds' ratios. With the
// global pool held to one thread, the import's PNG encode is one stream.
void printImportAgainstDecode(int poolThreads)
{
    QThreadPool::globalInstance()->setMaxThreadCount(poolThreads);
    const FileImport import(files().jpegPath);
    std::vector<double> imports, decodes, ratios;
    for (int round = 0; round < 9; ++round) {
        double importMs = 0, decodeMs = 0;
        for (const bool importFirst : {round % 2 == 0, round % 2 != 0}) {
            QElapsedTimer timer;
            timer.start();
            if (importFirst) {
                if (!bench::onWorker([&] { return import.run().has_value(); })) {
                    std::printf("the import failed\n");
                    return;
                }
                importMs = timer.nsecsElapsed() / 1e6;
            } else {
                bench::onWorker([] { return decodeJpeg(files().jpeg); });
                decodeMs = timer.nsecsElapsed() / 1e6;
            }
        }
        imports.push_back(importMs);
        decodes.push_back(decodeMs);
        ratios.push_back(importMs / decodeMs);
    }
    std::printf("%-44s %6.2fx  (%.1f ms vs %.1f ms, medians of 9 alternating rounds; PNG encode on %d of %d cores;"
                " aim <= 1.4 on 8)\n",
                "4000x3000 JPEG: import / plain decode", bench::median(ratios), bench::median(imports),
                bench::median(decodes), std::min(poolThreads, QThread::idealThreadCount()), QThread::idealThreadCount());
    QThreadPool::globalInstance()->setMaxThreadCount(QThread::idealThreadCount());
}

}  // namespace

int main(int argc, char** argv)
{
    // The application's allocator setting: every buffer of a screenshot's size is a fresh mapping.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    corvalume::installImageDecodingLimit();
    QGuiApplication app(argc, argv);
    heif_init(nullptr);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\n");
    printImportAgainstDecode(QThread::idealThreadCount());
    printImportAgainstDecode(1);
    benchmark::Shutdown();
    heif_deinit();
    return 0;
}
