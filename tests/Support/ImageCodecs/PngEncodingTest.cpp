/*
 * Tests that encodePng round-trips every pixel format it takes, keeps only a non-sRGB colour
 * space, and cuts large pictures into bands compressed on the global thread pool, one IDAT chunk
 * per band, joined into one zlib stream. Helpers size pictures right at the band edges from
 * PngBands' own constants, split a PNG into chunks, inflate the joined stream to check its
 * Adler-32, and run pngcheck when it is installed. PngBandsTest skips on one core and restores the
 * fault hook and pool size afterwards, and HeldPool occupies the pool. The last tests encode
 * alongside a thread writing rows and expect identical bytes.
 */
#include "Support/ImageCodecs/PngEncoding.h"

#include <QColorSpace>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QTransform>
#include <QtEndian>

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using namespace corvalume;

namespace {

// The pattern stays inside 0..255 on every channel: at x = 36, y = 10 red is 252, green 230 and
// alpha 255 - 108 = 147, so no value wraps, and the alpha varies across the width.
QImage sample(QImage::Format format)
{
    QImage image(37, 11, QImage::Format_ARGB32);  // odd sizes catch row-stride mistakes
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgba(x * 7, y * 23, (x * y) % 256, 255 - x * 3));
    }
    return image.convertToFormat(format);
}

// The source is converted before encoding, so lossy targets such as Mono or Indexed8 are compared
// against their own reduced pixels, not against the 32-bit pattern.
TEST(PngEncoding, EveryPixelFormatRoundTrips)
{
    const QImage::Format formats[] = {
        QImage::Format_RGB32, QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB888,
        QImage::Format_RGBX8888, QImage::Format_RGBA8888, QImage::Format_Grayscale8, QImage::Format_Grayscale16,
        QImage::Format_RGBX64, QImage::Format_RGBA64, QImage::Format_RGB16, QImage::Format_Indexed8,
        QImage::Format_Mono, QImage::Format_RGBA32FPx4,
    };
    for (QImage::Format format : formats) {
        SCOPED_TRACE(::testing::Message() << "format " << format);
        const QImage source = sample(format);
        const std::optional<QByteArray> png = encodePng(source);
        ASSERT_TRUE(png);
        const QImage decoded = QImage::fromData(*png, "PNG");
        ASSERT_EQ(decoded.size(), source.size());
        EXPECT_EQ(decoded.hasAlphaChannel(), source.hasAlphaChannel());
        // Both sides go to a 16-bit format, so formats of differing depth compare without a
        // narrowing step; alpha or not picks RGBA64 or RGBX64 to match what the PNG holds.
        const QImage::Format compare = source.hasAlphaChannel() ? QImage::Format_RGBA64 : QImage::Format_RGBX64;
        if (format == QImage::Format_ARGB32_Premultiplied) {
            // Premultiplied pixels lose precision when unpremultiplied for PNG; compare what PNG can hold.
            EXPECT_EQ(decoded.convertToFormat(QImage::Format_ARGB32), source.convertToFormat(QImage::Format_ARGB32));
        } else {
            EXPECT_EQ(decoded.convertToFormat(compare), source.convertToFormat(compare));
        }
    }
}

TEST(PngEncoding, RowsWiderThanTheEncodersWorkingMemoryRoundTrip)
{
    // 16-bit rows this wide need more row buffers than the encoder keeps in its own block; cut into
    // bands, each band is one row.
    QImage source(120000, 3, QImage::Format_RGBA64);
    for (int y = 0; y < source.height(); ++y) {
        auto* row = reinterpret_cast<QRgba64*>(source.scanLine(y));
        for (int x = 0; x < source.width(); ++x)
            row[x] = QRgba64::fromRgba64(quint16(x * 31), quint16(y * 4099 + x), quint16(x ^ 0x5A5A), 0xFFFF - x % 977);
    }
    // Once with a one-thread pool and once at full width, so the same rows pass through one stream
    // and through bands; the loop ends with the pool back at idealThreadCount, which later tests
    // read.
    for (const int poolThreads : {1, QThread::idealThreadCount()}) {
        SCOPED_TRACE(::testing::Message() << "pool of " << poolThreads);
        QThreadPool::globalInstance()->setMaxThreadCount(poolThreads);
        const std::optional<QByteArray> png = encodePng(source);
        ASSERT_TRUE(png);
        EXPECT_EQ(QImage::fromData(*png, "PNG").convertToFormat(QImage::Format_RGBA64), source);
    }
}

