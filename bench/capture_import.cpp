// Importing a dropped 4000 x 3000 photo (JPEG and HEIC): the whole import path (snapshot of a file drop,
// decoding with orientation, size checks, PNG encoding) against the floor, a plain decode of the same
// file with QImageReader or libheif. Reports time and the peak memory each iteration adds.
//
// The import includes the PNG encoding that a capture needs; BM_PngEncode shows that part on its own.
// BM_HostileUriList* show the main thread's cost of a drop of ten megabytes of URIs.
#include "BenchSupport.h"
#include "Services/ImageDecodingLimit.h"
#include "Platform/Linux/LibheifDecoder.h"
#include "Platform/Linux/PosixLocalFileSystem.h"
#include "Services/CaptureImportService.h"
#include "Services/ImportImageDecoder.h"
#include "Support/PngEncoding.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeData>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUrl>

#include <benchmark/benchmark.h>
#include <libheif/heif.h>

#include <cstdio>
#include <fstream>

using namespace corvalume;

namespace {

constexpr int width = 4000;
constexpr int height = 3000;

// A picture with the make-up of a photograph: soft gradients, shapes and sensor noise.
QImage photoLikeImage()
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, QColor(90, 140, 210));
    sky.setColorAt(0.6, QColor(200, 210, 220));
    sky.setColorAt(1, QColor(70, 90, 50));
    painter.fillRect(image.rect(), sky);
    QRandomGenerator random(42);
    for (int i = 0; i < 400; ++i) {
        QRadialGradient blob(random.bounded(width), random.bounded(height), 50 + random.bounded(400));
        blob.setColorAt(0, QColor(random.bounded(256), random.bounded(256), random.bounded(256), 160));
        blob.setColorAt(1, Qt::transparent);
        painter.fillRect(image.rect(), blob);
    }
    painter.end();
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int n = int(random.bounded(13)) - 6;
            const QRgb p = line[x];
            line[x] = qRgb(qBound(0, qRed(p) + n, 255), qBound(0, qGreen(p) + n, 255), qBound(0, qBlue(p) + n, 255));
        }
    }
    return image;
}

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
        const QImage photo = photoLikeImage();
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

// Peak resident memory since the last reset, in bytes, from /proc (VmHWM), and a reset of that peak.
qint64 statusField(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        qint64 kib = 0;
        if (key == field && status >> kib)
            return kib * 1024;
        status.ignore(1 << 16, '\n');
    }
    return -1;
}
void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Runs `work` once per iteration and reports the largest rise of resident memory over the iteration's start.
template <class Work>
void measure(benchmark::State& state, Work work)
{
    qint64 peak = 0, decodedBytes = 0;
    for (auto _ : state) {
        resetPeak();
        const qint64 before = statusField("VmRSS:");
        decodedBytes = work();
        peak = std::max(peak, statusField("VmHWM:") - before);
    }
    state.counters["peak_MiB"] = double(peak) / (1024 * 1024);
    state.counters["decoded_MiB"] = double(decodedBytes) / (1024 * 1024);
    state.counters["peak_per_decoded"] = decodedBytes > 0 ? double(peak) / double(decodedBytes) : 0;
}

void BM_FloorJpegQImageReader(benchmark::State& state)
{
    QByteArray bytes = files().jpeg;
    measure(state, [&] {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "jpeg");
        const QImage image = reader.read();
        benchmark::DoNotOptimize(image.constBits());
        return image.sizeInBytes();
    });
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
void importFile(benchmark::State& state, const QString& path)
{
    const auto localFiles = std::make_shared<PosixLocalFileSystem>();
    const LibheifDecoder heif;
    QMimeData drop;
    drop.setData(QStringLiteral("text/uri-list"), QUrl::fromLocalFile(path).toEncoded() + "\r\n");
    drop.setData(QStringLiteral("text/plain"), "A note");
    measure(state, [&]() -> qint64 {
        const auto payload = CaptureImportService::snapshot(drop, localFiles);
        const auto decoded = ImportImageDecoder(heif).decode(*payload->imageData, CaptureImportService::maximumInputBytes);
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
BENCHMARK(BM_ImportJpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_FloorHeicLibheif)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_ImportHeic)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_PngEncode)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    corvalume::installImageDecodingLimit();
    QGuiApplication app(argc, argv);
    heif_init(nullptr);
    const int status = bench::runBenchmarks(argc, argv);
    heif_deinit();
    return status;
}
