#include "Services/ImageDecodingLimit.h"

#include "Services/CaptureImportService.h"

#include <QImageReader>

namespace corvalume {

// The widest pixel Qt decodes is four 32-bit floats; the pixel rule, not this limit, refuses large images.
static_assert(imageDecodingLimitMiB >= CaptureImportService::maximumImagePixels * 16 / (1024 * 1024) + 1);

void installImageDecodingLimit()
{
    QImageReader::setAllocationLimit(imageDecodingLimitMiB);
}

}  // namespace corvalume
