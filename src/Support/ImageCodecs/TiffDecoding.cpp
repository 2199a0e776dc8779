#include "Support/ImageCodecs/ImageFileDecoding.h"

#include "Support/ImageCodecs/ColourProfiles.h"

#include <QColorSpace>

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <vector>

namespace corvalume::imagefiles {

namespace tiffdecoding {

namespace {

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "TIFFRGBAImage's packed pixels are read as RGBA bytes");

struct Source {
    QByteArrayView data;
    toff_t at = 0;
    bool failed = false;    // libtiff reported an error, even one it went on after
    bool decoding = false;  // the pixels are being read
};

tmsize_t readBytes(thandle_t handle, void* out, tmsize_t size)
{
    auto* source = static_cast<Source*>(handle);
    const toff_t total = toff_t(source->data.size());
    if (size < 0 || source->at >= total)
        return 0;
    const tmsize_t n = tmsize_t(std::min<toff_t>(toff_t(size), total - source->at));
    std::memcpy(out, source->data.data() + source->at, size_t(n));
    source->at += toff_t(n);
    return n;
}

tmsize_t writeNothing(thandle_t, void*, tmsize_t)
{
    return 0;
}

toff_t seekTo(thandle_t handle, toff_t offset, int whence)
{
    auto* source = static_cast<Source*>(handle);
    const toff_t total = toff_t(source->data.size());
    toff_t base = whence == SEEK_CUR ? source->at : whence == SEEK_END ? total : 0;
    if (offset > std::numeric_limits<toff_t>::max() - base)
        return toff_t(-1);
    source->at = base + offset;
    return source->at;
}

int closeNothing(thandle_t)
{
    return 0;
}

// The data as libtiff's "mapped file": strips and tiles are read from it in place (libtiff reads a mapping
// and never writes it, as files are mapped read-only), checked against its size. Read through readBytes
// instead, libtiff 4.5 refuses tiles of fewer than 8 bits a sample.
int mapData(thandle_t handle, void** base, toff_t* size)
{
    auto* source = static_cast<Source*>(handle);
    *base = const_cast<char*>(source->data.data());
    *size = toff_t(source->data.size());
    return 1;
}

void unmapNothing(thandle_t, void*, toff_t) {}

toff_t sizeOf(thandle_t handle)
{
    return toff_t(static_cast<Source*>(handle)->data.size());
}

// An error libtiff goes on after (a bad code word in fax data, a strip cut short) still refuses the file.
int noteError(TIFF*, void* handle, const char*, const char*, va_list)
{
    static_cast<Source*>(handle)->failed = true;
    return 1;
}

// A warning about the directory (an unknown tag, an odd value) leaves the picture whole; one while the
// pixels are read says their data is damaged (a fax row cut short, a compressed strip without its end).
int noteWarning(TIFF*, void* handle, const char*, const char*, va_list)
{
    auto* source = static_cast<Source*>(handle);
    if (source->decoding)
        source->failed = true;
    return 1;
}

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
struct OptionsDeleter {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

struct Tags {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bitsPerSample = 1;
    uint16_t samplesPerPixel = 1;
    uint16_t photometric = 0;
    uint16_t planar = PLANARCONFIG_CONTIG;
    uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    uint16_t orientation = ORIENTATION_TOPLEFT;
    uint16_t extraCount = 0;
    uint16_t* extraKinds = nullptr;
    bool tiled = false;
    uint32_t tileWidth = 0;
    uint32_t tileHeight = 0;
};

Tags readTags(TIFF* tiff)
{
    Tags tags;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &tags.width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &tags.height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &tags.bitsPerSample);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &tags.samplesPerPixel);
    if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &tags.photometric))
        tags.photometric = 0xffff;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &tags.planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &tags.sampleFormat);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &tags.orientation);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &tags.extraCount, &tags.extraKinds);
    tags.tiled = TIFFIsTiled(tiff);
    if (tags.tiled) {
        TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tags.tileWidth);
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tags.tileHeight);
    }
    return tags;
}

// How a picture whose samples are read row by row (strips, interleaved or in planes) maps onto a QImage:
// `channels` samples of each pixel are taken, in order, into pixels of `outChannels` samples of the same
// width; a missing fourth one is `filler`. Grey with alpha goes into RGBA, its grey into red, green and
// blue. A CMYK picture's inks go into the four channels of RGBA, to be turned into colours by its profile.
struct RowLayout {
    QImage::Format format = QImage::Format_Invalid;
    int channels = 0;
    int outChannels = 0;
    int sampleBytes = 0;
    quint32 filler = 0;
    bool greyWithAlpha = false;
    bool inks = false;
};

