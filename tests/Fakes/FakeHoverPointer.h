#pragma once

#include "Platform/HoverPointer.h"

#include <optional>

namespace corvalume {

// The pointer where the test puts it; `coveredBy` set: another window is topmost everywhere.
class FakeHoverPointer final : public HoverPointer {
public:
    std::optional<QPoint> position() const override { return pointer; }
    bool isTopmostAt(quint64, QPoint) const override { return !covered; }

    std::optional<QPoint> pointer;
    bool covered = false;
};

}  // namespace corvalume
