#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

namespace corvalume {

// What the drop import needs of a HEIF/HEIC codec. Implementations keep no state between calls and may
// be used from any thread.
class HeifDecoding {
public:
    // The file's primary image as its container declares it, before any pixel is decoded.
    struct Header {
        int width = 0;   // after the file's rotation and crop
        int height = 0;
        int imageCount = 0;  // top-level images in the file
    };

    virtual ~HeifDecoding() = default;
    HeifDecoding() = default;
    HeifDecoding(const HeifDecoding&) = delete;
    HeifDecoding& operator=(const HeifDecoding&) = delete;

    // Reads the container only. Absent when the bytes are not a HEIF file with a primary image.
    virtual std::optional<Header> readHeader(const QByteArray& data) const = 0;
    // Decodes the primary image at full size with the file's rotation, mirroring and crop applied, as
    // 8-bit RGB or RGBA. A null image when decoding fails.
    virtual QImage decodePrimaryImage(const QByteArray& data) const = 0;
};

}  // namespace corvalume
