#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <optional>
#include <vector>

namespace corvalume {

// What one decode of a capture's screenshot yields for copying it: made once, off the main thread, and
// shared by the clipboard item and assisted paste.
struct PreparedScreenshot {
    QSize pixelSize;
    QByteArray tiff;  // empty when the picture could not be encoded as TIFF

    bool operator==(const PreparedScreenshot&) const = default;
};

// Where a window server keeps the colours of one TrueColor pixel: its size, the bits of each colour, and
// the order of its bytes.
struct PixelLayout {
    int bitsPerPixel = 32;
    quint32 redMask = 0x00FF0000;
    quint32 greenMask = 0x0000FF00;
    quint32 blueMask = 0x000000FF;
    bool leastSignificantByteFirst = true;
};

// Turns a server's pixels of one layout into 8-bit RGB, exactly: a colour of n bits is scaled to 8 with
// rounding, so that 0 stays 0 and full intensity becomes 255 (a 5-bit 16 is 132, a 10-bit 512 is 128).
class PixelConverter {
public:
    // A converter when the layout is one it reads: 8, 16, 24 or 32 bits per pixel, and each colour one
    // unbroken run of 1 to 16 bits inside the pixel, apart from the others.
    static std::optional<PixelConverter> make(const PixelLayout& layout);

    int bytesPerPixel() const { return m_bytesPerPixel; }
    // One pixel's value as the server holds it, made opaque.
    QRgb rgb(quint32 pixel) const
    {
        return qRgb(m_red.levels[(pixel >> m_red.shift) & m_red.mask], m_green.levels[(pixel >> m_green.shift) & m_green.mask],
                    m_blue.levels[(pixel >> m_blue.shift) & m_blue.mask]);
    }
    // `width` pixels read from `source` (in the server's byte order) into `target`.
    void convertRow(const uchar* source, QRgb* target, int width) const;

    // A component of `bits` bits at 8 bits, rounded to the nearest.
    static quint8 scaled(quint32 value, int bits);

private:
    struct Channel {
        int shift = 0;
        quint32 mask = 0;             // after the shift
        std::vector<quint8> levels;   // 8-bit value of each of the channel's values
    };
    static std::optional<Channel> channel(quint32 mask, int bitsPerPixel);

    int m_bytesPerPixel = 4;
    bool m_lsbFirst = true;
    Channel m_red, m_green, m_blue;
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
