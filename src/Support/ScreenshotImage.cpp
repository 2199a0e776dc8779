/*
 * Turns raw window-server pixels into opaque Qt RGB, and decodes and encodes capture screenshots.
 * make() checks a PixelLayout and builds one lookup table per colour. convertRow() then reads each
 * pixel whole in the server's byte order and maps its three fields through those tables. The
 * ScreenshotImage functions check the PNG signature and decode with Qt, either whole or shrunk
 * inside QImageReader so that only the needed pixels are produced. They also encode TIFF, and
 * prepare() chains decode() and tiff().
 */
#include "Support/ScreenshotImage.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

#include <bit>

namespace corvalume {

quint8 PixelConverter::scaled(quint32 value, int bits)
{
    // `full` is the channel's largest value, and adding half of it rounds to nearest. For 6 bits,
    // 32 gives (8160 + 31) / 63 = 130 and 63 gives 255.
    const quint64 full = (quint64(1) << bits) - 1;
    return quint8((quint64(value) * 255 + full / 2) / full);
}

std::optional<PixelConverter::Channel> PixelConverter::channel(quint32 mask, int bitsPerPixel)
{
    if (mask == 0)
        return std::nullopt;
    Channel channel;
    channel.shift = std::countr_zero(mask);
    const int bits = std::popcount(mask);
    channel.mask = mask >> channel.shift;
    // One run of bits, inside the pixel, of a size a table holds.
    if (bits > 16 || channel.mask != (quint32(1) << bits) - 1 || channel.shift + bits > bitsPerPixel)
        return std::nullopt;
    // One entry per possible field value, so rgb() indexes with the masked field and never
    // computes a scale.
    channel.levels.resize(size_t(channel.mask) + 1);
    for (quint32 value = 0; value <= channel.mask; ++value)
        channel.levels[value] = scaled(value, bits);
    return channel;
}

std::optional<PixelConverter> PixelConverter::make(const PixelLayout& layout)
{
    if (layout.bitsPerPixel != 8 && layout.bitsPerPixel != 16 && layout.bitsPerPixel != 24
        && layout.bitsPerPixel != 32)
        return std::nullopt;
    // Overlapping masks would read one bit as two colours, so they are refused.
    if ((layout.redMask & layout.greenMask) || (layout.redMask & layout.blueMask) || (layout.greenMask & layout.blueMask))
        return std::nullopt;
    std::optional<Channel> red = channel(layout.redMask, layout.bitsPerPixel);
    std::optional<Channel> green = channel(layout.greenMask, layout.bitsPerPixel);
    std::optional<Channel> blue = channel(layout.blueMask, layout.bitsPerPixel);
    if (!red || !green || !blue)
        return std::nullopt;
    PixelConverter converter;
    converter.m_bytesPerPixel = layout.bitsPerPixel / 8;
    converter.m_lsbFirst = layout.leastSignificantByteFirst;
    converter.m_red = std::move(*red);
    converter.m_green = std::move(*green);
    converter.m_blue = std::move(*blue);
    return converter;
}

namespace {

// A pixel of `Bytes` bytes in the server's byte order, read whole.
template <int Bytes, bool LsbFirst>
quint32 readPixel(const uchar* source)
{
    quint32 pixel = 0;
    for (int byte = 0; byte < Bytes; ++byte)
        pixel |= quint32(source[byte]) << (8 * (LsbFirst ? byte : Bytes - 1 - byte));
    return pixel;
}

template <int Bytes, bool LsbFirst, class Converter>
void convertPixels(const Converter& converter, const uchar* source, QRgb* target, int width)
{
    for (int column = 0; column < width; ++column, source += Bytes)
        target[column] = converter.rgb(readPixel<Bytes, LsbFirst>(source));
}

}  // namespace

void PixelConverter::convertRow(const uchar* source, QRgb* target, int width) const
{
    // One loop per pixel size and byte order, each with its reads unrolled.
    switch (m_bytesPerPixel * 2 + (m_lsbFirst ? 1 : 0)) {
    case 2: return convertPixels<1, false>(*this, source, target, width);
    case 3: return convertPixels<1, true>(*this, source, target, width);
    case 4: return convertPixels<2, false>(*this, source, target, width);
    case 5: return convertPixels<2, true>(*this, source, target, width);
    case 6: return convertPixels<3, false>(*this, source, target, width);
    case 7: return convertPixels<3, true>(*this, source, target, width);
    case 8: return convertPixels<4, false>(*this, source, target, width);
    default: return convertPixels<4, true>(*this, source, target, width);
    }
}

}  // namespace corvalume

namespace corvalume::ScreenshotImage {

bool hasPngSignature(const QByteArray& data)
{
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    return data.startsWith(signature);
}

std::optional<QImage> decode(const QByteArray& png)
{
    if (!hasPngSignature(png))
        return std::nullopt;
    QImage image;
    // The format is forced to PNG. A picture that decodes to zero width or height counts as a
    // failure.
    if (!image.loadFromData(png, "PNG") || image.width() <= 0 || image.height() <= 0)
        return std::nullopt;
    return image;
}

namespace {

// `scale` picks the decoded size from the stated one (an invalid size: as stated).
template <typename Scale>
QImage read(const QByteArray& png, Scale scale)
{
    if (png.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(png);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Pixels come back in stored order, with no orientation transform applied.
    reader.setAutoTransform(false);
    // reader.size() comes from the header. An invalid target, or one equal to the stated size,
    // decodes at full size.
    if (const QSize target = scale(reader.size()); target.isValid() && target != reader.size())
        reader.setScaledSize(target);
    return reader.read();
}

}  // namespace

QImage decode(const QByteArray& png, QSize bound)
{
    return read(png, [bound](QSize size) {
        // An invalid QSize here means no scaling, for an unknown size, an unknown bound or a
        // picture that already fits.
        if (!size.isValid() || !bound.isValid() || (size.width() <= bound.width() && size.height() <= bound.height()))
            return QSize();
        // For example, 3840×2160 in an 800×800 bound becomes 800×450. A 4000×1 strip in 100×100
        // scales to 100×0, and expandedTo keeps it at 100×1.
        return size.scaled(bound, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    });
}

QImage decodeScaled(const QByteArray& png, QSize size)
{
    // The stated size is ignored: the result is always `size`, aspect ratio or not.
    return read(png, [size](QSize) { return size; });
}

QByteArray tiff(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "tiff");
    // A failed write leaves `bytes` partly filled, so empty is returned instead.
    if (!writer.write(image))
        return {};
    return bytes;
}

std::optional<PreparedScreenshot> prepare(const QByteArray& png)
{
    const std::optional<QImage> image = decode(png);
    if (!image)
        return std::nullopt;
    // The TIFF may be empty while a value is still returned. pixelSize is the decoded picture's
    // size.
    return PreparedScreenshot{image->size(), tiff(*image)};
}

}  // namespace corvalume::ScreenshotImage
