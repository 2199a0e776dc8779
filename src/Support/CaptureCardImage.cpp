#include "Support/CaptureCardImage.h"

#include <QBuffer>
#include <QImageReader>

namespace corvalume {

// Decodes PNG bytes with QImageReader, which shrinks the image while decoding when its header size
// exceeds the bound.
QImage decodeCardScreenshot(const QByteArray& png, QSize bound)
{
    if (png.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(png);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    if (size.isValid() && bound.isValid() && (size.width() > bound.width() || size.height() > bound.height()))
        reader.setScaledSize(size.scaled(bound, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage image = reader.read();
    if (image.isNull())
        return {};
    return image;
}

}  // namespace corvalume
