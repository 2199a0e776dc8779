#pragma once

#include "Platform/HotKeyGrabber.h"

#include <QStringList>

#include <map>
#include <set>
#include <utility>

namespace corvalume {

// Hot keys held in memory. Like the X server, it refuses a combination that another client (the test's
// `heldElsewhere`) or this grabber already holds; press() plays the part of the event loop delivering a
// key press. Every call is logged ("grab 19/0x300 -> 1", "release 1", "refused 19/0x300: -9878").
class FakeHotKeyGrabber final : public HotKeyGrabber {
public:
    using Combination = std::pair<quint16, quint32>;

    Grab grab(quint16 keyCode, quint32 carbonModifiers, std::function<void()> onPress) override;
    // Grabs the position `letterKeys` gives the letter, else `keyCode`, as grab() does.
    Grab grabLetter(char32_t letter, quint16 keyCode, quint32 carbonModifiers, std::function<void()> onPress) override;
    void release(GrabId id) override;

    // Presses the combination: calls the holder's onPress, as the event loop would. False when no grab
    // of this grabber holds it.
    bool press(quint16 keyCode, quint32 carbonModifiers);
    bool holds(quint16 keyCode, quint32 carbonModifiers) const;
    int grabCount() const { return static_cast<int>(m_grabs.size()); }

    std::set<Combination> heldElsewhere;
    // Letters the fake layout types away from the position a grab names (a Dvorak C: {U'c', 34}).
    std::map<char32_t, quint16> letterKeys;
    // Makes the next grab() answer this instead of grabbing; `withId` hands back an id all the same.
    struct Forced {
        qint32 status;
        bool withId;
    };
    std::optional<Forced> forceNext;
    QStringList log;

private:
    struct Held {
        Combination combination;
        std::function<void()> onPress;
    };
    std::map<GrabId, Held> m_grabs;
    GrabId m_nextId = 1;
};

}  // namespace corvalume