// With `inkProfile` (the file's CMYK profile), CMYK pictures of four samples are read as inks.
std::optional<RowLayout> rowLayoutOf(const Tags& tags, bool inkProfile)
{
    if (tags.planar != PLANARCONFIG_CONTIG && tags.planar != PLANARCONFIG_SEPARATE)
        return std::nullopt;
    const int bits = tags.bitsPerSample;
    const bool isFloat = tags.sampleFormat == SAMPLEFORMAT_IEEEFP;
    if (!(tags.sampleFormat == SAMPLEFORMAT_UINT && (bits == 8 || bits == 16))
        && !(isFloat && (bits == 16 || bits == 32)))
        return std::nullopt;
    const bool alpha = tags.extraCount >= 1 && tags.extraKinds
        && (tags.extraKinds[0] == EXTRASAMPLE_ASSOCALPHA || tags.extraKinds[0] == EXTRASAMPLE_UNASSALPHA);
    const bool premultiplied = alpha && tags.extraKinds[0] == EXTRASAMPLE_ASSOCALPHA;
    RowLayout layout;
    layout.sampleBytes = bits / 8;
    if (tags.photometric == PHOTOMETRIC_MINISBLACK && tags.samplesPerPixel == 1 && !isFloat) {
        layout.channels = layout.outChannels = 1;
        layout.format = bits == 8 ? QImage::Format_Grayscale8 : QImage::Format_Grayscale16;
        return layout;
    }
    // Grey and alpha as the file says it: associated (premultiplied) or not.
    if (tags.photometric == PHOTOMETRIC_MINISBLACK && alpha && tags.samplesPerPixel == 1 + tags.extraCount
        && !isFloat) {
        layout.channels = 2;
        layout.outChannels = 4;
        layout.greyWithAlpha = true;
        layout.format = bits == 8 ? (premultiplied ? QImage::Format_RGBA8888_Premultiplied : QImage::Format_RGBA8888)
                                  : (premultiplied ? QImage::Format_RGBA64_Premultiplied : QImage::Format_RGBA64);
        return layout;
    }
    if (tags.photometric == PHOTOMETRIC_SEPARATED && inkProfile && tags.samplesPerPixel == 4 && tags.extraCount == 0
        && !isFloat) {
        layout.channels = layout.outChannels = 4;
        layout.inks = true;
        layout.format = bits == 8 ? QImage::Format_RGBA8888 : QImage::Format_RGBA64;
        return layout;
    }
    if (tags.photometric != PHOTOMETRIC_RGB || tags.samplesPerPixel < 3)
        return std::nullopt;
    layout.channels = alpha ? 4 : 3;
    if (layout.channels > tags.samplesPerPixel)
        return std::nullopt;
    layout.outChannels = bits == 8 && !alpha ? 3 : 4;
    if (bits == 8) {
        layout.format = !alpha ? QImage::Format_RGB888
            : premultiplied    ? QImage::Format_RGBA8888_Premultiplied
                               : QImage::Format_RGBA8888;
    } else if (!isFloat) {
        layout.format = !alpha ? QImage::Format_RGBX64
            : premultiplied    ? QImage::Format_RGBA64_Premultiplied
                               : QImage::Format_RGBA64;
        layout.filler = 0xffff;
    } else if (bits == 16) {
        layout.format = !alpha ? QImage::Format_RGBX16FPx4
            : premultiplied    ? QImage::Format_RGBA16FPx4_Premultiplied
                               : QImage::Format_RGBA16FPx4;
        layout.filler = 0x3c00;  // 1.0 as a half-precision float
    } else {
        layout.format = !alpha ? QImage::Format_RGBX32FPx4
            : premultiplied    ? QImage::Format_RGBA32FPx4_Premultiplied
                               : QImage::Format_RGBA32FPx4;
        const float one = 1.0f;
        std::memcpy(&layout.filler, &one, sizeof one);
    }
    return layout;
}

