/*
 * Turns one key event into the recorder's decision and the button's look, using free functions
 * that hold no widget state. keyPress reads the event's native scan code through a lookup to get a
 * key position, and adds Qt's key, the modifiers and the repeat flag. decide maps that press to a
 * Step through a fixed order of checks. appearance supplies the strings and colours for the idle
 * and recording states.
 */
#include "Views/ShortcutRecorderKeys.h"

#include "Platform/KeyCodeMap.h"
#include "Support/PlatformWords.h"
#include "Views/NotchStyle.h"

#include <QKeyEvent>

using namespace Qt::StringLiterals;

namespace corvalume::ShortcutRecorderKeys {

namespace {

constexpr quint16 escapeKey = 53;
constexpr quint16 tabKey = 48;

}  // namespace

QString invalidChordMessage()
{
    return u"Include %1, %2 or %3 with a key. Esc cancels."_s.arg(words::commandKey, words::optionKey,
                                                                  words::controlKey);
}

std::optional<quint16> tableKeyCode(quint32 xKeycode)
{
    // X keycodes outside 1 to 255 have no table entry. The rest are narrowed to 8 bits for
    // KeyCodeMap.
    if (xKeycode == 0 || xKeycode > 255)
        return std::nullopt;
    return KeyCodeMap::keyCodeForEvdevKeycode(quint8(xKeycode));
}

KeyPress keyPress(const QKeyEvent& event, const KeycodeLookup& lookup)
{
    KeyPress press;
    // A null lookup leaves the press without a position.
    press.keyCode = lookup ? lookup(event.nativeScanCode()) : std::nullopt;
    press.modifiers = event.modifiers();
    press.isAutoRepeat = event.isAutoRepeat();
    press.qtKey = event.key();
    // A press counts as modifier-only if either Qt's key or the position names a modifier, so a
    // modifier known to only one source is still caught.
    press.isModifierOnly =
        KeyCodeMap::isModifierQtKey(event.key()) || (press.keyCode && KeyCodeMap::isModifierKey(*press.keyCode));
    return press;
}

Decision decide(bool recording, const KeyPress& press)
{
    // Order matters. Auto-repeats and lone modifiers are swallowed first, so holding Ctrl before
    // the letter never shows the message. Escape and Tab are matched by position, and by Qt's key
    // only when no position is known.
    if (!recording)
        return {Step::passOn, std::nullopt};
    if (press.isAutoRepeat || press.isModifierOnly)
        return {Step::swallow, std::nullopt};
    const bool positionless = !press.keyCode;
    if (press.keyCode == escapeKey || (positionless && press.qtKey == Qt::Key_Escape))
        return {Step::cancel, std::nullopt};
    if (press.keyCode == tabKey || (positionless && (press.qtKey == Qt::Key_Tab || press.qtKey == Qt::Key_Backtab)))
        return {press.modifiers.testFlag(Qt::ShiftModifier) ? Step::focusPrevious : Step::focusNext, std::nullopt};
    if (!press.keyCode)
        return {Step::explainInvalid, std::nullopt};
    // Whether the modifiers make a shortcut is decided by CaptureShortcut::fromModifierFlags. An
    // empty result shows the message and keeps the recording going.
    const std::optional<CaptureShortcut> shortcut = CaptureShortcut::fromModifierFlags(*press.keyCode, press.modifiers);
    if (!shortcut)
        return {Step::explainInvalid, std::nullopt};
    return {Step::record, shortcut};
}

Appearance appearance(bool recording, const QString& shortcutDisplay)
{
    // The help text is the same in both states. Only the idle state uses the shortcut's own name,
    // as both title and value.
    const QString help = u"Click to record a keyboard shortcut with %1, %2, or %3. Escape cancels."_s.arg(
        words::commandKey, words::optionKey, words::controlKey);
    if (!recording) {
        return {shortcutDisplay, NotchStyle::white(0.055), NotchStyle::white(0.13), u"Change capture shortcut"_s,
                shortcutDisplay, help, u"Click to change the capture shortcut."_s};
    }
    QColor border = NotchStyle::accent();
    border.setAlphaF(0.85f);
    return {u"Press keys\u2026"_s, NotchStyle::white(0.1), border, u"Recording capture shortcut"_s,
            u"Waiting for shortcut keys"_s, help, u"Press shortcut keys, or Escape to cancel."_s};
}

}  // namespace corvalume::ShortcutRecorderKeys
