#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

namespace corvalume {

// Encodes the pixels of `image` as PNG: its colour space travels along, nothing else of the source does
// (no text, no dates, no resolution). Compression favours speed: the Up filter with run-length deflate
// encodes a large photo several times faster than the default settings, at a similar size.
// Absent for a null image or when encoding fails. Any thread.
std::optional<QByteArray> encodePng(const QImage& image);

}  // namespace corvalume