// Opens a TIFF held in memory through `source`, whose flags note libtiff's errors and (while decoding)
// warnings, with no single buffer of libtiff's (a strip, a tile, a tag's values) above `maximumAllocation`.
std::unique_ptr<TIFF, TiffCloser> openTiff(Source& source, qint64 maximumAllocation)
{
    std::unique_ptr<TIFFOpenOptions, OptionsDeleter> options(TIFFOpenOptionsAlloc());
    if (!options)
        return nullptr;
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), tmsize_t(maximumAllocation));
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), noteError, &source);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), noteWarning, &source);
    return std::unique_ptr<TIFF, TiffCloser>(TIFFClientOpenExt("import", "r", &source, readBytes, writeNothing,
                                                               seekTo, closeNothing, sizeOf, mapData, unmapNothing,
                                                               options.get()));
}

// Whether every strip or tile the directory names lies within the data: a file whose pixels are missing is
// damaged, whatever size it declares. Reads no pixel.
bool piecesWithinData(TIFF* tiff, qint64 dataSize)
{
    const uint32_t pieces = TIFFIsTiled(tiff) ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    // Each piece has its own offset and byte count in the file: more pieces than bytes cannot be.
    if (pieces == 0 || qint64(pieces) > dataSize)
        return false;
    for (uint32_t i = 0; i < pieces; ++i) {
        const uint64_t offset = TIFFGetStrileOffset(tiff, i);
        const uint64_t bytes = TIFFGetStrileByteCount(tiff, i);
        if (bytes == 0 || offset > uint64_t(dataSize) || bytes > uint64_t(dataSize) - offset)
            return false;
    }
    return true;
}

// Whether what the directory declares for the buffers a decode takes fits the picture and `maximumBytes`,
// the bound on the decoded picture's bytes, before any of them is taken: a row of samples, and a tile, whose
// sides may pass the picture's only by rounding up to the 16 pixels tiles come in, or within 1024 pixels,
// as writers tile small pictures. (libtiff's own buffers, a strip among them, have the same bound.)
bool declaredSizesFit(TIFF* tiff, const Tags& tags, qint64 maximumBytes)
{
    const uint64_t row = TIFFScanlineSize64(tiff);
    if (row == 0 || row > uint64_t(maximumBytes))
        return false;
    if (!tags.tiled)
        return true;
    const auto sideFits = [](uint32_t tile, uint32_t picture) {
        return tile >= 1 && uint64_t(tile) <= std::max<uint64_t>((uint64_t(picture) + 15) / 16 * 16, 1024);
    };
    if (!sideFits(tags.tileWidth, tags.width) || !sideFits(tags.tileHeight, tags.height))
        return false;
    const uint64_t tile = TIFFTileSize64(tiff);
    return tile > 0 && tile <= uint64_t(maximumBytes);
}

// Puts the samples of `count` pixels from `in` (`inPixel` bytes apart: `planeChannel` of each when the
// data is one plane's, every channel when it is -1) into pixels of the layout's format at `out`.
void place(const RowLayout& layout, const unsigned char* in, int inPixel, int planeChannel, uchar* out,
           uint32_t count)
{
    const int outPixel = layout.sampleBytes * layout.outChannels;
    if (layout.greyWithAlpha) {
        const int bytes = layout.sampleBytes;
        for (uint32_t x = 0; x < count; ++x, in += inPixel, out += outPixel) {
            if (planeChannel <= 0) {
                for (int c = 0; c < 3; ++c)
                    std::memcpy(out + c * bytes, in, size_t(bytes));
            }
            if (planeChannel != 0)
                std::memcpy(out + 3 * bytes, in + (planeChannel < 0 ? bytes : 0), size_t(bytes));
        }
        return;
    }
    const int first = planeChannel >= 0 ? planeChannel : 0;
    const int channels = planeChannel >= 0 ? 1 : layout.channels;
    for (uint32_t x = 0; x < count; ++x, in += inPixel, out += outPixel) {
        std::memcpy(out + first * layout.sampleBytes, in, size_t(channels * layout.sampleBytes));
        if (layout.outChannels > layout.channels && planeChannel <= 0)
            std::memcpy(out + layout.channels * layout.sampleBytes, &layout.filler, size_t(layout.sampleBytes));
    }
}

