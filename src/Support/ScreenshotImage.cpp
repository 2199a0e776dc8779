#include "Support/ScreenshotImage.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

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
    reader.setAutoTransform(false);
    if (const QSize target = scale(reader.size()); target.isValid() && target != reader.size())
        reader.setScaledSize(target);
    return reader.read();
}

}  // namespace

QImage decode(const QByteArray& png, QSize bound)
{
    return read(png, [bound](QSize size) {
        if (!size.isValid() || !bound.isValid() || (size.width() <= bound.width() && size.height() <= bound.height()))
            return QSize();
        return size.scaled(bound, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    });
}

QImage decodeScaled(const QByteArray& png, QSize size)
{
    return read(png, [size](QSize) { return size; });
}

QByteArray tiff(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "tiff");
    if (!writer.write(image))
        return {};
    return bytes;
}

std::optional<PreparedScreenshot> prepare(const QByteArray& png)
{
    const std::optional<QImage> image = decode(png);
    if (!image)
        return std::nullopt;
    return PreparedScreenshot{image->size(), tiff(*image)};
}

}  // namespace corvalume::ScreenshotImage
