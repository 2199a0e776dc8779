#pragma once

#include "Services/CaptureImportError.h"
#include "Support/Result.h"

#include <QByteArray>
#include <QImage>
#include <QStringList>

#include <optional>

namespace corvalume {

class HeifDecoding;

// Turns the bytes of a dropped image into an upright, full-size picture and its PNG. The content decides
// the format, never a file name or a MIME type. Each format is read strictly by its own library (libpng,
// libjpeg-turbo, libtiff, libheif): a damaged or truncated file is refused, never shown in part. The
// declared pixel size, the memory the pixels will take and, for a JPEG, its number of scans are checked
// before any pixel is decoded, and the decoded size again after, so that every decode has a bound. Keeps
// no state; any thread.
class ImportImageDecoder {
public:
    enum class Format { png, jpeg, tiff, heif };

    struct DecodedImage {
        QImage image;           // the first image or page, orientation applied, full size
        QByteArray pngData;     // that image as PNG, without the source's metadata
        QStringList warnings;   // notes for the capture
    };

    explicit ImportImageDecoder(const HeifDecoding& heif) : m_heif(heif) {}

    Result<DecodedImage, CaptureImportError> decode(const QByteArray& data, qint64 byteBudget) const;

    // The format the leading bytes announce, if it is one the import reads.
    static std::optional<Format> sniff(const QByteArray& data);

private:
    const HeifDecoding& m_heif;
};

}  // namespace corvalume