// Display P3 must survive the round trip and the Author text must not; an sRGB image carries no
// colour-space data, so its decoded colour space reads as invalid.
TEST(PngEncoding, KeepsAColourSpaceOtherThanSrgbAndNothingElse)
{
    QImage image = sample(QImage::Format_RGB32);
    image.setText(QStringLiteral("Author"), QStringLiteral("someone"));
    image.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    const QImage decoded = QImage::fromData(*encodePng(image), "PNG");
    EXPECT_EQ(decoded.colorSpace(), QColorSpace(QColorSpace::DisplayP3));
    EXPECT_TRUE(decoded.textKeys().isEmpty());

    image.setColorSpace(QColorSpace(QColorSpace::SRgb));
    EXPECT_FALSE(QImage::fromData(*encodePng(image), "PNG").colorSpace().isValid());
}

TEST(PngEncoding, NullImageHasNoPng)
{
    // A null image has nothing to encode, so the result is an empty optional.
    EXPECT_FALSE(encodePng(QImage()));
}

// --- Large pictures, encoded in bands ---

enum class Fill { noise, gradient, flat };

// A picture of `size` in `format`, drawn in 16 bits per channel first so deep formats get deep samples.
QImage picture(QSize size, QImage::Format format, Fill fill)
{
    // Seeded from the size, 640 × h gives seed 640 × 7919 + h, so the same size always draws the
    // same noise, and two encodes of one case see equal pixels.
    QImage image(size, QImage::Format_RGBA64);
    QRandomGenerator random(quint32(size.width()) * 7919u + quint32(size.height()));
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<QRgba64*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            switch (fill) {
            case Fill::noise:
                row[x] = QRgba64::fromRgba64(random.generate64());
                break;
            // A dark line falls on rows 3, 32, 61 … and columns 7, 108, 209 …; elsewhere the
            // channels wrap smoothly in 16 bits and alpha runs 0xFFFF - x % 200.
            case Fill::gradient:  // a screenshot's make-up: smooth areas under thin, sharp lines
                row[x] = y % 29 == 3 || x % 101 == 7
                    ? QRgba64::fromRgba64(0x1000, 0x1000, 0x1000, 0xFFFF)
                    : QRgba64::fromRgba64(quint16(x * 37), quint16(y * 53), quint16((x + y) * 11), 0xFFFF - x % 200);
                break;
            case Fill::flat:
                row[x] = QRgba64::fromRgba64(0x3456, 0x89AB, 0xCDEF, 0xC000);
                break;
            }
        }
    }
    return image.convertToFormat(format);
}

// The unfiltered PNG bytes of one row of `format` `width` pixels wide, as the encoder writes it.
qsizetype pngRowBytes(QImage::Format format, int width)
{
    // RGB32 and RGBX8888 drop their padding byte and are written as 3 bytes a pixel, so a 640-wide
    // RGB32 row is 1920 bytes; 16-bit floats are written as 16-bit RGBA, 8 bytes; every other case
    // here counts 4.
    switch (format) {
    case QImage::Format_Grayscale8:
        return width;
    case QImage::Format_Grayscale16:
        return width * 2;
    case QImage::Format_RGB32: case QImage::Format_RGB888: case QImage::Format_RGBX8888:
        return width * 3;
    case QImage::Format_RGBX64:
        return width * 6;
    case QImage::Format_RGBA64: case QImage::Format_RGBA16FPx4:
        return width * 8;
    default:
        return width * 4;
    }
}

