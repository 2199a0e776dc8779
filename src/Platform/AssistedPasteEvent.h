#pragma once

namespace corvalume {

// One input event that the assisted-paste environment reports while it monitors: the user's exact paste
// shortcut, any other key press, a mouse-button press, or the news that monitoring has stopped working.
// Only the kind travels; the key itself is never kept.
struct AssistedPasteEvent {
    enum class Kind { paste, keyDown, pointerDown, unavailable };

    Kind kind = Kind::keyDown;
    bool isRepeat = false;  // paste only: an automatic repeat of a held key

    static AssistedPasteEvent paste(bool isRepeat) { return {Kind::paste, isRepeat}; }
    static AssistedPasteEvent keyDown() { return {Kind::keyDown, false}; }
    static AssistedPasteEvent pointerDown() { return {Kind::pointerDown, false}; }
    static AssistedPasteEvent unavailable() { return {Kind::unavailable, false}; }

    friend bool operator==(const AssistedPasteEvent&, const AssistedPasteEvent&) = default;
};

}  // namespace corvalume
