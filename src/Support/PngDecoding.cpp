#include "Support/ImageFileDecoding.h"

#include <QColorSpace>
#include <QPointF>
#include <QtEndian>

#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>

namespace corvalume::imagefiles {

namespace pngdecoding {

namespace {

constexpr QByteArrayView signature("\x89PNG\r\n\x1a\n", 8);

// The largest chunk libpng may hold in memory, compressed or not: an ICC profile, the only one kept
// that can be large, rarely reaches one megabyte.
constexpr png_alloc_size_t maximumChunkBytes = 4 * 1024 * 1024;
// libpng's own memory for the header chunks (structures, zlib's window and tables, the chunk above).
constexpr qint64 headerBytes = 16 * 1024 * 1024;

// The chunks libpng reads; every other one, text, metadata or unknown, is stepped over unread.
constexpr png_byte ignoredChunks[] = "tEXt\0zTXt\0iTXt\0sPLT\0sCAL\0pCAL\0hIST\0bKGD\0pHYs\0oFFs\0sBIT\0tIME\0eXIf\0";

thread_local qint64 lastPeak = 0;

// Whether the chunks from the signature to IEND each lie within the data, and IEND is there: no length
// reaches past the end of the file, so nothing libpng reads or skips can ask for more than it holds.
bool chunksFitTheData(QByteArrayView data)
{
    qsizetype at = signature.size();
    while (data.size() - at >= 8) {
        const quint32 length = qFromBigEndian<quint32>(data.data() + at);
        if (length > 0x7fffffffu || qint64(length) + 12 > data.size() - at)
            return false;
        const bool end = std::memcmp(data.data() + at + 4, "IEND", 4) == 0;
        at += 12 + qsizetype(length);
        if (end)
            return true;
    }
    return false;
}

// libpng's memory for one decode: counted, and refused beyond `cap`.
struct Memory {
    qint64 cap = headerBytes;
    qint64 inUse = 0;
    qint64 peak = 0;
};

constexpr size_t blockHeader = 16;  // the size of each block, kept in front of it

png_voidp allocateCounted(png_structp png, png_alloc_size_t size)
{
    auto* memory = static_cast<Memory*>(png_get_mem_ptr(png));
    if (qint64(size) > memory->cap - memory->inUse)
        return nullptr;  // libpng reports it as out of memory, an error
    auto* block = static_cast<unsigned char*>(std::malloc(size + blockHeader));
    if (!block)
        return nullptr;
    std::memcpy(block, &size, sizeof size);
    memory->inUse += qint64(size);
    memory->peak = std::max(memory->peak, memory->inUse);
    return block + blockHeader;
}

void releaseCounted(png_structp png, png_voidp pointer)
{
    if (!pointer)
        return;
    auto* memory = static_cast<Memory*>(png_get_mem_ptr(png));
    auto* block = static_cast<unsigned char*>(pointer) - blockHeader;
    png_alloc_size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    memory->inUse -= qint64(size);
    std::free(block);
}

struct Source {
    QByteArrayView data;
    qsizetype at = 0;
};

void readBytes(png_structp png, png_bytep out, size_t length)
{
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    if (length > size_t(source->data.size() - source->at))
        png_error(png, "read past the end of the data");
    std::memcpy(out, source->data.data() + source->at, length);
    source->at += qsizetype(length);
}

[[noreturn]] void fail(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void ignoreWarning(png_structp, png_const_charp) {}

// What the header says and how it is decoded.
struct Header {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    QImage::Format format = QImage::Format_Invalid;
    int passes = 1;
    QColorSpace colorSpace;
    QByteArray greyProfile;  // a grey picture's ICC profile
};

QColorSpace colorSpaceOf(png_structp png, png_infop info, bool grey)
{
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 profileLength = 0;
    if (!grey && png_get_iCCP(png, info, &name, &compression, &profile, &profileLength) && profile) {
        const QColorSpace icc = QColorSpace::fromIccProfile(
            QByteArray(reinterpret_cast<const char*>(profile), qsizetype(profileLength)));
        if (icc.isValid())
            return icc;
    }
    if (png_get_valid(png, info, PNG_INFO_sRGB))
        return QColorSpace(QColorSpace::SRgb);
    png_fixed_point fileGamma = 0;
    if (!png_get_gAMA_fixed(png, info, &fileGamma) || fileGamma <= 0)
        return {};
    // The file's gamma encodes linear light as sample = light ^ fileGamma.
    const float gamma = 100000.0f / float(fileGamma);
    const bool linear = fileGamma == 100000;
    double wx = 0, wy = 0, rx = 0, ry = 0, gx = 0, gy = 0, bx = 0, by = 0;
    if (!grey && png_get_cHRM(png, info, &wx, &wy, &rx, &ry, &gx, &gy, &bx, &by)) {
        const QColorSpace chromatic = linear
            ? QColorSpace(QPointF(wx, wy), QPointF(rx, ry), QPointF(gx, gy), QPointF(bx, by),
                          QColorSpace::TransferFunction::Linear)
            : QColorSpace(QPointF(wx, wy), QPointF(rx, ry), QPointF(gx, gy), QPointF(bx, by),
                          QColorSpace::TransferFunction::Gamma, gamma);
        if (chromatic.isValid())
            return chromatic;
    }
    return linear ? QColorSpace(QColorSpace::Primaries::SRgb, QColorSpace::TransferFunction::Linear)
                  : QColorSpace(QColorSpace::Primaries::SRgb, gamma);
}

// Reads the header chunks and sets the transforms that turn the rows into `format`. Holds no C++ object
// with a destructor, so libpng may jump out of it.
bool readHeader(png_structp png, png_infop info, Header* header)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    int bitDepth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(png, info, &header->width, &header->height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
    const bool key = png_get_valid(png, info, PNG_INFO_tRNS);
    const bool deep = bitDepth == 16;
    const bool grey = !(colorType & PNG_COLOR_MASK_COLOR) && colorType != PNG_COLOR_TYPE_PALETTE;
    const bool plainGrey = grey && !key && !(colorType & PNG_COLOR_MASK_ALPHA);
    header->colorSpace = colorSpaceOf(png, info, plainGrey);
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 profileLength = 0;
    if (plainGrey && png_get_iCCP(png, info, &name, &compression, &profile, &profileLength) && profile)
        header->greyProfile = QByteArray(reinterpret_cast<const char*>(profile), qsizetype(profileLength));

    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (key)
        png_set_tRNS_to_alpha(png);  // the key colour, compared at the file's own depth, becomes transparent
    const bool alpha = key || (colorType & PNG_COLOR_MASK_ALPHA);
    if (grey && alpha)
        png_set_gray_to_rgb(png);
    if (deep)
        png_set_swap(png);  // QImage's 16-bit samples are in the machine's order
    if (grey && !alpha) {
        header->format = deep ? QImage::Format_Grayscale16 : QImage::Format_Grayscale8;
    } else if (alpha) {
        header->format = deep ? QImage::Format_RGBA64 : QImage::Format_RGBA8888;
    } else if (deep) {
        png_set_filler(png, 0xffff, PNG_FILLER_AFTER);
        header->format = QImage::Format_RGBX64;
    } else {
        header->format = QImage::Format_RGB888;
    }
    header->passes = interlace == PNG_INTERLACE_NONE ? 1 : png_set_interlace_handling(png);
    png_read_update_info(png, info);
    return true;
}

// Reads every row into `image`, then the chunks after the pixels.
bool readRows(png_structp png, png_infop info, QImage* image, int passes)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < image->height(); ++y)
            png_read_row(png, image->scanLine(y), nullptr);
    }
    png_read_end(png, info);
    return true;
}

}  // namespace

}  // namespace pngdecoding