int rowsPerBand(QImage::Format format, QSize size)
{
    return PngBands::rowsPerBand(pngRowBytes(format, size.width()), size.height());
}

// How many bands the encoder cuts a picture into; 1 for one stream.
int bandsOf(QImage::Format format, QSize size)
{
    // Below parallelBytes in all, one stream. Otherwise the count rounds up: 10 rows at 4 rows a
    // band gives (10 + 3) / 4 = 3 bands, the last holding 2 rows.
    if (pngRowBytes(format, size.width()) * size.height() < PngBands::parallelBytes)
        return 1;
    const int rows = rowsPerBand(format, size);
    return (size.height() + rows - 1) / rows;
}

// The fewest rows from `from` on for which a picture is cut into bands, all of them whole when `whole`.
int bandedHeight(QImage::Format format, int width, int from = 1, bool whole = false)
{
    // rowsPerBand is asked again at each height because PngBands takes the height into account, so
    // a whole-band height must be checked with the rows per band of that very height.
    for (int height = std::max(from, 1);; ++height) {
        const QSize size(width, height);
        if (bandsOf(format, size) > 1 && (!whole || height % rowsPerBand(format, size) == 0))
            return height;
    }
}

struct Case {
    const char* name;
    QSize size;
    QImage::Format format;
    Fill fill;
};

std::vector<Case> roundTripCases()
{
    constexpr int w = 640;
    const auto rgb = QImage::Format_RGB32, argb = QImage::Format_ARGB32;
    // split is the first height at which a 640-wide RGB32 picture is cut into bands; small is the
    // first height past it made only of whole bands.
    const int split = bandedHeight(rgb, w);
    // Whole bands of the smallest size just past the split, and of the largest size.
    const int small = bandedHeight(rgb, w, split + 1, true);
    // largeFrom is the first height whose rows exceed largestBandBytes × bandsWanted, where bands
    // are taken to reach their largest size; large is the first whole-band height from there.
    const int largeFrom = int(PngBands::largestBandBytes * PngBands::bandsWanted / pngRowBytes(rgb, w)) + 1;
    const int large = bandedHeight(rgb, w, largeFrom, true);
    // Twice the first whole-band height plus half a band: for 4 rows a band at a whole height of
    // 8, 16 + 2 = 18 rows, four whole bands and a short one.
    const auto banded = [](QImage::Format format, int width) {  // some bands, the last of them short
        const int height = bandedHeight(format, width, 1, true) * 2;
        return QSize(width, height + rowsPerBand(format, {width, height}) / 2);
    };
    // A width of parallelBytes / 3 + 1 RGB32 pixels makes a single 3-byte-a-pixel row reach
    // parallelBytes, so even one or two rows cross the threshold.
    return {
        {"one pixel", {1, 1}, argb, Fill::noise},
        {"one row wider than a band", {int(PngBands::parallelBytes / 3) + 1, 1}, rgb, Fill::noise},
        {"two rows wider than a band", {int(PngBands::parallelBytes / 3) + 1, 2}, rgb, Fill::noise},
        {"one column of tiny rows", {1, split * w}, rgb, Fill::gradient},
        {"one row short of the split", {w, split - 1}, rgb, Fill::gradient},
        {"at the split", {w, split}, rgb, Fill::gradient},
        {"whole small bands", {w, small}, rgb, Fill::gradient},
        {"one row past whole small bands", {w, small + 1}, rgb, Fill::gradient},
        {"one row short of whole small bands", {w, small - 1}, rgb, Fill::gradient},
        {"whole large bands", {w, large}, rgb, Fill::gradient},
        {"one row past whole large bands", {w, large + 1}, rgb, Fill::noise},
        {"noise without alpha", banded(rgb, 777), rgb, Fill::noise},
        {"noise with alpha", banded(argb, 777), argb, Fill::noise},
        {"flat colour without alpha", banded(rgb, 1920), rgb, Fill::flat},
        {"flat colour with alpha", banded(argb, 1920), argb, Fill::flat},
        {"16 bits with alpha", banded(QImage::Format_RGBA64, 301), QImage::Format_RGBA64, Fill::noise},
        {"16 bits without alpha", banded(QImage::Format_RGBX64, 301), QImage::Format_RGBX64, Fill::gradient},
        {"16-bit grey", banded(QImage::Format_Grayscale16, 301), QImage::Format_Grayscale16, Fill::noise},
        {"16-bit floats, converted", banded(QImage::Format_RGBA16FPx4, 301), QImage::Format_RGBA16FPx4,
         Fill::gradient},
        {"8-bit grey, written as it is", banded(QImage::Format_Grayscale8, 1001), QImage::Format_Grayscale8,
         Fill::gradient},
        {"RGB, written as it is", banded(QImage::Format_RGB888, 1001), QImage::Format_RGB888, Fill::noise},
        {"RGBA, written as it is", banded(QImage::Format_RGBA8888, 1001), QImage::Format_RGBA8888, Fill::gradient},
        {"RGBX", banded(QImage::Format_RGBX8888, 1001), QImage::Format_RGBX8888, Fill::noise},
    };
}

