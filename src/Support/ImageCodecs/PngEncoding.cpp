#include "Support/ImageCodecs/PngEncoding.h"

#include "Support/LargePages.h"

#include <QColorSpace>
#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <QtEndian>

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <csetjmp>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace corvalume {

namespace {

// How the rows of a QImage map onto a PNG's pixels.
struct Layout {
    int colorType = PNG_COLOR_TYPE_RGB;
    int bitDepth = 8;
    bool bgr = false;     // bytes stored as B, G, R (QImage's 32-bit formats on little-endian machines)
    bool filler = false;  // a fourth, unused byte after the colour
    bool swap16 = false;  // 16-bit samples stored little-endian

    int channels() const
    {
        return colorType == PNG_COLOR_TYPE_GRAY ? 1 : colorType == PNG_COLOR_TYPE_RGB ? 3 : 4;
    }
    // The bytes of one row of PNG samples, without its filter byte.
    qsizetype rowBytes(int width) const { return qsizetype(width) * channels() * (bitDepth / 8); }
    bool rowsNeedPacking() const { return bgr || filler || swap16; }
};

std::optional<Layout> layoutOf(QImage::Format format)
{
    constexpr bool little = Q_BYTE_ORDER == Q_LITTLE_ENDIAN;
    switch (format) {
    case QImage::Format_RGB32:
        if (!little)
            return std::nullopt;
        return Layout{.colorType = PNG_COLOR_TYPE_RGB, .bgr = true, .filler = true};
    case QImage::Format_ARGB32:
        if (!little)
            return std::nullopt;
        return Layout{.colorType = PNG_COLOR_TYPE_RGB_ALPHA, .bgr = true};
    case QImage::Format_RGB888:
        return Layout{.colorType = PNG_COLOR_TYPE_RGB};
    case QImage::Format_RGBX8888:
        return Layout{.colorType = PNG_COLOR_TYPE_RGB, .filler = true};
    case QImage::Format_RGBA8888:
        return Layout{.colorType = PNG_COLOR_TYPE_RGB_ALPHA};
    case QImage::Format_Grayscale8:
        return Layout{.colorType = PNG_COLOR_TYPE_GRAY};
    case QImage::Format_Grayscale16:
        return Layout{.colorType = PNG_COLOR_TYPE_GRAY, .bitDepth = 16, .swap16 = little};
    case QImage::Format_RGBX64:
        return Layout{.colorType = PNG_COLOR_TYPE_RGB, .bitDepth = 16, .filler = true, .swap16 = little};
    case QImage::Format_RGBA64:
        return Layout{.colorType = PNG_COLOR_TYPE_RGB_ALPHA, .bitDepth = 16, .swap16 = little};
    default:
        return std::nullopt;
    }
}

bool hasGrayColorTable(const QImage& image)
{
    const QList<QRgb> table = image.colorTable();
    return !table.isEmpty() && std::all_of(table.cbegin(), table.cend(), [](QRgb c) {
        return qAlpha(c) == 255 && qRed(c) == qGreen(c) && qGreen(c) == qBlue(c);
    });
}

// The image in a format the encoder writes directly, converting only when it must.
QImage writableImage(const QImage& image)
{
    if (layoutOf(image.format()))
        return image;
    if (hasGrayColorTable(image))
        return image.convertToFormat(QImage::Format_Grayscale8);
    const QPixelFormat pixel = image.pixelFormat();
    const bool deep = pixel.channelCount() > 0 && pixel.bitsPerPixel() / pixel.channelCount() > 8;
    if (deep)
        return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_RGBA64 : QImage::Format_RGBX64);
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

// The picture as the encoder writes it.
struct Picture {
    QImage image;
    Layout layout;
    QByteArray iccProfile;  // empty for plain sRGB
    png_fixed_point greyGamma = 0;  // a grey picture's gamma (as PNG's gAMA stores it), 0 for sRGB
};

struct Sink {
    QByteArray* out;
    bool failed = false;
};

void writeBytes(png_structp png, png_bytep data, size_t length)
{
    auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
    try {
        sink->out->append(reinterpret_cast<const char*>(data), qsizetype(length));
        return;
    } catch (const std::bad_alloc&) {
        sink->failed = true;
    }
    png_error(png, "out of memory");
}

// libpng's and zlib's working memory for one encode (about 300 KiB for a screenshot: the deflate window,
// its hash chains, the row buffers), taken from one block in huge pages and given back at once when the
// encode ends. From the allocator those pages would be faulted in afresh for every screenshot, which
// cost about a third of the encode. What does not fit comes from the allocator, as everything does when
// the block is empty.
struct EncoderMemory {
    explicit EncoderMemory(size_t bytes) : pages(LargePages::map(bytes)) {}
    ~EncoderMemory() { LargePages::unmap(pages); }
    EncoderMemory(const EncoderMemory&) = delete;
    EncoderMemory& operator=(const EncoderMemory&) = delete;

    bool holds(const void* p) const
    {
        const auto* byte = static_cast<const unsigned char*>(p);
        return pages.data && byte >= pages.data && byte < pages.data + pages.size;
    }

    LargePages pages;
    size_t used = 0;
};

png_voidp allocate(png_structp png, png_alloc_size_t size)
{
    auto* memory = static_cast<EncoderMemory*>(png_get_mem_ptr(png));
    constexpr size_t alignment = 64;
    if (memory->pages.data && size <= memory->pages.size - memory->used) {
        const size_t rounded = (size + alignment - 1) / alignment * alignment;
        if (rounded <= memory->pages.size - memory->used) {
            void* block = memory->pages.data + memory->used;
            memory->used += rounded;
            return block;
        }
    }
    return std::malloc(size);
}

void release(png_structp png, png_voidp block)
{
    // Blocks of the encoder's memory go back with it.
    if (!static_cast<EncoderMemory*>(png_get_mem_ptr(png))->holds(block))
        std::free(block);
}

void flushNothing(png_structp) {}
void ignoreWarning(png_structp, png_const_charp) {}
[[noreturn]] void raiseError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

enum class LibpngPart {
    whole,  // the whole PNG, in one deflate stream
    head,   // the signature and the chunks before the pixels
};

// Runs libpng over the picture. Holds no C++ object with a destructor, so libpng may jump out of it.
bool writeWithLibpng(png_structp png, png_infop info, const Picture& picture, LibpngPart part, Sink* sink)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    const QImage& image = picture.image;
    const Layout& layout = picture.layout;
    png_set_write_fn(png, sink, writeBytes, flushNothing);
    png_set_benign_errors(png, 1);  // a colour profile libpng dislikes is left out, not fatal
    png_set_IHDR(png, info, png_uint_32(image.width()), png_uint_32(image.height()), layout.bitDepth,
                 layout.colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!picture.iccProfile.isEmpty())
        png_set_iCCP(png, info, "icc", PNG_COMPRESSION_TYPE_BASE,
                     reinterpret_cast<png_const_bytep>(picture.iccProfile.constData()),
                     png_uint_32(picture.iccProfile.size()));
    if (picture.greyGamma > 0)
        png_set_gAMA_fixed(png, info, picture.greyGamma);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    if (part == LibpngPart::head)
        return true;
    if (layout.bgr)
        png_set_bgr(png);
    if (layout.filler)
        png_set_filler(png, 0, PNG_FILLER_AFTER);
    if (layout.swap16)
        png_set_swap(png);
    for (int y = 0; y < image.height(); ++y)
        png_write_row(png, image.constScanLine(y));
    png_write_end(png, info);
    return true;
}

std::optional<QByteArray> encodeWithLibpng(const Picture& picture, LibpngPart part)
{
    // The head alone needs no more than a few kilobytes: those come from the allocator.
    EncoderMemory memory(part == LibpngPart::whole ? LargePages::hugePageSize : 0);
    png_structp png = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, nullptr, raiseError, ignoreWarning, &memory,
                                                allocate, release);
    if (!png)
        return std::nullopt;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return std::nullopt;
    }

    QByteArray out;
    Sink sink{&out};
    const bool written = writeWithLibpng(png, info, picture, part, &sink);
    png_destroy_write_struct(&png, &info);
    if (!written || sink.failed)
        return std::nullopt;
    return out;
}

