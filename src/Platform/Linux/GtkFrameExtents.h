#pragma once

#include <QMargins>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace corvalume {

// The transparent shadow margins a client declares around its window in _GTK_FRAME_EXTENTS (left, right,
// top, bottom, as unsigned 32-bit values), when they lie inside a window of `width` x `height`: each
// margin, and each opposite pair together, smaller than its side. Anything else (a missing or short
// property, values that wrap around or exceed the window) is ignored, so what is captured never reaches
// beyond the window.
std::optional<QMargins> usableFrameExtents(const std::vector<quint32>& values, quint32 width, quint32 height);

}  // namespace corvalume