struct Chunk {
    QByteArray type, data;
};

std::vector<Chunk> chunks(const QByteArray& png)
{
    std::vector<Chunk> found;
    // Chunks start after the 8-byte signature; each is a 4-byte length, a 4-byte type, its data
    // and a 4-byte CRC, 12 bytes plus the length, and the loop stops once fewer than 12 bytes
    // remain. CRCs are not checked.
    for (qsizetype at = 8; at + 12 <= png.size();) {
        const qsizetype length = qFromBigEndian<quint32>(png.constData() + at);
        found.push_back({png.mid(at + 4, 4), png.mid(at + 8, length)});
        at += 12 + length;
    }
    return found;
}

int idatCount(const QByteArray& png)
{
    const std::vector<Chunk> all = chunks(png);
    return int(std::count_if(all.begin(), all.end(), [](const Chunk& chunk) { return chunk.type == "IDAT"; }));
}

std::optional<QByteArray> encodeOnWorker(const QImage& image)
{
    // get() blocks until the new thread returns, so the reference to image outlives every use on
    // that thread.
    return std::async(std::launch::async, [&image] { return encodePng(image); }).get();
}

// `source` copied row by row into a picture of its own, top row first, on a thread of its own (as a decoder
// writes one), with an encode begun before the first row and told of each; the picture starts black, so
// a band compressed before its rows are written shows. Abandoned before row `stopAt` when given.
std::optional<QByteArray> encodeAlongsideRows(const QImage& source, int stopAt = -1)
{
    return std::async(std::launch::async, [&source, stopAt]() -> std::optional<QByteArray> {
        QImage target(source.size(), source.format());
        target.fill(0);
        target.setColorSpace(source.colorSpace());
        uchar* const bits = target.bits();
        // The narrower stride is copied, so padding at the end of a line is never read past the
        // source's own.
        const qsizetype rowBytes = std::min(target.bytesPerLine(), source.bytesPerLine());
        // The encode starts on the black target before any row is copied; rowsWritten(y + 1) then
        // reports how many rows from the top are final.
        PngEncodeAlongside encode(target);
        for (int y = 0; y < source.height(); ++y) {
            // Returning here destroys the encode with rows still missing; the test only passes if
            // that settles the bands already begun without waiting for the rest.
            if (y == stopAt)
                return std::nullopt;
            std::memcpy(bits + qsizetype(y) * target.bytesPerLine(), source.constScanLine(y), size_t(rowBytes));
            if (y % 7 == 0)
                std::this_thread::yield();  // the helpers get ahead of the rows now and then
            encode.rowsWritten(y + 1);
        }
        // finish() gets the fully written target, so its output must match encodePng on the same
        // pixels.
        return encode.finish(target);
    }).get();
}

