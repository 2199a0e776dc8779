/*
 * Keeps hot-key grabs in memory, in a map keyed by grab id, and logs each grab, refusal and
 * release as text. grab() first honours a one-shot `forceNext`, then refuses a combination held
 * elsewhere or already held here, and otherwise hands out the next id. grabLetter() maps the
 * letter through `letterKeys` before calling grab(), and press() finds a holder by combination and
 * calls its onPress.
 */
#include "Fakes/FakeHotKeyGrabber.h"

#include <algorithm>

namespace corvalume {

namespace {
QString describe(quint16 keyCode, quint32 mask)
{
    // Key 19 with mask 0x300 gives "19/0x300".
    return QString::number(keyCode) + u'/' + QStringLiteral("0x") + QString::number(mask, 16);
}
}  // namespace

HotKeyGrabber::Grab FakeHotKeyGrabber::grab(quint16 keyCode, quint32 carbonModifiers, std::function<void()> onPress)
{
    // The exchange clears `forceNext`, so only the next grab is forced, even when it is refused.
    if (auto forced = std::exchange(forceNext, std::nullopt)) {
        Grab result{forced->status, std::nullopt};
        // A forced grab with an id skips the in-use check, so it may hold a combination that
        // another grab also holds.
        if (forced->withId) {
            result.id = m_nextId++;
            m_grabs.emplace(*result.id, Held{{keyCode, carbonModifiers}, std::move(onPress)});
            log << QStringLiteral("grab %1 -> %2 (forced %3)").arg(describe(keyCode, carbonModifiers)).arg(*result.id).arg(forced->status);
        } else {
            log << QStringLiteral("refused %1: %2").arg(describe(keyCode, carbonModifiers)).arg(forced->status);
        }
        return result;
    }
    if (heldElsewhere.count({keyCode, carbonModifiers}) || holds(keyCode, carbonModifiers)) {
        log << QStringLiteral("refused %1: %2").arg(describe(keyCode, carbonModifiers)).arg(alreadyInUse);
        return {alreadyInUse, std::nullopt};
    }
    // Ids start at 1 and are not reused after a release.
    const GrabId id = m_nextId++;
    m_grabs.emplace(id, Held{{keyCode, carbonModifiers}, std::move(onPress)});
    log << QStringLiteral("grab %1 -> %2").arg(describe(keyCode, carbonModifiers)).arg(id);
    return {noError, id};
}

HotKeyGrabber::Grab FakeHotKeyGrabber::grabLetter(char32_t letter, quint16 keyCode, quint32 carbonModifiers,
                                                  std::function<void()> onPress)
{
    const auto moved = letterKeys.find(letter);
    return grab(moved == letterKeys.end() ? keyCode : moved->second, carbonModifiers, std::move(onPress));
}

void FakeHotKeyGrabber::release(GrabId id)
{
    // An unknown or already released id changes nothing and logs nothing.
    if (m_grabs.erase(id))
        log << QStringLiteral("release %1").arg(id);
}

bool FakeHotKeyGrabber::holds(quint16 keyCode, quint32 carbonModifiers) const
{
    return std::any_of(m_grabs.begin(), m_grabs.end(), [&](const auto& g) {
        return g.second.combination == Combination{keyCode, carbonModifiers};
    });
}

bool FakeHotKeyGrabber::press(quint16 keyCode, quint32 carbonModifiers)
{
    // The map is ordered by id, so when forced grabs share a combination the oldest one fires.
    for (const auto& [id, held] : m_grabs) {
        if (held.combination == Combination{keyCode, carbonModifiers}) {
            // A copy, because onPress may release its own grab and destroy the stored function.
            const auto onPress = held.onPress;
            onPress();
            return true;
        }
    }
    return false;
}

}  // namespace corvalume
