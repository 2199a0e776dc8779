#pragma once

#include "Models/CaptureShortcut.h"

#include <QColor>
#include <QString>
#include <Qt>

#include <functional>
#include <optional>

class QKeyEvent;

namespace corvalume {

// What the shortcut recorder does with one key press: the decisions as plain functions, so that every
// chord can be checked without a window.
namespace ShortcutRecorderKeys {

// The message for a chord that cannot be a shortcut.
QString invalidChordMessage();  // "Include Ctrl, Alt or Super with a key. Esc cancels."

// One key press as the recorder sees it.
struct KeyPress {
    std::optional<quint16> keyCode;  // the key's position (macOS virtual key code); none for keys without one
    Qt::KeyboardModifiers modifiers;
    bool isAutoRepeat = false;
    bool isModifierOnly = false;     // Shift, Ctrl, Alt, Super, AltGr, Caps Lock... pressed by itself
    int qtKey = 0;                   // Qt's key, which names Escape and Tab where no key position is known
};

// Turns an X keycode into a key position. The default reads the fixed key table.
using KeycodeLookup = std::function<std::optional<quint16>(quint32 xKeycode)>;
std::optional<quint16> tableKeyCode(quint32 xKeycode);

// The press that `event` carries: its X keycode (the event's native scan code) through `lookup`.
KeyPress keyPress(const QKeyEvent& event, const KeycodeLookup& lookup = tableKeyCode);

enum class Step {
    passOn,             // not the recorder's: the button handles it like any button
    swallow,            // consumed; nothing changes (auto-repeat, a modifier alone)
    cancel,             // Escape: recording ends, nothing recorded
    focusNext,          // Tab: recording ends, focus moves on
    focusPrevious,      // Shift+Tab: recording ends, focus moves back
    explainInvalid,     // the invalid-chord message; recording goes on
    record,             // a valid chord: reported, then recording ends
};

struct Decision {
    Step step;
    std::optional<CaptureShortcut> shortcut;  // with record
    friend bool operator==(const Decision&, const Decision&) = default;
};

Decision decide(bool recording, const KeyPress& press);

// The button's look and words in each state.
struct Appearance {
    QString title;
    QColor background;
    QColor border;
    QString accessibleName;
    QString accessibleValue;
    QString accessibleHelp;
    QString toolTip;
};
Appearance appearance(bool recording, const QString& shortcutDisplay);

}  // namespace ShortcutRecorderKeys

}  // namespace corvalume