// pngcheck's complaint about `png`; empty when it accepts it.
QString pngcheckComplaint(const QByteArray& png, const QTemporaryDir& folder)
{
    const QString path = folder.filePath(QStringLiteral("checked.png"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size())
        return QStringLiteral("could not write %1").arg(path);
    file.close();
    QProcess check;
    // Merged channels put pngcheck's error text into one readable stream; with -q it prints only
    // on a problem, and any nonzero exit or crash returns that text.
    check.setProcessChannelMode(QProcess::MergedChannels);
    check.start(QStringLiteral("pngcheck"), {QStringLiteral("-q"), path});
    if (!check.waitForFinished(30000))
        return QStringLiteral("pngcheck did not finish");
    const QString output = QString::fromLocal8Bit(check.readAll());
    return check.exitStatus() == QProcess::NormalExit && check.exitCode() == 0 ? QString() : output;
}

class PngBandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The band tests need at least two threads in the pool, since a single-thread pool is
        // encoded as one stream.
        if (QThread::idealThreadCount() < 2 || QThreadPool::globalInstance()->maxThreadCount() < 2)
            GTEST_SKIP() << "one core: pictures are never cut into bands here";
    }
    void TearDown() override
    {
        // Tests here change the global fault hook and the global pool's size, so both are reset
        // for the tests that follow.
        PngBands::setBandFault(nullptr);
        QThreadPool::globalInstance()->setMaxThreadCount(QThread::idealThreadCount());
    }
};

// The global pool cut to two threads, both held until release(), as other work holding the pool would.
class HeldPool {
public:
    HeldPool()
    {
        // Two threads, each blocked on the shared future, so the pool has no free thread until
        // release().
        pool()->setMaxThreadCount(2);
        for (int i = 0; i < pool()->maxThreadCount(); ++i)
            pool()->start([released = m_released] { released.wait(); });
    }
    ~HeldPool() { release(); }
    QThreadPool* pool() const { return QThreadPool::globalInstance(); }
    // Lets the held threads go and waits for the pool's work to end.
    void release()
    {
        // m_held makes release() run once, from either the test or the destructor: a second
        // set_value() on the promise would throw std::future_error.
        if (m_held) {
            m_held = false;
            m_release.set_value();
            // Waits until the held tasks and any encode work queued behind them have ended.
            pool()->waitForDone();
        }
    }

private:
    std::promise<void> m_release;
    // Initialised from m_release, which must be declared above it so that it is constructed first.
    std::shared_future<void> m_released = m_release.get_future().share();
    bool m_held = true;
};

