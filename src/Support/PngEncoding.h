#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

namespace corvalume {

// Encodes the pixels of `image` as PNG: its colour space travels along, nothing else of the source does
// (no text, no dates, no resolution). The one encoder for screenshots, captured and imported alike.
// Compression favours speed: the Up filter at deflate level 1 encodes a window screenshot about three
// times faster than libpng's adaptive filters at level 6, at a similar size (run-length deflate is as
// fast but makes screenshots much larger).
// Absent for a null image or when encoding fails. Any thread.
std::optional<QByteArray> encodePng(const QImage& image);

}  // namespace corvalume