// --- Encoding in bands ---
//
// The pixel data of a PNG is one zlib stream of filtered rows. Each band of rows is filtered and deflated
// on its own (raw deflate, level 1), ending in a full flush that byte-aligns it and leaves nothing for
// the next band to refer back to, so the bands' outputs join into one valid stream. The first band
// carries the zlib header, the last ends the stream and is followed by the Adler-32 of all filtered
// rows, combined from the bands' own. Every band becomes one IDAT chunk, written in order. The Up filter
// of a band's first row reads the last row of the band above, so the filtered rows are those of one
// stream.

std::atomic<qsizetype> parallelFrom = PngBands::parallelBytes;
std::atomic<bool (*)(int)> bandFault = nullptr;

constexpr unsigned char zlibHeader[] = {0x78, 0x01};  // deflate, 32 KiB window, fastest level
constexpr unsigned char pngEnd[] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
constexpr unsigned char upFilter = 2;
constexpr qsizetype firstBandBuffer = 64 * 1024;
constexpr qsizetype windowBytesPerThread = 1024 * 1024;

struct BandPlan {
    const Picture* picture = nullptr;
    qsizetype rowBytes = 0;  // PNG sample bytes of a row, without the filter byte
    int rowsPerBand = 0;
    int bands = 0;
};

