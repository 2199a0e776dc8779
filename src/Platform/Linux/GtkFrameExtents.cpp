#include "Platform/Linux/GtkFrameExtents.h"

namespace corvalume {

std::optional<QMargins> usableFrameExtents(const std::vector<quint32>& values, quint32 width, quint32 height)
{
    if (values.size() != 4)
        return std::nullopt;
    const quint64 left = values[0], right = values[1], top = values[2], bottom = values[3];
    if (left + right >= width || top + bottom >= height)
        return std::nullopt;
    // Every value is now below a side of at most 65535 pixels.
    return QMargins(int(left), int(top), int(right), int(bottom));
}

}  // namespace corvalume
