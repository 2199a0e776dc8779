#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>
#include <QRgba64>

#include <array>
#include <functional>
#include <utility>

// Small image files made by the tests, including ones whose headers declare sizes their data never fills.
namespace corvalume::fixtures {

// `image` written by Qt's own writer ("png", "jpeg", "tiff").
QByteArray encoded(const QImage& image, const char* format);
// The images as one HEIC file made by heif-enc, the first one primary. Empty when heif-enc fails.
QByteArray heic(const QList<QImage>& images);
// A picture with distinct quarters, so that orientation and page tests can tell sides apart.
QImage quarters(int width, int height);

// A JPEG with an Exif block saying it must be shown with `orientation` (1..8) applied.
QByteArray withExifOrientation(const QByteArray& jpeg, int orientation);
// A PNG with a text chunk (the kind of metadata an import must not carry over).
QByteArray withPngText(const QByteArray& png, const QByteArray& keyword, const QByteArray& text);

// An uncompressed 8-bit grayscale TIFF with one page per size, each filled with `value`.
QByteArray grayTiff(const QList<QSize>& pages, uchar value = 0x80);
// A sound 8-bit grey TIFF whose only page is `size`, every row one strip of the same few deflated bytes:
// small in bytes, however many pixels it declares.
QByteArray tiffDeclaring(QSize size);
// A TIFF whose only page declares `size` but carries a few bytes of pixels: its strips reach past its end.
QByteArray tiffWithoutItsPixels(QSize size);
// A valid 1-bit grayscale PNG of `size`, all black: large in pixels, small in bytes.
QByteArray blackPng(QSize size);
// A PNG whose header declares `size`, followed by a few bytes of pixel data.
QByteArray pngDeclaring(QSize size);
// A small JPEG whose frame header is changed to declare `size`.
QByteArray jpegDeclaring(QSize size);
// A deflate-compressed RGBA TIFF of 32-bit floating-point samples, all zero: small in bytes, sixteen
// bytes a pixel once decoded.
QByteArray floatTiff(QSize size);
// A progressive JPEG whose frame declares `size`, followed by `extraScans` empty scans.
QByteArray jpegWithScans(QSize size, int extraScans);
// A small HEIC whose image size boxes are changed to declare `size`.
QByteArray heicDeclaring(QSize size);

// Files that libraries other than the format's own read wrongly or only in part.
// A PNG whose chunk `type`, after the header, declares `length` bytes; the file ends a few bytes later.
QByteArray pngDeclaringChunk(const QByteArray& type, quint32 length);
// `png` with a chunk of `type` holding `data` right after its header.
QByteArray withPngChunk(const QByteArray& png, const QByteArray& type, const QByteArray& data);
// A 16-bit RGB PNG of one row of `pixels` (alpha ignored) whose transparent key colour is `key`.
QByteArray rgb16PngWithKey(const QList<QRgba64>& pixels, QRgba64 key);
// An 8-bit grey PNG of one row of `values` with a gAMA chunk of `gamma` (100000 is 1.0).
QByteArray greyPngWithGamma(const QByteArray& values, quint32 gamma);
// An 8-bit grey PNG of one row of `values` with a grey ICC profile whose tone curve is `gamma` (1.0 is
// linear light).
QByteArray greyPngWithProfile(const QByteArray& values, double gamma);
// An uncompressed 16-bit RGB (or RGBA, unassociated alpha) TIFF of one row of `pixels`, repeated on
// `rows` rows, each channel stored in its own plane.
QByteArray planarTiff16(const QList<QRgba64>& pixels, bool alpha, int rows = 2);
// An uncompressed 8-bit CIE L*a*b* TIFF of one row of `lab` triples in TIFF's encoding (L* 0..255 for
// 0..100, a* and b* as signed bytes), relative to D50 or, with `d65`, to the D65 white it names.
QByteArray labTiff(const QList<std::array<int, 3>>& lab, bool d65 = false);
// A 1-bit CCITT Group 3 TIFF of `size` whose coded data is `data`.
QByteArray faxTiff(QSize size, const QByteArray& data);
// A 96 x 64 JPEG of a busy picture, baseline or progressive.
QByteArray detailedJpeg(bool progressive);
// `jpeg` with 16 bytes zeroed in the middle of the entropy-coded data of its scan `scan` (from 0), or
// of its longest scan.
QByteArray withZeroedScanData(const QByteArray& jpeg, int scan = -1);

// Deep pictures of an ordinary camera or scanner size, which a byte bound at 16 bits a channel would refuse.
// A 16-bit sample that tells row, column and channel apart.
quint16 deepSample(int x, int y, int channel);
// A 16-bit RGB (or RGBA, unassociated alpha) PNG of `size` whose samples are deepSample; its rows are
// filtered so that the file stays small.
QByteArray deepPng(QSize size, bool alpha);
// A deflate-compressed 16-bit RGB TIFF of `size` whose every row holds deepSample(x, 0, channel).
QByteArray deepTiff(QSize size);

// How a chunk that says how the pixels look is damaged.
enum class ChunkFlaw { none, afterImageData, badCrc };
// An 8-bit palette PNG of one row of `indices` over a palette of `paletteSize` entries (entry i is
// (i * 40, 255 - i * 40, 100)), with a tRNS chunk making entry 0 transparent unless `transparency` is false.
QByteArray palettePng(const QByteArray& indices, int paletteSize, bool transparency = false,
                      ChunkFlaw flaw = ChunkFlaw::none);
// An 8-bit grey PNG of one row of `values` whose gAMA chunk is flawed.
QByteArray greyPngWithFlawedGamma(const QByteArray& values, quint32 gamma, ChunkFlaw flaw);

// An RGB ICC profile of Adobe RGB's primaries and a tone curve of gamma 1.8, far enough from sRGB that a
// dropped profile shows: as a matrix with tabulated tone curves of `curveEntries` entries each, or (with
// `gridPoints` above 0) as a lookup table from the device's RGB to L*a*b* of gridPoints^3 entries.
QByteArray wideRgbProfile(int curveEntries, int gridPoints = 0);
// `jpeg` carrying `profile` in ICC_PROFILE segments of at most `segmentBytes` bytes of profile each: the
// first `beforeFrame` of them right after the start of the image, the rest right after the frame header.
QByteArray withJpegProfile(const QByteArray& jpeg, const QByteArray& profile, int segmentBytes = 65519,
                           int beforeFrame = 1 << 30);
// `png` with an iCCP chunk holding `profile` right after its header.
QByteArray withPngProfile(const QByteArray& png, const QByteArray& profile);
// A CMYK ICC profile whose inks print as plain inks would with their colours turned one place: cyan ink
// (plainly red's absence) prints as yellow, magenta as cyan, yellow as magenta; no ink is white, black black.
QByteArray turnedInksCmykProfile();
// A CMYK JPEG as Photoshop writes one (YCCK, inverted, Adobe's marker; quality 100, no component
// subsampled), baseline or progressive, whose pixel (x, y) has the inks inksAt(x, y) (C, M, Y, K; 255 is
// full ink).
QByteArray cmykJpeg(QSize size, bool progressive, const std::function<std::array<uchar, 4>(int x, int y)>& inksAt);
// A 48 x 32 baseline cmykJpeg of six flat 16 x 16 blocks, three a row, of the inks given.
QByteArray cmykBlocksJpeg(const std::array<std::array<uchar, 4>, 6>& inks);
// A 48 x 32 JPEG of flat 16 x 16 colour blocks (quality 100), so that colour conversions can be checked per block.
QByteArray blocksJpeg();

// A 16-bit RGBA TIFF with associated alpha, each channel in its own plane, of `width` x `height` pixels:
// pixel (x, y) is pixels[(x + y) % pixels.size()] (premultiplied), in strips or in 16 x 16 tiles.
QByteArray planarPremultipliedTiff16(const QList<QRgba64>& pixels, int width, int height, bool tiled);

// How tiffOfSamples lays a picture out: uncompressed samples of `bits` bits (1, 8 or 16), `samples` of
// them a pixel, interleaved or each in its own plane, in one strip or in square tiles of `tile` pixels.
struct TiffLayout {
    QSize size;
    int bits = 8;
    int samples = 1;
    int photometric = 1;  // 0 min-is-white, 1 min-is-black, 2 RGB, 5 separated (CMYK)
    bool planar = false;
    int tile = 0;          // 0: one strip
    int extraSample = -1;  // the ExtraSamples value of the last sample (1 associated alpha, 2 unassociated),
                           // or none
};
// A TIFF whose sample `channel` of pixel (x, y) is sample(x, y, channel), carrying the ICC `profile` when given.
QByteArray tiffOfSamples(const TiffLayout& layout, const std::function<quint16(int x, int y, int channel)>& sample,
                         const QByteArray& profile = {});
// `tiff` (as tiffOfSamples writes it) with the value of its one-value entry `tag` changed to `value`.
QByteArray withTiffValue(const QByteArray& tiff, quint16 tag, quint32 value);
// `png` whose image data fails zlib's check (its Adler-32), every chunk's CRC right.
QByteArray withBadImageDataCheck(const QByteArray& png);
// A grey ICC profile whose tone curve is `gamma` (1.0 is linear light).
QByteArray greyProfile(double gamma);
// A grey-and-alpha PNG of `bits` (8 or 16) of one row of (grey, alpha) `pixels`, with greyProfile(gamma).
QByteArray greyAlphaPngWithProfile(const QList<std::pair<quint16, quint16>>& pixels, int bits, double gamma);
// An 8-bit grey PNG of one row of `values` whose grey `key` is transparent, with greyProfile(gamma).
QByteArray greyKeyPngWithProfile(const QByteArray& values, uchar key, double gamma);
// `profile` with the 32-bit header field at `offset` set to `value` (16: colour space, 64: rendering intent).
QByteArray withProfileField(const QByteArray& profile, int offset, quint32 value);

// The chunk types of a PNG, in file order.
QList<QByteArray> pngChunkTypes(const QByteArray& png);

}  // namespace corvalume::fixtures
