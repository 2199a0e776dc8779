/*
 * Decides what a key press does on the shelf in selection mode, and names a key by its physical
 * position. Every gate in the context must pass, and Ctrl must be the only modifier held among
 * Ctrl, Alt, Shift and Meta, before C or A acts.
 */
#include "Presentation/ShelfSelectionKeys.h"

namespace corvalume {

ShelfKeyAction decideShelfKey(const ShelfKeyContext& c, const ShelfKeyPress& press)
{
    if (!c.inWindow || !c.eventForThatWindow || !c.windowHasKeyboard || !c.storeAlive || !c.isExpanded
        || !c.onShelfPage || !c.isSelectingShots || c.isRecordingShortcut || c.textHasFocus)
        return ShelfKeyAction::pass;
    // Other modifier bits, such as the keypad flag, are masked off and do not block the shortcut.
    const Qt::KeyboardModifiers relevant =
        press.modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier);
    if (relevant != Qt::ControlModifier)
        return ShelfKeyAction::pass;
    switch (press.key) {
    case ShelfKeyPress::Key::c:
        // With nothing selected, Ctrl+C passes on and is dispatched normally.
        if (c.selectedShotCount <= 0)
            return ShelfKeyAction::pass;
        // A held key copies once; its repeats are consumed without copying again.
        return press.isAutoRepeat ? ShelfKeyAction::swallow : ShelfKeyAction::copy;
    case ShelfKeyPress::Key::a:
        return press.isAutoRepeat ? ShelfKeyAction::swallow : ShelfKeyAction::selectAll;
    case ShelfKeyPress::Key::other:
        break;
    }
    return ShelfKeyAction::pass;
}

ShelfKeyPress::Key shelfKeyFor(quint32 nativeScanCode, int qtKey)
{
    // X keycodes are evdev codes plus 8: KEY_C is 46, KEY_A is 30.
    if (nativeScanCode != 0) {
        // Any nonzero code that is neither of these gives other, even when the key's symbol is C
        // or A under the current layout.
        if (nativeScanCode == 46 + 8)
            return ShelfKeyPress::Key::c;
        if (nativeScanCode == 30 + 8)
            return ShelfKeyPress::Key::a;
        return ShelfKeyPress::Key::other;
    }
    if (qtKey == Qt::Key_C)
        return ShelfKeyPress::Key::c;
    if (qtKey == Qt::Key_A)
        return ShelfKeyPress::Key::a;
    return ShelfKeyPress::Key::other;
}

}  // namespace corvalume