// Pixels at the file's depth, in the layout's format, put into `image`: copied when it has that format,
// else cut to its 8-bit format (unpremultiplied at their depth first, when their alpha is associated).
bool store(const QImage& deep, const QImage& image, int row, uchar* out)
{
    if (deep.format() == image.format()) {
        std::memcpy(out, deep.constScanLine(row), size_t(deep.bytesPerLine()));
        return true;
    }
    const QImage eightBit = deep.copy(0, row, deep.width(), 1).convertToFormat(image.format());
    if (eightBit.isNull())
        return false;
    std::memcpy(out, eightBit.constBits(), size_t(eightBit.bytesPerLine()));
    return true;
}

// Reads the strips' rows in order into `image`. With planes, each plane is read by its own reader, in
// order, so that a row takes every plane's samples without any strip being decoded twice.
bool readStrips(TIFF* tiff, const Tags& tags, const RowLayout& layout, QByteArrayView data,
                qint64 maximumAllocation, QImage& image, bool* planeFailed)
{
    const bool planes = tags.planar == PLANARCONFIG_SEPARATE;
    const tmsize_t scanline = TIFFScanlineSize(tiff);
    const int inPixel = planes ? layout.sampleBytes : layout.sampleBytes * tags.samplesPerPixel;
    if (scanline < tmsize_t(inPixel) * tmsize_t(tags.width))
        return false;
    std::vector<unsigned char> samples(static_cast<size_t>(scanline));
    std::vector<std::unique_ptr<Source>> planeSources;
    std::vector<std::unique_ptr<TIFF, TiffCloser>> planeReaders;
    for (int plane = 1; planes && plane < layout.channels; ++plane) {
        planeSources.push_back(std::make_unique<Source>(Source{data}));
        planeReaders.push_back(openTiff(*planeSources.back(), maximumAllocation));
        if (!planeReaders.back() || !TIFFSetDirectory(planeReaders.back().get(), 0) || planeSources.back()->failed)
            return false;
        planeSources.back()->decoding = true;  // as the first reader's, from here on
    }
    QImage deep(int(tags.width), 1, layout.format);
    if (deep.isNull())
        return false;
    for (uint32_t y = 0; y < tags.height; ++y) {
        for (int plane = 0; plane < (planes ? layout.channels : 1); ++plane) {
            TIFF* reader = plane == 0 ? tiff : planeReaders[size_t(plane - 1)].get();
            if (TIFFReadScanline(reader, samples.data(), y, uint16_t(plane)) < 0)
                return false;
            place(layout, samples.data(), inPixel, planes ? plane : -1, deep.bits(), tags.width);
        }
        if (!store(deep, image, 0, image.scanLine(int(y))))
            return false;
    }
    *planeFailed = std::any_of(planeSources.begin(), planeSources.end(), [](const auto& s) { return s->failed; });
    return true;
}

// Reads the tiles into `image`, each with every plane of it put together before it is stored.
bool readTiles(TIFF* tiff, const Tags& tags, const RowLayout& layout, QImage& image)
{
    const bool planes = tags.planar == PLANARCONFIG_SEPARATE;
    const int inPixel = layout.sampleBytes * (planes ? 1 : tags.samplesPerPixel);
    // Its sides and bytes are checked (declaredSizesFit) before this takes memory for one.
    const tmsize_t tileBytes = TIFFTileSize(tiff);
    if (tileBytes < tmsize_t(tags.tileWidth) * tmsize_t(tags.tileHeight) * inPixel)
        return false;
    std::vector<unsigned char> samples(static_cast<size_t>(tileBytes));
    const int tileWidth = int(std::min(tags.tileWidth, tags.width));
    const int tileHeight = int(std::min(tags.tileHeight, tags.height));
    QImage deep(tileWidth, tileHeight, layout.format);
    if (deep.isNull())
        return false;
    const int imagePixel = image.depth() / 8;
    for (uint32_t top = 0; top < tags.height; top += tags.tileHeight) {
        for (uint32_t left = 0; left < tags.width; left += tags.tileWidth) {
            const uint32_t columns = std::min(tags.tileWidth, tags.width - left);
            const uint32_t rows = std::min(tags.tileHeight, tags.height - top);
            for (int plane = 0; plane < (planes ? layout.channels : 1); ++plane) {
                if (TIFFReadTile(tiff, samples.data(), left, top, 0, uint16_t(plane)) < 0)
                    return false;
                for (uint32_t r = 0; r < rows; ++r) {
                    const unsigned char* in = samples.data() + size_t(r) * tags.tileWidth * size_t(inPixel);
                    place(layout, in, inPixel, planes ? plane : -1, deep.scanLine(int(r)), columns);
                }
            }
            const QImage stored = deep.format() == image.format() ? deep : deep.convertToFormat(image.format());
            if (stored.isNull())
                return false;
            for (uint32_t r = 0; r < rows; ++r) {
                std::memcpy(image.scanLine(int(top + r)) + qsizetype(left) * imagePixel, stored.constScanLine(int(r)),
                            size_t(columns) * size_t(imagePixel));
            }
        }
    }
    return true;
}

