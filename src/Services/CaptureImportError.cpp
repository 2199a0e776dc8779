/*
 * Maps each import error to the one complete sentence the user reads. The local-file sentence has
 * the platform's words for this computer filled in.
 */
#include "Services/CaptureImportError.h"

#include "Support/PlatformWords.h"

using namespace Qt::StringLiterals;

namespace corvalume {

QString description(CaptureImportError error)
{
    switch (error) {
    case CaptureImportError::unsupportedDrop:
        return u"Drop a PNG, JPEG, TIFF, or HEIC image, or plain text. Download image files locally before dropping them."_s;
    case CaptureImportError::inputTooLarge:
        // 32 MB is CaptureImportService::maximumInputBytes, 33,554,432 bytes, shared by the text
        // and the image.
        return u"This drop is larger than 32 MB. Export a smaller image or shorten the accompanying text and try again."_s;
    case CaptureImportError::invalidText:
        return u"The dropped text isn't valid UTF-8 plain text. Copy it as plain text and try again."_s;
    case CaptureImportError::unavailableLocalFile:
        return u"The image isn't an available local file. Download it to %1, then drag the image file into "
               u"Corvalume."_s.arg(words::thisComputer);
    case CaptureImportError::invalidImage:
        return u"Corvalume couldn't read this image. Export it as PNG or JPEG and try again."_s;
    case CaptureImportError::imageTooLarge:
        // 40 megapixels is CaptureImportService::maximumImagePixels, 40,000,000 width × height.
        return u"The image exceeds 40 megapixels. Resize it before importing it into Corvalume."_s;
    }
    // Reached only for a value outside the listed cases, which gets an empty sentence.
    return {};
}

}  // namespace corvalume