TEST(PngEncoding, PicturesAroundTheBandEdgesRoundTripAndPassPngcheck)
{
    // Without pngcheck the test still runs its round trips and only prints a notice, so a missing
    // tool does not fail the build.
    const bool pngcheck = !QStandardPaths::findExecutable(QStringLiteral("pngcheck")).isEmpty();
    if (!pngcheck)
        std::fprintf(stderr, "pngcheck is missing (scripts/install-deps installs it): only the round trips run\n");
    QTemporaryDir folder;
    for (const Case& c : roundTripCases()) {
        SCOPED_TRACE(::testing::Message() << c.name << ", " << c.size.width() << "x" << c.size.height());
        const QImage source = picture(c.size, c.format, c.fill);
        const std::optional<QByteArray> png = encodePng(source);  // on the GUI thread, which only waits
        ASSERT_TRUE(png);
        // The same picture encoded from a worker thread must give byte-identical output, so the
        // GUI thread's role in the encode changes nothing.
        EXPECT_EQ(encodeOnWorker(source), png) << "the calling thread's part changes nothing";
        const QImage decoded = QImage::fromData(*png, "PNG");
        ASSERT_EQ(decoded.size(), source.size());
        EXPECT_EQ(decoded.hasAlphaChannel(), source.hasAlphaChannel());
        const QImage::Format compare = source.hasAlphaChannel() ? QImage::Format_RGBA64 : QImage::Format_RGBX64;
        EXPECT_TRUE(decoded.convertToFormat(compare) == source.convertToFormat(compare)) << "pixels differ";
        if (pngcheck) {
            EXPECT_EQ(pngcheckComplaint(*png, folder), QString());
        }
        // The chunk count is checked only where a picture is banded and more than one core exists,
        // since one thread gives one stream.
        if (const int bands = bandsOf(c.format, c.size); bands > 1 && QThread::idealThreadCount() > 1) {
            EXPECT_EQ(idatCount(*png), bands) << "cut into bands, one IDAT chunk each";
        }
    }
}

TEST_F(PngBandsTest, BandsJoinIntoOneZlibStreamWithTheRightChecksum)
{
    const QImage source = picture({640, bandedHeight(QImage::Format_RGB32, 640) * 3}, QImage::Format_RGB32,
                                  Fill::gradient);
    const std::optional<QByteArray> png = encodePng(source);
    ASSERT_TRUE(png);
    QByteArray stream;
    int idats = 0;
    for (const Chunk& chunk : chunks(*png)) {
        if (chunk.type == "IDAT") {
            stream += chunk.data;
            ++idats;
        }
    }
    EXPECT_EQ(idats, bandsOf(source.format(), source.size())) << "one IDAT chunk per band";

    // zlib's own inflate over the joined chunks; it checks the Adler-32 at the end of the stream itself,
    // and so does this test.
    const qsizetype filteredBytes = qsizetype(source.height()) * (1 + 640 * 3);
    QByteArray filtered(filteredBytes + 1, Qt::Uninitialized);
    z_stream inflater{};
    ASSERT_EQ(inflateInit(&inflater), Z_OK);
    inflater.next_in = reinterpret_cast<Bytef*>(stream.data());
    inflater.avail_in = uInt(stream.size());
    inflater.next_out = reinterpret_cast<Bytef*>(filtered.data());
    inflater.avail_out = uInt(filtered.size());
    // One call with Z_FINISH over the whole stream: Z_STREAM_END means inflate reached the end and
    // its Adler-32 matched.
    const int status = inflate(&inflater, Z_FINISH);
    const uLong streamAdler = inflater.adler;
    const uLong consumed = inflater.total_in, produced = inflater.total_out;
    const std::string message = inflater.msg ? inflater.msg : "";
    inflateEnd(&inflater);
    EXPECT_EQ(status, Z_STREAM_END) << message;
    EXPECT_EQ(consumed, uLong(stream.size())) << "nothing after the stream's end";
    ASSERT_EQ(produced, uLong(filteredBytes));
    // The checksum is computed afresh from the inflated rows and compared with both the stream's
    // last four big-endian bytes and inflate's own figure.
    const uLong adler = adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(filtered.constData()),
                                uInt(filteredBytes));
    EXPECT_EQ(qFromBigEndian<quint32>(stream.constData() + stream.size() - 4), adler);
    EXPECT_EQ(streamAdler, adler);
    // Filter byte 2 is PNG's Up filter; every row must carry it, including the first row of each
    // band.
    for (int y = 0; y < source.height(); ++y)
        ASSERT_EQ(filtered[qsizetype(y) * (1 + 640 * 3)], 2) << "row " << y << " has the Up filter";
}