// CIE L*a*b* (in TIFF's signed encoding or ICC's unsigned one), 8 or 16 bits, as sRGB: L*a*b* is
// relative to the file's white point (D50 unless it says otherwise), which becomes sRGB's D65 white.
bool readLab(TIFF* tiff, const Tags& tags, QImage& image)
{
    const int bits = tags.bitsPerSample;
    if (tags.tiled || tags.planar != PLANARCONFIG_CONTIG || tags.samplesPerPixel < 3 || (bits != 8 && bits != 16)
        || tags.sampleFormat != SAMPLEFORMAT_UINT)
        return false;
    // The white the values are relative to: the file's, D50 when it names none.
    float* white = nullptr;
    cmsCIExyY whitePoint = *cmsD50_xyY();
    if (TIFFGetFieldDefaulted(tiff, TIFFTAG_WHITEPOINT, &white) && white && white[0] > 0 && white[1] > 0
        && white[0] + white[1] < 1)
        whitePoint = {white[0], white[1], 1.0};
    cmsCIEXYZ whiteXYZ;
    cmsxyY2XYZ(&whiteXYZ, &whitePoint);
    const bool adapt = std::abs(whiteXYZ.X - cmsD50_XYZ()->X) > 1e-3 || std::abs(whiteXYZ.Z - cmsD50_XYZ()->Z) > 1e-3;
    const Profile lab(cmsCreateLab4Profile(nullptr));
    const Profile srgb(cmsCreate_sRGBProfile());
    if (!lab || !srgb)
        return false;
    const Transform transform(cmsCreateTransform(
        lab.get(), TYPE_Lab_DBL, srgb.get(), TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE));
    if (!transform)
        return false;
    const bool icc = tags.photometric == PHOTOMETRIC_ICCLAB;
    const tmsize_t scanline = TIFFScanlineSize(tiff);
    const int sampleBytes = bits / 8;
    const int inPixel = sampleBytes * tags.samplesPerPixel;
    if (scanline < tmsize_t(inPixel) * tmsize_t(tags.width))
        return false;
    std::vector<unsigned char> row(static_cast<size_t>(scanline));
    // The values of a row go to lcms in pieces: a row may be millions of pixels long.
    constexpr uint32_t piece = 4096;
    std::vector<double> values(size_t(std::min(tags.width, piece)) * 3);
    for (uint32_t y = 0; y < tags.height; ++y) {
        if (TIFFReadScanline(tiff, row.data(), y, 0) < 0)
            return false;
        for (uint32_t first = 0; first < tags.width; first += piece) {
            const uint32_t count = std::min(piece, tags.width - first);
            const unsigned char* in = row.data() + size_t(first) * size_t(inPixel);
            for (uint32_t x = 0; x < count; ++x, in += inPixel) {
                double* out = values.data() + size_t(x) * 3;
                if (bits == 8) {
                    out[0] = in[0] * 100.0 / 255.0;
                    out[1] = icc ? in[1] - 128.0 : double(qint8(in[1]));
                    out[2] = icc ? in[2] - 128.0 : double(qint8(in[2]));
                } else {
                    quint16 s[3];
                    std::memcpy(s, in, sizeof s);
                    out[0] = icc ? s[0] * 100.0 / 65280.0 : s[0] * 100.0 / 65535.0;
                    out[1] = icc ? s[1] / 256.0 - 128.0 : qint16(s[1]) / 256.0;
                    out[2] = icc ? s[2] / 256.0 - 128.0 : qint16(s[2]) / 256.0;
                }
            }
            if (adapt) {
                // The picture's white becomes D50, the white of the L*a*b* that lcms takes.
                for (uint32_t x = 0; x < count; ++x) {
                    double* value = values.data() + size_t(x) * 3;
                    cmsCIELab lab{value[0], value[1], value[2]};
                    cmsCIEXYZ xyz, adapted;
                    cmsLab2XYZ(&whiteXYZ, &xyz, &lab);
                    cmsAdaptToIlluminant(&adapted, &whiteXYZ, cmsD50_XYZ(), &xyz);
                    cmsXYZ2Lab(cmsD50_XYZ(), &lab, &adapted);
                    value[0] = lab.L;
                    value[1] = lab.a;
                    value[2] = lab.b;
                }
            }
            cmsDoTransform(transform.get(), values.data(), image.scanLine(int(y)) + qsizetype(first) * 3, count);
        }
    }
    return true;
}