BandPlan planBands(const Picture& picture)
{
    BandPlan plan;
    plan.picture = &picture;
    plan.rowBytes = picture.layout.rowBytes(picture.image.width());
    plan.rowsPerBand = PngBands::rowsPerBand(plan.rowBytes, picture.image.height());
    plan.bands = int((qsizetype(picture.image.height()) + plan.rowsPerBand - 1) / plan.rowsPerBand);
    return plan;
}

// One row of the image as PNG samples, as libpng's bgr, filler and swap transforms make it.
void packRow(const Layout& layout, const uchar* in, uchar* out, int width)
{
    if (layout.bgr) {  // 8-bit B, G, R in memory, then an unused byte or alpha
        if (layout.filler) {
            for (int x = 0; x < width; ++x, in += 4, out += 3) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
            }
        } else {
            for (int x = 0; x < width; ++x, in += 4, out += 4) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
                out[3] = in[3];
            }
        }
        return;
    }
    const int sampleBytes = layout.bitDepth / 8;
    const int outPixel = layout.channels() * sampleBytes;
    const int inPixel = outPixel + (layout.filler ? sampleBytes : 0);
    const int swap = layout.swap16 ? 1 : 0;  // the two bytes of a 16-bit sample trade places
    for (int x = 0; x < width; ++x, in += inPixel, out += outPixel) {
        for (int byte = 0; byte < outPixel; ++byte)
            out[byte] = in[byte ^ swap];
    }
}

struct CompressedBand {
    QByteArray data;      // the band's deflate output (after the zlib header for the first band)
    uLong adler = 0;      // Adler-32 of the band's filtered rows
    qsizetype filteredBytes = 0;
    uLong crc = 0;        // CRC-32 of `data`
};

