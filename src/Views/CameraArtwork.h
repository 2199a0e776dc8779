#pragma once

#include "Models/CaptureShutterSound.h"

#include <QHash>
#include <QImage>

namespace corvalume {

class ResourceLocator;

// The camera pictures of the shutter choices, read and decoded once per process, then shared by every
// view. A choice whose picture is missing or unreadable has no entry, for the rest of the process.
class CameraArtwork {
public:
    CameraArtwork() = delete;

    // Built on first use from the application's resources; never changes afterwards. The application
    // calls it once at start, so no view decodes a file while it paints.
    static const QHash<CaptureShutterSound, QImage>& images();

    // The pictures found through `locator`, read now.
    static QHash<CaptureShutterSound, QImage> load(const ResourceLocator& locator);
};

}  // namespace corvalume