// Turns the inks read into `image` (C, M, Y, K in the four channels of RGBA, 8 or 16 bits; 0 is no ink)
// into the sRGB colours the CMYK profile says, in place: the picture becomes opaque RGB.
ProfileUse inksToSrgb(QImage& image, QByteArrayView iccProfile)
{
    const bool deep = image.format() == QImage::Format_RGBA64;
    if (!deep && image.format() != QImage::Format_RGBA8888)
        return ProfileUse::failed;
    const ColourEngine engine(ColourEngine::boundFor(iccProfile.size()));
    const Profile source = engine.open(iccProfile);
    if (!source)
        return engine.passedBound() ? ProfileUse::failed : ProfileUse::notForThis;
    const Profile srgb = engine.srgb();
    // Four channels in, three colours out over the same bytes; the fourth, the black ink, becomes opaque.
    const Transform transform = engine.transform(source.get(), deep ? TYPE_CMYK_16 : TYPE_CMYK_8, srgb.get(),
                                                 deep ? TYPE_RGBA_16 : TYPE_RGBA_8);
    if (!transform)
        return ProfileUse::failed;
    for (int y = 0; y < image.height(); ++y) {
        cmsDoTransform(transform.get(), image.constScanLine(y), image.scanLine(y), cmsUInt32Number(image.width()));
        if (deep) {
            auto* pixel = reinterpret_cast<quint16*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                pixel[4 * x + 3] = 0xffff;
        } else {
            uchar* pixel = image.scanLine(y);
            for (int x = 0; x < image.width(); ++x)
                pixel[4 * x + 3] = 0xff;
        }
    }
    image.reinterpretAsFormat(deep ? QImage::Format_RGBX64 : QImage::Format_RGBX8888);
    image.setColorSpace(QColorSpace(QColorSpace::SRgb));
    return ProfileUse::applied;
}

// Anything else libtiff reads (palette, bilevel and fax, YCbCr, CMYK, tiles, other depths) as 8-bit RGBA
// in the order the rows are stored; the orientation is applied afterwards.
bool readAsRgba(TIFF* tiff, const Tags& tags, QImage& image)
{
    char message[1024] = {};
    if (!TIFFRGBAImageOK(tiff, message))
        return false;
    TIFFRGBAImage reader{};
    if (!TIFFRGBAImageBegin(&reader, tiff, 0, message))
        return false;
    // The stored row order: the orientation of the same group of four flips nothing.
    static constexpr uint16_t stored[] = {ORIENTATION_TOPLEFT, ORIENTATION_TOPLEFT, ORIENTATION_TOPRIGHT,
                                          ORIENTATION_BOTRIGHT, ORIENTATION_BOTLEFT, ORIENTATION_TOPLEFT,
                                          ORIENTATION_TOPRIGHT, ORIENTATION_BOTRIGHT, ORIENTATION_BOTLEFT};
    reader.req_orientation = tags.orientation <= 8 ? stored[tags.orientation] : ORIENTATION_TOPLEFT;
    const int read = TIFFRGBAImageGet(&reader, reinterpret_cast<uint32_t*>(image.bits()), tags.width, tags.height);
    // libtiff premultiplies the colours of unassociated alpha, but gives grey with alpha as it is stored.
    const bool grey = tags.photometric == PHOTOMETRIC_MINISWHITE || tags.photometric == PHOTOMETRIC_MINISBLACK;
    if (grey && reader.alpha == EXTRASAMPLE_UNASSALPHA && image.format() == QImage::Format_RGBA8888_Premultiplied)
        image.reinterpretAsFormat(QImage::Format_RGBA8888);
    TIFFRGBAImageEnd(&reader);
    return read != 0;
}

}  // namespace

}  // namespace tiffdecoding

