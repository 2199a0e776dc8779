#include "Support/PngEncoding.h"

#include "Support/LargePages.h"

#include <QColorSpace>

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <new>

namespace corvalume {

namespace {

// How the rows of a QImage map onto a PNG's pixels.
struct Layout {
    int colorType = PNG_COLOR_TYPE_RGB;
    int bitDepth = 8;
    bool bgr = false;     // bytes stored as B, G, R (QImage's 32-bit formats on little-endian machines)
    bool filler = false;  // a fourth, unused byte after the colour
    bool swap16 = false;  // 16-bit samples stored little-endian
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
// cost about a third of the encode. What does not fit comes from the allocator.
struct EncoderMemory {
    EncoderMemory() = default;
    ~EncoderMemory() { LargePages::unmap(pages); }
    EncoderMemory(const EncoderMemory&) = delete;
    EncoderMemory& operator=(const EncoderMemory&) = delete;

    bool holds(const void* p) const
    {
        const auto* byte = static_cast<const unsigned char*>(p);
        return pages.data && byte >= pages.data && byte < pages.data + pages.size;
    }

    LargePages pages = LargePages::map(LargePages::hugePageSize);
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

// Runs libpng over the rows. Holds no C++ object with a destructor, so libpng may jump out of it.
bool writeRows(png_structp png, png_infop info, const QImage& image, const Layout& layout,
               const QByteArray& iccProfile, Sink* sink)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, sink, writeBytes, flushNothing);
    png_set_benign_errors(png, 1);  // a colour profile libpng dislikes is left out, not fatal
    png_set_IHDR(png, info, png_uint_32(image.width()), png_uint_32(image.height()), layout.bitDepth,
                 layout.colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!iccProfile.isEmpty())
        png_set_iCCP(png, info, "icc", PNG_COMPRESSION_TYPE_BASE,
                     reinterpret_cast<png_const_bytep>(iccProfile.constData()), png_uint_32(iccProfile.size()));
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_compression_level(png, 1);
    png_write_info(png, info);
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

}  // namespace

std::optional<QByteArray> encodePng(const QImage& source)
{
    if (source.isNull())
        return std::nullopt;
    const QImage image = writableImage(source);
    const std::optional<Layout> layout = layoutOf(image.format());
    if (image.isNull() || !layout)
        return std::nullopt;

    // Pixels that are plain sRGB need no profile; any other colour space is carried as ICC data.
    QByteArray iccProfile;
    const QColorSpace colorSpace = image.colorSpace();
    if (colorSpace.isValid() && colorSpace != QColorSpace(QColorSpace::SRgb))
        iccProfile = colorSpace.iccProfile();

    EncoderMemory memory;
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
    const bool written = writeRows(png, info, image, *layout, iccProfile, &sink);
    png_destroy_write_struct(&png, &info);
    if (!written || sink.failed)
        return std::nullopt;
    return out;
}

}  // namespace corvalume
