#pragma once

#include "Support/Result.h"

#include <QByteArrayView>
#include <QImage>

namespace corvalume::imagefiles {

// Strict decoders of image files, each through the library made for its format: libpng, libjpeg-turbo,
// libtiff. A file is taken as it holds its picture or not at all: any error of the library, or warning
// about the pixel data (a damaged or truncated file, a chunk, tag or segment reaching past the end of
// the data, a bad code) refuses it; nothing is filled in. Every decode is bounded whatever the file declares:
// the declared size is checked against `Limits` before any pixel is decoded, every other size, count or
// length the file declares (tiles, rows, chunks, segments, a profile's tables) against the picture and the
// byte limit before memory is taken for it, and the memory the libraries themselves may take is capped.
// Keep no state; any thread.

struct Limits {
    qint64 maximumPixels = 0;      // width x height
    // Of the decoded picture, in the format it is decoded to. A picture of 16- or 32-bit channels that would
    // take more is decoded at 8 bits a channel, the nearest 8-bit value of each sample.
    qint64 maximumPixelBytes = 0;
};

enum class Refusal {
    unreadable,     // not a picture this decoder reads, damaged, truncated, or too costly to decode
    tooManyPixels,  // the declared width x height is above Limits::maximumPixels
};

struct Picture {
    QImage image;        // the first image or page at full size, its orientation applied, with its colour space
    int imageCount = 1;  // images or pages in the file
};

using Decoded = Result<Picture, Refusal>;

// 8- or 16-bit samples, grey, grey and alpha, palette or colour, a key colour taken as transparency.
// Grey keeps its gamma as the image's colour space; an ICC profile is applied (applyIccProfile). Refused
// besides: an index past the palette, and a chunk saying how the pixels look (transparency, gamma,
// chromaticities, sRGB, profile) damaged or out of place.
Decoded decodePng(QByteArrayView data, const Limits& limits);
// Told of a picture's rows while a decoder writes them, so that work on the top rows can begin while the
// rest are decoded. Called on the decoding thread; must not throw.
class RowWatcher {
public:
    virtual ~RowWatcher() = default;
    // The picture about to be written, at its final size and format, with its colour space; the decoder
    // returns it (shared) as it is once its rows are written. Not called for a picture that is turned or
    // converted after its rows are decoded.
    virtual void begin(const QImage& image) = 0;
    // Rows [0, rows) of that picture are final.
    virtual void rowsWritten(int rows) = 0;
};

// Baseline, extended and progressive 8-bit JPEG (grey, YCbCr, RGB, CMYK), the Exif orientation and the ICC
// profile applied (a CMYK picture's converts its inks to sRGB), whatever the profile's size or the place of
// its segments.
// `watcher`, when given, follows the rows of a picture stored upright.
Decoded decodeJpeg(QByteArrayView data, const Limits& limits, RowWatcher* watcher = nullptr);
// The first page of a TIFF: 8- and 16-bit grey, grey with alpha and colour and floating-point colour kept
// at their depth (interleaved or in planes, in strips or tiles), CMYK with its own CMYK profile turned into
// sRGB by it, CIE L*a*b* converted to sRGB, everything else libtiff reads (palettes, bilevel and fax, YCbCr,
// CMYK without a profile) as 8-bit RGBA; its orientation and ICC profile applied. A file whose strips or
// tiles reach past its end is refused before its size is judged; a tile larger than the picture needs, or
// than the byte limit, before any memory is taken for one.
Decoded decodeTiff(QByteArrayView data, const Limits& limits);

// Turns a picture stored with an Exif or TIFF orientation (1..8) upright. Other values leave it as is.
QImage orientedUpright(const QImage& stored, int orientation);

// The format a picture of `format` is kept in once its channels are cut to 8 bits, when keeping them at 16
// or 32 would take more than the byte limit: same channels, straight alpha. `format` itself when it has 8
// bits a channel already.
QImage::Format eightBitFormatOf(QImage::Format format);

// The most memory libpng held at once during this thread's last decodePng: what a chunk can make it
// allocate, whatever the file declares. For the tests.
qint64 lastPngLibraryPeakBytes();

}  // namespace corvalume::imagefiles