// Deflates `length` bytes into `out`, which grows when full; `written` counts its bytes in use.
bool deflateInto(z_stream& stream, const uchar* bytes, qsizetype length, int flush, QByteArray& out,
                 qsizetype& written)
{
    stream.next_in = const_cast<uchar*>(bytes);
    stream.avail_in = uInt(length);
    for (;;) {
        if (written == out.size())
            out.resize(out.size() + out.size() / 2 + 4096);
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + written);
        stream.avail_out = uInt(std::min<qsizetype>(out.size() - written, std::numeric_limits<uInt>::max()));
        const uInt room = stream.avail_out;
        const int status = deflate(&stream, flush);
        written += room - stream.avail_out;
        if (status == Z_STREAM_ERROR)
            return false;
        if (flush == Z_FINISH ? status == Z_STREAM_END : stream.avail_in == 0 && stream.avail_out > 0)
            return true;
    }
}

// A thread's deflate stream, kept from band to band and from encode to encode while the thread lives:
// a fresh one is some 270 KiB of memory faulted in anew.
class BandCompressor {
public:
    BandCompressor() = default;
    ~BandCompressor()
    {
        if (m_ready)
            deflateEnd(&m_stream);
    }
    BandCompressor(const BandCompressor&) = delete;
    BandCompressor& operator=(const BandCompressor&) = delete;

    // Filters and deflates one band into `buffer`, which it resizes; absent when zlib fails. Throws
    // std::bad_alloc.
    std::optional<CompressedBand> compress(const BandPlan& plan, int band, QByteArray buffer);

private:
    z_stream m_stream{};
    bool m_ready = false;
};

