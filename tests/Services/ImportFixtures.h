#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>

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
// A TIFF whose only page declares `size` but carries a few bytes of pixels.
QByteArray tiffDeclaring(QSize size);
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

// The chunk types of a PNG, in file order.
QList<QByteArray> pngChunkTypes(const QByteArray& png);

}  // namespace corvalume::fixtures
