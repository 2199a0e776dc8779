/*
 * Scales a capture's pixels down to fit the card bound and the screen bound, keeping their aspect
 * ratio.
 */
#include "Services/CapturePictures.h"

namespace corvalume {

namespace {

QImage fitted(const QImage& pixels, QSize bound)
{
    if (pixels.isNull() || bound.isEmpty())
        return {};
    if (pixels.width() <= bound.width() && pixels.height() <= bound.height())
        return pixels;  // shared, not copied
    // For example, 4000×1000 into a 400×400 bound gives 400×100. The 1×1 floor stops an extreme
    // ratio from rounding a side to 0.
    const QSize size = pixels.size().scaled(bound, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    return pixels.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

CapturePictures CapturePictures::make(const QImage& pixels, const CapturePictureSizes& sizes)
{
    return {fitted(pixels, sizes.card), fitted(pixels, sizes.screen)};
}

}  // namespace corvalume