std::optional<CompressedBand> BandCompressor::compress(const BandPlan& plan, int band, QByteArray buffer)
{
    if (m_ready) {
        deflateReset(&m_stream);
    } else {
        if (deflateInit2(&m_stream, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            return std::nullopt;
        m_ready = true;
    }
    const QImage& image = plan.picture->image;
    const Layout& layout = plan.picture->layout;
    const int first = band * plan.rowsPerBand;
    const int end = std::min(image.height(), first + plan.rowsPerBand);
    const bool last = band == plan.bands - 1;

    // The rows as PNG samples: straight from the image when its bytes are the PNG's, else packed.
    const bool packing = layout.rowsNeedPacking();
    std::vector<uchar> previousRow(plan.rowBytes), currentRow(packing ? plan.rowBytes : 0);
    std::vector<uchar> filtered(plan.rowBytes + 1);
    const auto row = [&](int y, std::vector<uchar>& buffer) {
        if (!packing)
            return image.constScanLine(y);
        packRow(layout, image.constScanLine(y), buffer.data(), image.width());
        return static_cast<const uchar*>(buffer.data());
    };
    const uchar* previous = first > 0 ? row(first - 1, previousRow) : previousRow.data();  // zeros above the image

    CompressedBand out{std::move(buffer)};
    out.filteredBytes = qsizetype(end - first) * (plan.rowBytes + 1);
    // A band of a screenshot deflates to a few KiB: a small buffer that grows when it must stays in the
    // allocator's reused memory, where a buffer for the worst case would be fresh pages each time. (Made
    // at its exact size: resize() would round it up to a power of two, past what the allocator reuses.)
    const qsizetype worstCase = qsizetype(deflateBound(&m_stream, uLong(out.filteredBytes))) + 64;
    if (out.data.capacity() >= std::min(worstCase, firstBandBuffer))
        out.data.resize(out.data.capacity());
    else
        out.data = QByteArray(std::min(worstCase, firstBandBuffer), Qt::Uninitialized);
    qsizetype written = 0;
    if (band == 0) {
        std::copy(std::begin(zlibHeader), std::end(zlibHeader), out.data.data());
        written = sizeof zlibHeader;
    }
    out.adler = adler32(0, nullptr, 0);
    filtered[0] = upFilter;
    for (int y = first; y < end; ++y) {
        const uchar* current = row(y, currentRow);
        for (qsizetype i = 0; i < plan.rowBytes; ++i)
            filtered[i + 1] = uchar(current[i] - previous[i]);
        out.adler = adler32(out.adler, filtered.data(), uInt(filtered.size()));
        if (y == (first + end) / 2) {
            if (const auto fails = bandFault.load(); fails && fails(band))
                return std::nullopt;
        }
        const int flush = y + 1 < end ? Z_NO_FLUSH : last ? Z_FINISH : Z_FULL_FLUSH;
        if (!deflateInto(m_stream, filtered.data(), qsizetype(filtered.size()), flush, out.data, written))
            return std::nullopt;
        if (packing) {
            std::swap(previousRow, currentRow);
            previous = previousRow.data();
        } else {
            previous = current;
        }
    }
    out.data.resize(written);
    out.crc = crc32(0, reinterpret_cast<const Bytef*>(out.data.constData()), uInt(out.data.size()));
    return out;
}

void appendBigEndian(QByteArray& out, quint32 value)
{
    const quint32 big = qToBigEndian(value);
    out.append(reinterpret_cast<const char*>(&big), sizeof big);
}

// One banded encode, shared by the threads that take part. Each claims the next band and compresses it;
// whoever finishes a band while no one is writing writes the finished bands into the PNG, in order. A band
// is claimed only within a window past the last one written, about a megabyte of pixel bytes per thread,
// so that a thread held up costs a few bands of memory, not the whole output, while the others go on.
// The buffers of bands written take the next bands: fresh memory costs a page fault every 4 KiB, which on
// a virtual machine can cost more than compressing them.
class BandedEncode {
public:
    BandedEncode(const BandPlan& plan, int threads, int rowsReady, QByteArray& png)
        : m_bands(plan.bands)
        , m_window(threads * int(std::max<qsizetype>(2, windowBytesPerThread / (plan.rowsPerBand * plan.rowBytes))))
        , m_plan(&plan)
        , m_png(&png)
        , m_unwritten(size_t(plan.bands))
        , m_rowsReady(rowsReady)
    {
        m_spareBuffers.reserve(size_t(plan.bands));  // so that giving one back never allocates
    }

    // Compresses bands until none is left to claim. A thread that comes after the last band was claimed
    // leaves at once: it never touches the plan or the PNG, which may be gone by then.
    void takePart()
    {
        static thread_local BandCompressor compressor;
        for (int band = claim(); band < m_bands; band = claim()) {
            std::optional<CompressedBand> compressed;
            if (!m_failed) {
                try {
                    compressed = compressor.compress(*m_plan, band, spareBuffer());
                } catch (const std::bad_alloc&) {
                }
            }
            finish(band, std::move(compressed));
        }
    }

    // Rows [0, rows) of the picture are final: the bands within them may be compressed. Threads waiting
    // for rows are woken only when a band's last row is among the new ones.
    void rowsReady(int rows)
    {
        std::lock_guard lock(m_mutex);
        const int before = m_rowsReady;
        m_rowsReady = rows;
        const int perBand = m_plan->rowsPerBand;
        if (rows / perBand != before / perBand || rows == m_plan->picture->image.height())
            m_progress.notify_all();
    }

    // No more rows will come: the bands not yet compressed are dropped, and wait() answers false.
    void abandon()
    {
        std::lock_guard lock(m_mutex);
        m_failed = true;
        m_progress.notify_all();
    }

    // Waits until every band is settled; whether all of them are in the PNG.
    bool wait()
    {
        std::unique_lock lock(m_mutex);
        m_settled.wait(lock, [this] { return m_settledBands == m_bands && !m_writing; });
        return !m_failed && m_written == m_bands;
    }

private:
    // The next band, once it is inside the window and its rows are final; m_bands when none is left. The
    // bands between the last written and the next belong to threads at work, so the window always opens
    // again; the rows come from the thread writing the picture, or the encode is abandoned.
    int claim()
    {
        std::unique_lock lock(m_mutex);
        m_progress.wait(lock, [this] { return m_next >= m_bands || m_failed || m_next < m_written + m_window; });
        if (m_next >= m_bands)
            return m_bands;
        const int band = m_next++;
        const int lastRow = std::min(m_plan->picture->image.height(), (band + 1) * m_plan->rowsPerBand);
        m_progress.wait(lock, [&] { return m_failed || m_rowsReady >= lastRow; });
        return band;
    }

    QByteArray spareBuffer()
    {
        std::lock_guard lock(m_mutex);
        if (m_spareBuffers.empty())
            return {};
        QByteArray buffer = std::move(m_spareBuffers.back());
        m_spareBuffers.pop_back();
        return buffer;
    }

    void finish(int band, std::optional<CompressedBand> compressed)
    {
        std::unique_lock lock(m_mutex);
        ++m_settledBands;
        if (compressed)
            m_unwritten[size_t(band)] = std::move(compressed);
        else
            m_failed = true;
        if (m_writing)
            return;  // the thread writing takes this band too when its turn comes
        m_writing = true;
        while (!m_failed && m_written < m_bands && m_unwritten[size_t(m_written)]) {
            CompressedBand next = std::move(*m_unwritten[size_t(m_written)]);
            m_unwritten[size_t(m_written)].reset();
            const bool last = m_written + 1 == m_bands;
            lock.unlock();
            const bool written = write(next, last);
            lock.lock();
            if (!written)
                m_failed = true;
            ++m_written;
            m_spareBuffers.push_back(std::move(next.data));
            m_progress.notify_all();
        }
        m_writing = false;
        if (m_failed)
            m_progress.notify_all();  // the rest is claimed and dropped at once
        if (m_settledBands == m_bands)
            m_settled.notify_all();
    }

    // Appends one band as an IDAT chunk; only ever one thread at a time.
    bool write(const CompressedBand& band, bool last)
    {
        static const uLong idatCrc = crc32(0, reinterpret_cast<const Bytef*>("IDAT"), 4);
        m_adler = adler32_combine(m_adler, band.adler, z_off_t(band.filteredBytes));
        uLong crc = crc32_combine(idatCrc, band.crc, z_off_t(band.data.size()));
        try {
            appendBigEndian(*m_png, quint32(band.data.size() + (last ? 4 : 0)));
            m_png->append("IDAT", 4);
            m_png->append(band.data);
            if (last) {
                const quint32 adler = qToBigEndian(quint32(m_adler));
                m_png->append(reinterpret_cast<const char*>(&adler), sizeof adler);
                crc = crc32(crc, reinterpret_cast<const Bytef*>(&adler), sizeof adler);
            }
            appendBigEndian(*m_png, quint32(crc));
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

    const int m_bands;
    const int m_window;
    const BandPlan* m_plan;
    QByteArray* m_png;
    std::atomic<bool> m_failed = false;
    std::mutex m_mutex;
    std::condition_variable m_progress;  // a band written, a band's rows final, or the encode failed
    std::condition_variable m_settled;
    int m_next = 0;  // the next band to claim
    int m_settledBands = 0;
    bool m_writing = false;
    int m_written = 0;  // bands in the PNG
    std::vector<std::optional<CompressedBand>> m_unwritten;
    std::vector<QByteArray> m_spareBuffers;
    int m_rowsReady = 0;  // rows of the picture that are final
    uLong m_adler = adler32(0, nullptr, 0);  // of the bands written
};

bool onGuiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// How many threads compress a plan's bands at the same time: none beyond the machine's cores or the
// global pool's limit. Fewer than two means one stream.
int bandThreads(const BandPlan& plan)
{
    if (plan.bands < 2 || plan.rowBytes * plan.picture->image.height() < parallelFrom.load())
        return 1;
    return std::min({plan.bands, QThread::idealThreadCount(), QThreadPool::globalInstance()->maxThreadCount()});
}

// Starts writing the plan's bands into `png`, which holds the PNG's head: `helpers` threads of the global
// pool take part, on the bands whose rows are final (the first `rowsReady`, more as rowsReady() says).
// Helpers queued behind a busy pool find the work done when they start. Absent when out of memory.
std::shared_ptr<BandedEncode> startBands(const BandPlan& plan, int threads, int helpers, int rowsReady, QByteArray& png)
{
    std::shared_ptr<BandedEncode> encode;
    try {
        encode = std::make_shared<BandedEncode>(plan, threads, rowsReady, png);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    try {
        // Room for the whole stream at the worst: growing would copy the PNG, and pages of the room that
        // are never written are never resident.
        const uLong filteredBytes = uLong(plan.picture->image.height()) * uLong(plan.rowBytes + 1);
        png.reserve(png.size() + qsizetype(compressBound(filteredBytes)) + qsizetype(plan.bands) * 96 + 64);
    } catch (const std::bad_alloc&) {
    }
    // Past its first 2 to 4 MiB, the PNG is written into huge pages: the one thread writing it takes a
    // page fault every 2 MiB instead of every 4 KiB, which for a photo's 18 MiB took a third of the encode
    // on a virtual machine. A smaller PNG never reaches them, and what the last one holds beyond the end
    // goes when the room is given back.
    if (png.capacity() > qsizetype(LargePages::hugePageSize))
        LargePages::preferHugePages(png.data() + LargePages::hugePageSize,
                                    size_t(png.capacity()) - LargePages::hugePageSize);
    for (int helper = 0; helper < helpers; ++helper)
        QThreadPool::globalInstance()->start([encode] { encode->takePart(); });
    return encode;
}

// The calling thread's part once every row is final: it compresses bands until none is left to claim, so
// it never waits for a band nobody has started, and an encode called from a saturated pool moves on. The
// GUI thread only waits: a thread of its own takes its part, as a full pool starts nothing, not even on a
// thread reserved in it. Whether every band is in the PNG.
bool completeBands(const std::shared_ptr<BandedEncode>& encode)
{
    std::thread standIn;
    if (onGuiThread()) {
        try {
            standIn = std::thread([encode] { encode->takePart(); });
        } catch (const std::exception&) {
            // Out of threads: the GUI thread does its part rather than lose the picture.
        }
    }
    if (!standIn.joinable())
        encode->takePart();
    const bool written = encode->wait();
    if (standIn.joinable())
        standIn.join();
    return written;
}

// Writes the plan's bands into `png`, which holds the PNG's head, on `threads` threads: the calling thread
// and helpers from the global pool.
bool encodeBands(const BandPlan& plan, int threads, QByteArray& png)
{
    const std::shared_ptr<BandedEncode> encode
        = startBands(plan, threads, threads - 1, plan.picture->image.height(), png);
    return encode && completeBands(encode);
}

// The picture as the encoder writes `source`, with its colour information; absent when it cannot be
// written. With `convert` false, only a picture whose pixels are written as they are.
std::optional<Picture> pictureOf(const QImage& source, bool convert)
{
    if (source.isNull() || (!convert && !layoutOf(source.format())))
        return std::nullopt;
    Picture picture{writableImage(source), {}, {}};
    const std::optional<Layout> layout = layoutOf(picture.image.format());
    if (picture.image.isNull() || !layout)
        return std::nullopt;
    picture.layout = *layout;

    // Pixels that are plain sRGB need no profile; any other colour space is carried as ICC data. A PNG
    // refuses an RGB profile for grey pixels, so a grey picture carries its gamma instead: all a grey's
    // tone needs, whatever the primaries.
    const QColorSpace colorSpace = picture.image.colorSpace();
    if (colorSpace.isValid() && colorSpace != QColorSpace(QColorSpace::SRgb)) {
        if (picture.layout.colorType != PNG_COLOR_TYPE_GRAY)
            picture.iccProfile = colorSpace.iccProfile();
        else if (colorSpace.transferFunction() == QColorSpace::TransferFunction::Linear)
            picture.greyGamma = PNG_FP_1;
        else if (colorSpace.transferFunction() == QColorSpace::TransferFunction::Gamma && colorSpace.gamma() > 0)
            picture.greyGamma = png_fixed_point(std::lround(PNG_FP_1 / colorSpace.gamma()));
    }
    return picture;
}

// The PNG's last chunk after its bands; the room never written given back, in place.
std::optional<QByteArray> endPng(QByteArray png)
{
    try {
        png.append(reinterpret_cast<const char*>(pngEnd), sizeof pngEnd);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    png.squeeze();
    return png;
}

}  // namespace

std::optional<QByteArray> encodePng(const QImage& source)
{
    const std::optional<Picture> picture = pictureOf(source, true);
    if (!picture)
        return std::nullopt;
    const BandPlan plan = planBands(*picture);
    const int threads = bandThreads(plan);
    if (threads < 2)
        return encodeWithLibpng(*picture, LibpngPart::whole);
    std::optional<QByteArray> png = encodeWithLibpng(*picture, LibpngPart::head);
    if (!png || !encodeBands(plan, threads, *png))
        return std::nullopt;
    return endPng(std::move(*png));
}

struct PngEncodeAlongside::State {
    QImage source;
    std::optional<Picture> picture;
    BandPlan plan;
    std::optional<QByteArray> png;          // the head, then the bands as they are written
    std::shared_ptr<BandedEncode> encode;  // absent when the finished picture is encoded whole

    // Drops the bands not yet compressed; returns once the bands begun have settled, as they read the
    // picture and write the PNG.
    void abandon()
    {
        if (!encode)
            return;
        encode->abandon();
        completeBands(encode);
        encode.reset();
    }
};

PngEncodeAlongside::PngEncodeAlongside(const QImage& image) : m_state(std::make_unique<State>())
{
    State& state = *m_state;
    state.source = image;
    state.picture = pictureOf(image, false);
    if (!state.picture)
        return;
    state.plan = planBands(*state.picture);
    const int threads = bandThreads(state.plan);
    if (threads < 2)
        return;  // one stream: nothing to share out while the rows come
    state.png = encodeWithLibpng(*state.picture, LibpngPart::head);
    if (!state.png)
        return;
    // The thread writing the rows takes its part once they are written: until then the helpers have the
    // cores it leaves.
    state.encode = startBands(state.plan, threads, threads - 1, 0, *state.png);
}

PngEncodeAlongside::~PngEncodeAlongside()
{
    m_state->abandon();
}

void PngEncodeAlongside::rowsWritten(int rows)
{
    if (m_state->encode)
        m_state->encode->rowsReady(rows);
}

std::optional<QByteArray> PngEncodeAlongside::finish(const QImage& image)
{
    State& state = *m_state;
    const bool same = image.constBits() == state.source.constBits() && image.size() == state.source.size()
        && image.format() == state.source.format() && image.colorSpace() == state.source.colorSpace();
    if (!state.encode || !same) {
        state.abandon();
        return encodePng(image);
    }
    state.encode->rowsReady(state.picture->image.height());
    const std::shared_ptr<BandedEncode> encode = std::move(state.encode);
    if (!completeBands(encode))
        return std::nullopt;
    return endPng(std::move(*state.png));
}

namespace PngBands {

int rowsPerBand(qsizetype rowBytes, int height)
{
    const qsizetype bandBytes
        = std::clamp(rowBytes * height / bandsWanted, smallestBandBytes, largestBandBytes);
    return int(std::clamp<qsizetype>(bandBytes / std::max<qsizetype>(rowBytes, 1), 1, std::max(height, 1)));
}

void setParallelBytes(qsizetype bytes)
{
    parallelFrom = bytes;
}

void setBandFault(bool (*fails)(int band))
{
    bandFault = fails;
}

}  // namespace PngBands

}  // namespace corvalume
