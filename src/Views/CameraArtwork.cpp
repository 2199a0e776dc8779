/*
 * Loads the camera pictures for the shutter choices. load asks each choice for its icon URL
 * through a locator, reads the file with a size check, and keeps only the pictures that decoded.
 * images holds that result for the application in a function-local static, built once on the first
 * call.
 */
#include "Views/CameraArtwork.h"

#include "Support/Logging.h"
#include "Support/ResourceLocator.h"

#include <QImageReader>

namespace corvalume {

namespace {

// The pictures are small; anything far larger is not one of ours and is not decoded.
constexpr int largestSide = 2048;

QImage read(const QUrl& url)
{
    QImageReader reader(url.toLocalFile());
    const QSize size = reader.size();
    // Only the header is read at this point, so a picture of unknown size or with a side over 2048
    // is rejected before any decoding and without a warning.
    if (!size.isValid() || size.width() > largestSide || size.height() > largestSide)
        return {};
    QImage image = reader.read();
    if (image.isNull())
        qCWarning(lcViews) << "camera picture not readable:" << url.fileName() << reader.errorString();
    return image;
}

}  // namespace

const QHash<CaptureShutterSound, QImage>& CameraArtwork::images()
{
    static const QHash<CaptureShutterSound, QImage> images = load(ResourceLocator::forApplication());
    return images;
}

QHash<CaptureShutterSound, QImage> CameraArtwork::load(const ResourceLocator& locator)
{
    QHash<CaptureShutterSound, QImage> images;
    for (CaptureShutterSound sound : CaptureShutterSound::allCases()) {
        const auto url = sound.cameraIconURL(locator);
        // A choice with no URL is skipped, and so is one whose read fails; neither gets an entry.
        if (!url)
            continue;
        QImage image = read(*url);
        if (!image.isNull())
            images.insert(sound, std::move(image));
    }
    return images;
}

}  // namespace corvalume
