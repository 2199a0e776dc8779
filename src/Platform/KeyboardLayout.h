#pragma once

#include <QString>

#include <optional>

namespace corvalume {

// The keyboard layout the user types with: which character each key position produces.
class KeyboardLayout {
public:
    virtual ~KeyboardLayout() = default;
    KeyboardLayout() = default;
    KeyboardLayout(const KeyboardLayout&) = delete;
    KeyboardLayout& operator=(const KeyboardLayout&) = delete;

    // The text that the key at macOS virtual key code `keyCode` types under the active layout with no
    // modifier held (a dead key gives its own mark), read afresh on every call so that a change of
    // layout shows at once. Nothing when the key has no text or the layout cannot be read. The text is
    // returned as the layout gives it; callers judge whether it is printable.
    virtual std::optional<QString> character(quint16 keyCode) const = 0;
};

}  // namespace corvalume
