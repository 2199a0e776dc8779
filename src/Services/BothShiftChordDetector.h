#pragma once

#include <QFlags>
#include <QtGlobal>

#include <optional>

namespace corvalume {

// Decides, one Shift change at a time, whether the left and right Shift keys have just been pressed
// together: one after the other, with no Ctrl, Alt, Super or fn held, no mouse button down and nothing
// else in between. After the chord fires, or once it is spoiled, nothing fires until every Shift key is
// up again. Plain state, no clock.
class BothShiftChordDetector {
public:
    enum class ShiftKey : quint16 { left = 56, right = 60 };  // virtual key codes

    // The modifier state that comes with an event.
    enum class Flag : quint32 {
        leftShift = 0x1,   // the left Shift key is down
        rightShift = 0x2,  // the right Shift key is down
        shift = 0x4,       // Shift is in effect
        ctrl = 0x8,
        alt = 0x10,
        super = 0x20,
        function = 0x40,
        capsLock = 0x80,   // the lock, which does not stop the chord
    };
    Q_DECLARE_FLAGS(Flags, Flag)

    // Held during the chord, these spoil it.
    static constexpr Flags otherModifiers = Flags(Flag::ctrl) | Flag::alt | Flag::super | Flag::function;

    static std::optional<ShiftKey> shiftKey(quint16 keyCode);

    // A Shift key that is already held cannot be the first half of a chord.
    explicit BothShiftChordDetector(bool shiftIsDown = false) : m_awaitingAllReleased(shiftIsDown) {}

    // Spoils any chord in progress.
    void cancel(bool shiftIsDown);
    // A Shift key went up or down; `flags` is the state after the change. True exactly when the chord
    // completes with this event.
    bool shiftChanged(ShiftKey key, Flags flags, bool hasPressedMouseButtons);

    bool awaitingAllReleased() const { return m_awaitingAllReleased; }
    bool isPressed(ShiftKey key) const { return m_pressed & bit(key); }

private:
    static quint8 bit(ShiftKey key) { return key == ShiftKey::left ? 0x1 : 0x2; }

    quint8 m_pressed = 0;  // the Shift keys last seen down while following a chord
    bool m_awaitingAllReleased;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(BothShiftChordDetector::Flags)

}  // namespace corvalume