Decoded decodeTiff(QByteArrayView data, const Limits& limits)
{
    using namespace tiffdecoding;
    Source source{data};
    // No single buffer of libtiff's (a strip, a tile, a tag's values) larger than the largest picture.
    std::unique_ptr<TIFF, TiffCloser> tiff = openTiff(source, limits.maximumPixelBytes);
    if (!tiff || source.failed)
        return unexpected(Refusal::unreadable);
    // Pages past the first are counted, never read: a flaw in their chain costs only the count.
    const int pages = std::max(1, int(TIFFNumberOfDirectories(tiff.get())));
    source.failed = false;
    if (!TIFFSetDirectory(tiff.get(), 0) || source.failed)
        return unexpected(Refusal::unreadable);

    const Tags tags = readTags(tiff.get());
    if (tags.width < 1 || tags.height < 1 || tags.width > 0x7fffffff || tags.height > 0x7fffffff
        || !piecesWithinData(tiff.get(), data.size()))
        return unexpected(Refusal::unreadable);
    if (qint64(tags.width) > limits.maximumPixels / qint64(tags.height))
        return unexpected(Refusal::tooManyPixels);
    if (!declaredSizesFit(tiff.get(), tags, limits.maximumPixelBytes))
        return unexpected(Refusal::unreadable);

    uint32_t profileLength = 0;
    void* profileData = nullptr;
    const bool hasProfile = TIFFGetField(tiff.get(), TIFFTAG_ICCPROFILE, &profileLength, &profileData) && profileData;
    const QByteArrayView profile =
        hasProfile ? QByteArrayView(static_cast<const char*>(profileData), qsizetype(profileLength)) : QByteArrayView();
    const bool lab = tags.photometric == PHOTOMETRIC_CIELAB || tags.photometric == PHOTOMETRIC_ICCLAB;
    const std::optional<RowLayout> rows =
        lab ? std::nullopt : rowLayoutOf(tags, profileModelOf(profile) == ProfileModel::cmyk);
    QImage::Format format = lab ? QImage::Format_RGB888
        : rows                   ? rows->format
        : tags.extraCount > 0    ? QImage::Format_RGBA8888_Premultiplied
                                 : QImage::Format_RGBX8888;
    const auto bytesOf = [&](QImage::Format f) {
        return qint64(tags.width) * qint64(tags.height) * QImage::toPixelFormat(f).bitsPerPixel() / 8;
    };
    if (bytesOf(format) > limits.maximumPixelBytes)
        format = eightBitFormatOf(format);  // deep channels cut to 8 bits as each row is read
    if (bytesOf(format) > limits.maximumPixelBytes)
        return unexpected(Refusal::unreadable);
    QImage image(int(tags.width), int(tags.height), format);
    if (image.isNull())
        return unexpected(Refusal::unreadable);
    source.decoding = true;
    bool planeFailed = false;
    const bool read = lab   ? readLab(tiff.get(), tags, image)
        : !rows             ? readAsRgba(tiff.get(), tags, image)
        : tags.tiled        ? readTiles(tiff.get(), tags, *rows, image)
                            : readStrips(tiff.get(), tags, *rows, data, limits.maximumPixelBytes, image, &planeFailed);
    if (!read || source.failed || planeFailed)
        return unexpected(Refusal::unreadable);
    source.decoding = false;

    // A CMYK picture without its inks' profile (or with one lcms2 cannot read) shows them as plain inks, as
    // libtiff's reader draws them.
    const ProfileUse used = lab       ? ProfileUse::notForThis
        : rows && rows->inks          ? inksToSrgb(image, profile)
        : rows && rows->greyWithAlpha ? applyIccProfile(image, profile, Pixels::greyWithAlpha)
                                      : applyIccProfile(image, profile);
    if (used == ProfileUse::failed)
        return unexpected(Refusal::unreadable);
    if (rows && rows->inks && used == ProfileUse::notForThis) {
        source.failed = false;
        source.decoding = true;
        image = QImage();
        image = QImage(int(tags.width), int(tags.height), QImage::Format_RGBX8888);
        if (image.isNull() || !TIFFSetDirectory(tiff.get(), 0) || !readAsRgba(tiff.get(), tags, image) || source.failed)
            return unexpected(Refusal::unreadable);
    }
    return Picture{orientedUpright(image, tags.orientation), pages};
}

}  // namespace corvalume::imagefiles
