#pragma once

#include "Platform/KeyCodeMap.h"
#include "Support/Result.h"

#include <QByteArray>
#include <QLatin1StringView>
#include <QString>
#include <Qt>

#include <cstddef>
#include <optional>

namespace corvalume {

class KeyboardLayout;
class UserDefaults;

// One global keyboard shortcut, kept in the encoding that settings written on any system share: a macOS
// virtual key code (a key position, not a character) and a Carbon modifier mask. Keys and modifiers are
// translated to X11 only where a hot key is grabbed. Only acceptable combinations can be made: a key
// that is not a modifier, Escape or Tab, held with at least one of Ctrl, Alt or Super.
class CaptureShortcut {
public:
    // The only modifier bits a shortcut keeps (the key table's Carbon bits).
    static constexpr quint32 storedMask =
        KeyCodeMap::commandBit | KeyCodeMap::shiftBit | KeyCodeMap::optionBit | KeyCodeMap::controlBit;
    // At least one of these must be held: Shift alone is never enough.
    static constexpr quint32 requiredMask = KeyCodeMap::commandBit | KeyCodeMap::optionBit | KeyCodeMap::controlBit;
    static constexpr quint16 highestKeyCode = 127;

    // The settings key of the capture shortcut.
    static constexpr QLatin1StringView storageKey{"captureShortcut"};

    // A shortcut, or nothing when the combination is not acceptable. Bits outside storedMask are dropped.
    static std::optional<CaptureShortcut> fromCarbonModifiers(quint16 keyCode, quint32 carbonModifiers);
    // Keyboard modifiers are not a Carbon mask: use fromModifierFlags().
    static std::optional<CaptureShortcut> fromCarbonModifiers(quint16, Qt::KeyboardModifiers) = delete;
    static std::optional<CaptureShortcut> fromCarbonModifiers(quint16, Qt::KeyboardModifier) = delete;
    // The same from keyboard modifiers: Ctrl, Shift, Alt and Super (Qt's Meta) count, every other flag
    // (keypad, group switch) is ignored.
    static std::optional<CaptureShortcut> fromModifierFlags(quint16 keyCode, Qt::KeyboardModifiers modifierFlags);

    // Ctrl+Shift+2: key code 19 (the key that types 2 on a US keyboard) with Ctrl and Shift.
    static constexpr CaptureShortcut defaultShortcut()
    {
        return CaptureShortcut(19, KeyCodeMap::commandBit | KeyCodeMap::shiftBit);
    }

    // Escape, Tab, Caps Lock, fn and the left and right modifier keys can never be a shortcut's key.
    static bool isNavigationOrModifierKey(quint16 keyCode);
    // The fixed name of a key that names itself the same under every layout (Return, arrows, F-keys...).
    static std::optional<QString> specialKeyName(quint16 keyCode);
    // What the key shows on a US keyboard, used when the active layout gives nothing usable.
    static std::optional<QString> fallbackKeyName(quint16 keyCode);

    quint16 keyCode() const { return m_keyCode; }
    quint32 carbonModifiers() const { return m_carbonModifiers; }
    // Exactly the modifiers whose bits are set.
    Qt::KeyboardModifiers modifierFlags() const;

    // "Ctrl+Alt+Shift+Super+" (those held, always in this order) followed by the key's name, read from
    // `layout` (the session's keyboard layout; none: the US names).
    QString displayString(const KeyboardLayout* layout) const;
    // The key's name alone: its fixed name, else the layout's character upper-cased, else the US name,
    // else "Key " and the number. Never empty.
    QString keyDisplayName(const KeyboardLayout* layout) const;

    // The stored form: {"keyCode":19,"carbonModifiers":768}.
    QByteArray encoded() const;
    // Reads the stored form strictly: both members must be whole numbers in range (others are ignored),
    // and the combination must be acceptable.
    static Result<CaptureShortcut> decode(const QByteArray& json);

    // Writes the stored form under storageKey as bytes.
    void save(UserDefaults& defaults) const;
    // The stored shortcut, or defaultShortcut() when there is none or it does not decode. Never writes.
    static CaptureShortcut load(const UserDefaults& defaults);

    friend bool operator==(const CaptureShortcut&, const CaptureShortcut&) = default;

private:
    constexpr CaptureShortcut(quint16 keyCode, quint32 carbonModifiers)
        : m_keyCode(keyCode), m_carbonModifiers(carbonModifiers)
    {
    }

    quint16 m_keyCode;
    quint32 m_carbonModifiers;
};

size_t qHash(const CaptureShortcut& shortcut, size_t seed = 0) noexcept;

}  // namespace corvalume
