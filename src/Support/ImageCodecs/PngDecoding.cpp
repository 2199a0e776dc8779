#include "Support/ImageCodecs/ImageFileDecoding.h"

#include "Support/ImageCodecs/ColourProfiles.h"

#include <QColorSpace>
#include <QPointF>
#include <QtEndian>

#include <png.h>

#include <array>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <vector>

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

// libpng reports damage it goes on after as a warning (with benign errors as warnings, as set below). Most
// change no pixel: a flawed text chunk, a profile libpng judges unfit and leaves out, as every reader does.
// These change what the pixels look like, and refuse the picture: a palette index past the palette (drawn
// black), image data that fails zlib's check once the rows are read (its pixels are not the ones written),
// and a chunk that says how the pixels look (transparency, gamma, chromaticities, sRGB, a profile) damaged,
// out of place or repeated, which libpng leaves out.
bool changesThePicture(const char* message)
{
    const QByteArrayView text(message);
    if (text.contains("palette index exceeding"))
        return true;
    if (text.size() < 6 || text[4] != ':')
        return false;
    const QByteArrayView chunk = text.first(4);
    const QByteArrayView what = text.sliced(6);
    if (chunk == "IDAT")
        return what != "Extra compressed data" && what != "Too much image data";  // else all zlib's complaints
    if (chunk == "tRNS")
        return true;  // transparency libpng leaves out, whatever the reason
    const bool describesColour = chunk == "gAMA" || chunk == "cHRM" || chunk == "sRGB" || chunk == "iCCP";
    return describesColour && (what == "CRC error" || what == "out of place" || what == "duplicate");
}

void noteWarning(png_structp png, png_const_charp message)
{
    if (message && changesThePicture(message))
        *static_cast<bool*>(png_get_error_ptr(png)) = true;
}

// What the header says and how it is decoded.
struct Header {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    QImage::Format format = QImage::Format_Invalid;
    int passes = 1;
    QColorSpace colorSpace;
    QByteArray iccProfile;  // one that no QColorSpace holds (a grey one, a lookup table), applied once decoded
    bool greyWithAlpha = false;  // grey pixels with alpha or a key colour, read as RGBA
    // A palette picture's rows are read as indices, one byte each, and looked up here: libpng would draw an
    // index past the palette black without a word, and the PNG format calls such an index an error.
    bool indexed = false;
    int paletteSize = 0;
    std::array<std::array<uchar, 4>, 256> palette{};  // RGBA
};

