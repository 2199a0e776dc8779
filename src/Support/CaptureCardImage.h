#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

namespace corvalume {

// Decodes a capture's PNG no larger than `bound` pixels (keeping its aspect), so a full-screen screenshot
// costs the card only the pixels it shows. A null image when the bytes do not decode.
QImage decodeCardScreenshot(const QByteArray& png, QSize bound);

}  // namespace corvalume
