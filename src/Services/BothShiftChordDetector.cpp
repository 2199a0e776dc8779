#include "Services/BothShiftChordDetector.h"

#include <bit>
#include <utility>

namespace corvalume {

std::optional<BothShiftChordDetector::ShiftKey> BothShiftChordDetector::shiftKey(quint16 keyCode)
{
    if (keyCode == static_cast<quint16>(ShiftKey::left))
        return ShiftKey::left;
    if (keyCode == static_cast<quint16>(ShiftKey::right))
        return ShiftKey::right;
    return std::nullopt;
}

void BothShiftChordDetector::cancel(bool shiftIsDown)
{
    m_awaitingAllReleased = m_awaitingAllReleased || shiftIsDown || m_pressed != 0;
    m_pressed = 0;
}

bool BothShiftChordDetector::shiftChanged(ShiftKey key, Flags flags, bool hasPressedMouseButtons)
{
    quint8 current = 0;
    if (flags.testFlag(Flag::leftShift))
        current |= bit(ShiftKey::left);
    if (flags.testFlag(Flag::rightShift))
        current |= bit(ShiftKey::right);

    // Shift in effect without a Shift key down, or the other way round: not a state to trust.
    if (flags.testFlag(Flag::shift) != (current != 0)) {
        cancel(true);
        return false;
    }
    // Every Shift key is up: the only event that ends the wait.
    if (current == 0) {
        m_pressed = 0;
        m_awaitingAllReleased = false;
        return false;
    }
    if (hasPressedMouseButtons || (flags & otherModifiers)) {
        cancel(true);
        return false;
    }
    if (m_awaitingAllReleased)
        return false;

    const quint8 previous = std::exchange(m_pressed, current);
    if (current == previous)
        return false;
    if ((current ^ previous) == bit(key)) {
        if ((current & bit(key)) && std::popcount(current) == 2) {
            m_awaitingAllReleased = true;
            return true;
        }
        return false;  // the first Shift key went down, or it went up again
    }
    // Both keys changed in one event, or the change is not the reported key's.
    cancel(true);
    return false;
}

}  // namespace corvalume