// The colour space of the pixels from the chunks that describe them; the file's ICC profile, which wins over
// the gamma and chromaticities, goes to `iccProfile` when no QColorSpace holds it.
QColorSpace colorSpaceOf(png_structp png, png_infop info, bool grey, QByteArray* iccProfile)
{
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 profileLength = 0;
    if (png_get_iCCP(png, info, &name, &compression, &profile, &profileLength) && profile) {
        const QByteArray bytes(reinterpret_cast<const char*>(profile), qsizetype(profileLength));
        const QColorSpace icc = grey ? QColorSpace() : keptColorSpaceOf(bytes);
        if (icc.isValid())
            return icc;
        *iccProfile = bytes;  // what the chunks below say stands should it not fit the pixels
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

enum class HeaderRead { read, failed, tooManyPixels };

// Reads the header chunks and sets the transforms that turn the rows into `format`: at 16 bits a channel
// for a 16-bit picture, unless that takes more than the byte limit. A picture past the pixel limit is
// judged on its header alone, before libpng takes memory for a row of its width. Holds no C++ object with a
// destructor, so libpng may jump out of it.
HeaderRead readHeader(png_structp png, png_infop info, const Limits& limits, Header* header)
{
    if (setjmp(png_jmpbuf(png)))
        return HeaderRead::failed;
    png_read_info(png, info);
    int bitDepth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(png, info, &header->width, &header->height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
    if (header->width < 1 || header->height < 1)
        return HeaderRead::failed;
    if (qint64(header->width) > limits.maximumPixels / qint64(header->height))
        return HeaderRead::tooManyPixels;
    const bool key = png_get_valid(png, info, PNG_INFO_tRNS);
    const bool grey = !(colorType & PNG_COLOR_MASK_COLOR) && colorType != PNG_COLOR_TYPE_PALETTE;
    const bool plainGrey = grey && !key && !(colorType & PNG_COLOR_MASK_ALPHA);
    const bool alpha = key || (colorType & PNG_COLOR_MASK_ALPHA);
    const qint64 deepPixelBytes = plainGrey ? 2 : 8;
    const bool deep = bitDepth == 16
        && qint64(header->width) * qint64(header->height) <= limits.maximumPixelBytes / deepPixelBytes;
    header->colorSpace = colorSpaceOf(png, info, plainGrey, &header->iccProfile);

    header->indexed = colorType == PNG_COLOR_TYPE_PALETTE;
    if (header->indexed) {
        png_colorp entries = nullptr;
        int count = 0;
        png_bytep alphas = nullptr;
        int alphaCount = 0;
        if (!png_get_PLTE(png, info, &entries, &count) || !entries || count < 1 || count > 256)
            return HeaderRead::failed;
        if (!key || !png_get_tRNS(png, info, &alphas, &alphaCount, nullptr) || !alphas)
            alphaCount = 0;
        header->paletteSize = count;
        for (int i = 0; i < count; ++i)
            header->palette[size_t(i)] = {entries[i].red, entries[i].green, entries[i].blue,
                                          uchar(i < alphaCount ? alphas[i] : 255)};
        if (bitDepth < 8)
            png_set_packing(png);
    }
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (key && !header->indexed)
        png_set_tRNS_to_alpha(png);  // the key colour, compared at the file's own depth, becomes transparent
    header->greyWithAlpha = grey && alpha;
    if (header->greyWithAlpha)
        png_set_gray_to_rgb(png);
    if (deep)
        png_set_swap(png);  // QImage's 16-bit samples are in the machine's order
    else if (bitDepth == 16)
        png_set_scale_16(png);  // each sample to the nearest 8-bit value, after the key colour is compared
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
    return HeaderRead::read;
}

// Looks a row of palette indices up into the picture's row y. False for an index past the palette.
bool lookUp(const Header& header, const uchar* indices, QImage* image, int y)
{
    const int channels = image->format() == QImage::Format_RGBA8888 ? 4 : 3;
    uchar* out = image->scanLine(y);
    bool inPalette = true;
    for (int x = 0; x < image->width(); ++x, out += channels) {
        inPalette = inPalette && indices[x] < header.paletteSize;
        std::memcpy(out, header.palette[indices[x]].data(), size_t(channels));
    }
    return inPalette;
}

// Reads every row into `image` (through `indices`, a row of them, or every row of an interlaced picture,
// for a palette picture), then the chunks after the pixels. `inPalette` becomes false for an index past
// the palette.
bool readRows(png_structp png, png_infop info, const Header* header, QImage* image, uchar* indices, bool* inPalette)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    const qsizetype width = image->width();
    for (int pass = 0; pass < header->passes; ++pass) {
        for (int y = 0; y < image->height(); ++y) {
            if (!header->indexed) {
                png_read_row(png, image->scanLine(y), nullptr);
                continue;
            }
            uchar* row = header->passes > 1 ? indices + y * width : indices;
            png_read_row(png, row, nullptr);
            if (header->passes == 1 && !lookUp(*header, row, image, y))
                *inPalette = false;
        }
    }
    for (int y = 0; header->indexed && header->passes > 1 && y < image->height(); ++y) {
        if (!lookUp(*header, indices + y * width, image, y))
            *inPalette = false;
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
    bool pictureChanged = false;
    png_structp png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &pictureChanged, fail, noteWarning, &memory,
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
    png_set_benign_errors(png, 1);  // reported to noteWarning, which judges them; a flawed picture still fails
    png_set_option(png, PNG_MAXIMUM_INFLATE_WINDOW, PNG_OPTION_ON);

    Header header;
    switch (readHeader(png, info, limits, &header)) {
    case HeaderRead::tooManyPixels:
        return unexpected(Refusal::tooManyPixels);
    case HeaderRead::failed:
        return unexpected(Refusal::unreadable);
    case HeaderRead::read:
        break;
    }
    if (pictureChanged)
        return unexpected(Refusal::unreadable);
    const qint64 bytesPerLine = qint64(png_get_rowbytes(png, info));
    const qint64 pixelBits = QImage::toPixelFormat(header.format).bitsPerPixel();
    const qint64 pixelBytes = qint64(header.width) * qint64(header.height) * pixelBits / 8;
    if (bytesPerLine != (header.indexed ? qint64(header.width) : qint64(header.width) * pixelBits / 8)
        || pixelBytes > limits.maximumPixelBytes)
        return unexpected(Refusal::unreadable);
    // Rows of the width just read: libpng keeps two of them, and one more for an interlaced picture.
    memory.cap = headerBytes + 4 * (bytesPerLine + 64);

    QImage image(int(header.width), int(header.height), header.format);
    if (image.isNull())
        return unexpected(Refusal::unreadable);
    std::vector<uchar> indices(header.indexed ? size_t(header.width) * (header.passes > 1 ? header.height : 1) : 0);
    bool inPalette = true;
    if (!readRows(png, info, &header, &image, indices.data(), &inPalette) || !inPalette || pictureChanged)
        return unexpected(Refusal::unreadable);
    if (header.colorSpace.isValid())
        image.setColorSpace(header.colorSpace);
    if (applyIccProfile(image, header.iccProfile, header.greyWithAlpha ? Pixels::greyWithAlpha : Pixels::asTheirFormat)
        == ProfileUse::failed)
        return unexpected(Refusal::unreadable);
    return Picture{std::move(image), 1};
}

}  // namespace corvalume::imagefiles
