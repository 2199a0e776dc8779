#pragma once

#include "Platform/HeifDecoding.h"

namespace corvalume {

// HEIF/HEIC through libheif (its HEVC decoder is libde265).
class LibheifDecoder final : public HeifDecoding {
public:
    LibheifDecoder();
    ~LibheifDecoder() override;

    // ^HeifDecoding
    std::optional<Header> readHeader(const QByteArray& data) const override;
    QImage decodePrimaryImage(const QByteArray& data) const override;
};

}  // namespace corvalume
