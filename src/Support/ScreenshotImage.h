#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <optional>

namespace corvalume {

// What one decode of a capture's screenshot yields for copying it: made once, off the main thread, and
// shared by the clipboard item and assisted paste.
struct PreparedScreenshot {
    QSize pixelSize;
    QByteArray tiff;  // empty when the picture could not be encoded as TIFF

    bool operator==(const PreparedScreenshot&) const = default;
};

// The one place that checks and decodes a capture's PNG bytes and encodes TIFF. Every function is safe on
// any thread; none of them belongs on the main thread for a full-size screenshot.
namespace ScreenshotImage {

bool hasPngSignature(const QByteArray& data);
// The PNG signature, then the whole picture with both sides at least one pixel.
std::optional<QImage> decode(const QByteArray& png);
// Decoded no larger than `bound` pixels (keeping its aspect), so a full-screen screenshot costs a view only
// the pixels it shows. A null image when the bytes do not decode.
QImage decode(const QByteArray& png, QSize bound);
// Decoded and scaled to exactly `size`; a null image when the bytes do not decode.
QImage decodeScaled(const QByteArray& png, QSize size);
// The picture as TIFF; empty when it cannot be encoded.
QByteArray tiff(const QImage& image);
// decode() and tiff() in one step; absent when the PNG does not decode.
std::optional<PreparedScreenshot> prepare(const QByteArray& png);

}  // namespace ScreenshotImage

}  // namespace corvalume
