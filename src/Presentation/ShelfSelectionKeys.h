#pragma once

#include <Qt>

namespace corvalume {

// The two keys of selection mode: Ctrl+A selects every shelf shot, Ctrl+C copies the selection as one
// batch. Only key presses meant for the notch panel while it has the keyboard count.
struct ShelfKeyPress {
    enum class Key { a, c, other };
    Key key = Key::other;
    Qt::KeyboardModifiers modifiers;
    bool isAutoRepeat = false;
};

// The state a key press is judged in, in the order it is checked.
struct ShelfKeyContext {
    bool inWindow = true;              // the shelf is in a window
    bool eventForThatWindow = true;    // the press is for that window
    bool windowHasKeyboard = true;     // that window is the active one
    bool storeAlive = true;
    bool isExpanded = true;
    bool onShelfPage = true;
    bool isSelectingShots = true;
    bool isRecordingShortcut = false;
    bool textHasFocus = false;         // a text field or text view of the panel has the focus
    qsizetype selectedShotCount = 0;
};

enum class ShelfKeyAction {
    pass,       // not for the shelf: dispatched normally
    swallow,    // consumed without an operation (a repeat)
    selectAll,  // consumed after selecting every shot
    copy,       // copy the selection; consumed only when the copy succeeds
};

ShelfKeyAction decideShelfKey(const ShelfKeyContext& context, const ShelfKeyPress& press);

// The key by its position on the keyboard: the evdev scan codes of the keys where an ANSI layout has
// C and A, so the same physical keys act under every layout. Without a scan code (synthetic events),
// the key's symbol decides.
ShelfKeyPress::Key shelfKeyFor(quint32 nativeScanCode, int qtKey);

}  // namespace corvalume