qint64 lastPngLibraryPeakBytes()
{
    return pngdecoding::lastPeak;
}

Decoded decodePng(QByteArrayView data, const Limits& limits)
{
    using namespace pngdecoding;
    lastPeak = 0;
    if (!data.startsWith(signature) || !chunksFitTheData(data))
        return unexpected(Refusal::unreadable);

    Memory memory;
    png_structp png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, fail, ignoreWarning, &memory,
                                               allocateCounted, releaseCounted);
    if (!png)
        return unexpected(Refusal::unreadable);
    png_infop info = png_create_info_struct(png);
    struct Cleanup {
        png_structp* png;
        png_infop* info;
        Memory* memory;
        ~Cleanup()
        {
            png_destroy_read_struct(png, info, nullptr);
            lastPeak = memory->peak;
        }
    } cleanup{&png, &info, &memory};
    if (!info)
        return unexpected(Refusal::unreadable);

    Source source{data, 0};
    png_set_read_fn(png, &source, readBytes);
    png_set_chunk_malloc_max(png, maximumChunkBytes);
    png_set_chunk_cache_max(png, 64);
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);  // the pixel rule below is the limit
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, ignoredChunks, int(sizeof ignoredChunks / 5));
    png_set_benign_errors(png, 1);  // a flawed ancillary chunk is left out; a flawed picture still fails
    png_set_option(png, PNG_MAXIMUM_INFLATE_WINDOW, PNG_OPTION_ON);

    Header header;
    if (!readHeader(png, info, &header))
        return unexpected(Refusal::unreadable);
    if (header.width < 1 || header.height < 1)
        return unexpected(Refusal::unreadable);
    if (qint64(header.width) > limits.maximumPixels / qint64(header.height))
        return unexpected(Refusal::tooManyPixels);
    const qint64 bytesPerLine = qint64(png_get_rowbytes(png, info));
    const qint64 pixelBits = QImage::toPixelFormat(header.format).bitsPerPixel();
    if (bytesPerLine != qint64(header.width) * pixelBits / 8
        || bytesPerLine * qint64(header.height) > limits.maximumPixelBytes)
        return unexpected(Refusal::unreadable);
    // Rows of the width just read: libpng keeps two of them, and one more for an interlaced picture.
    memory.cap = headerBytes + 4 * (bytesPerLine + 64);

    QImage image(int(header.width), int(header.height), header.format);
    if (image.isNull())
        return unexpected(Refusal::unreadable);
    if (!readRows(png, info, &image, header.passes))
        return unexpected(Refusal::unreadable);
    if (header.colorSpace.isValid())
        image.setColorSpace(header.colorSpace);
    convertGreyToSrgb(image, header.greyProfile);  // a grey profile wins over the gamma, as in colour
    return Picture{std::move(image), 1};
}

}  // namespace corvalume::imagefiles