TEST_F(PngBandsTest, ABandThatFailsHalfwayFailsTheEncodeWithoutATruncatedPng)
{
    const QImage source = picture({640, bandedHeight(QImage::Format_RGB32, 640) * 3}, QImage::Format_RGB32,
                                  Fill::noise);
    const int middle = bandsOf(source.format(), source.size()) / 2;
    // Static so that the captureless hook lambda can read it; the hook fails only the band whose
    // index matches.
    static std::atomic<int> failing;
    failing = middle;
    PngBands::setBandFault([](int band) { return band == failing; });
    EXPECT_FALSE(encodePng(source)) << "on the GUI thread";
    EXPECT_FALSE(encodeOnWorker(source)) << "on a worker";
    failing = 0;
    // Band 0 fails as well as a middle one, so the encode fails whichever band breaks.
    EXPECT_FALSE(encodePng(source)) << "the first band";

    PngBands::setBandFault(nullptr);
    const std::optional<QByteArray> png = encodeOnWorker(source);
    // An encode that succeeds right after the failed ones shows a failure leaves nothing in place
    // that would spoil the next encode.
    ASSERT_TRUE(png) << "a failure leaves nothing behind";
    EXPECT_EQ(QImage::fromData(*png, "PNG").convertToFormat(QImage::Format_RGB32), source);
}

// Which threads compressed bands: recorded through the fault seam, which fails nothing.
std::mutex bandThreadsMutex;
std::set<QThread*> bandThreadsSeen;
// Returns false, so the hook fails no band; the mutex guards the set, because bands run on several
// threads at once.
bool recordBandThread(int)
{
    std::lock_guard lock(bandThreadsMutex);
    bandThreadsSeen.insert(QThread::currentThread());
    return false;
}

TEST_F(PngBandsTest, TheGuiThreadOnlyWaitsEvenWhenThePoolIsBusy)
{
    // Every thread of the pool is held; the encode still finishes, on a thread of its own.
    // (Qt converts large images on the same pool: the picture is made first.)
    const QImage source = picture({640, bandedHeight(QImage::Format_RGB32, 640) * 2}, QImage::Format_RGB32,
                                  Fill::gradient);
    HeldPool held;
    bandThreadsSeen.clear();
    PngBands::setBandFault(recordBandThread);
    const std::optional<QByteArray> png = encodePng(source);
    // The encode has already returned while both pool threads were still held, so it finished
    // without them.
    held.release();
    ASSERT_TRUE(png);
    EXPECT_EQ(QImage::fromData(*png, "PNG").convertToFormat(QImage::Format_RGB32), source);
    // Bands never ran on the calling thread, and at most the pool's two threads appear in the set.
    EXPECT_FALSE(bandThreadsSeen.contains(QThread::currentThread()));
    EXPECT_LE(bandThreadsSeen.size(), size_t(held.pool()->maxThreadCount()));
}

TEST_F(PngBandsTest, EncodesFromEveryWorkerOfASaturatedPoolFinish)
{
    // Each worker waits for bands whose helpers queue behind the workers themselves: they must not wait
    // on those.
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setMaxThreadCount(2);
    const QImage source = picture({640, bandedHeight(QImage::Format_RGB32, 640) * 3}, QImage::Format_RGB32,
                                  Fill::noise);
    bandThreadsSeen.clear();
    PngBands::setBandFault(recordBandThread);
    std::atomic<int> encoded = 0;
    for (int i = 0; i < pool->maxThreadCount(); ++i) {
        // Each encode runs on one of the pool's two threads, so the helpers for its bands can only
        // queue behind the two encodes themselves.
        pool->start([&] {
            if (encodePng(source))
                ++encoded;
        });
    }
    // waitForDone gives up after 60 seconds, so a deadlock shows as a failure instead of a hung
    // run.
    EXPECT_TRUE(pool->waitForDone(60000)) << "the encodes are stuck";
    EXPECT_EQ(encoded, pool->maxThreadCount());
    EXPECT_LE(bandThreadsSeen.size(), size_t(pool->maxThreadCount())) << "no thread beyond the pool's limit";
}

TEST_F(PngBandsTest, APoolOfOneThreadMeansOneStream)
{
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    const QImage source = picture({640, bandedHeight(QImage::Format_RGB32, 640) * 3}, QImage::Format_RGB32,
                                  Fill::flat);
    bandThreadsSeen.clear();
    PngBands::setBandFault(recordBandThread);
    const std::optional<QByteArray> png = encodeOnWorker(source);
    ASSERT_TRUE(png);
    // With one thread the hook is never called, so no band was compressed and the picture went out
    // as one stream.
    EXPECT_TRUE(bandThreadsSeen.empty());
    EXPECT_EQ(QImage::fromData(*png, "PNG").convertToFormat(QImage::Format_RGB32), source);
}

TEST(PngEncoding, AnEncodeBegunWhileTheRowsAreWrittenMakesTheSamePng)
{
    for (const Case& c : roundTripCases()) {
        SCOPED_TRACE(::testing::Message() << c.name << ", " << c.size.width() << "x" << c.size.height());
        QImage source = picture(c.size, c.format, c.fill);
        // Only the RGB888 case gets Adobe RGB, so one case also carries a colour space through the
        // alongside path.
        if (c.format == QImage::Format_RGB888)
            source.setColorSpace(QColorSpace(QColorSpace::AdobeRgb));
        const std::optional<QByteArray> whole = encodePng(source);
        ASSERT_TRUE(whole);
        EXPECT_EQ(encodeAlongsideRows(source), whole) << "byte for byte";
    }
}

TEST(PngEncoding, AnEncodeBegunWhileTheRowsAreWrittenOfAnotherPictureEncodesThatOne)
{
    const QImage stored = picture({1001, bandedHeight(QImage::Format_RGB888, 1001) * 2}, QImage::Format_RGB888,
                                  Fill::noise);
    QImage target = stored.copy();
    const std::optional<QByteArray> png = std::async(std::launch::async, [&] {
        PngEncodeAlongside encode(target);
        encode.rowsWritten(target.height());
        // The pixels fed during the rows differ from the ones passed to finish(), and the output
        // must be that of the picture finish() receives.
        return encode.finish(target.transformed(QTransform().rotate(90)));  // turned upright after decoding
    }).get();
    EXPECT_EQ(png, encodePng(stored.transformed(QTransform().rotate(90))));
}

TEST_F(PngBandsTest, AnEncodeBegunWhileTheRowsAreWrittenFailsWithABandAndStopsWhenAbandoned)
{
    const QImage source = picture({1001, bandedHeight(QImage::Format_RGB888, 1001) * 3}, QImage::Format_RGB888,
                                  Fill::noise);
    const int bands = bandsOf(source.format(), source.size());
    // More than two bands, so the first, middle and last bands below are three different ones.
    ASSERT_GT(bands, 2);
    static std::atomic<int> failing;
    PngBands::setBandFault([](int band) { return band == failing; });
    for (const int band : {0, bands / 2, bands - 1}) {
        failing = band;
        EXPECT_FALSE(encodeAlongsideRows(source)) << "band " << band;
    }
    PngBands::setBandFault(nullptr);

    // Abandoned halfway, also while every thread of the pool is held: the bands begun settle and the
    // encode ends without waiting for rows that never come.
    EXPECT_FALSE(encodeAlongsideRows(source, source.height() / 2));
    HeldPool held;
    // With the pool held no helper can start, and abandoning halfway must still return.
    EXPECT_FALSE(encodeAlongsideRows(source, source.height() / 2));
    const std::optional<QByteArray> png = encodeAlongsideRows(source);
    held.release();
    // A full encode with the pool held still succeeds and matches encodePng, byte for byte.
    ASSERT_TRUE(png) << "the thread writing the rows encodes them when no helper starts";
    EXPECT_EQ(png, encodePng(source));
}

}  // namespace
