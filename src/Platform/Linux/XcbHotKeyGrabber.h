#pragma once

#include "Platform/HotKeyGrabber.h"

#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class QSocketNotifier;

namespace corvalume {

class XcbConnection;
class XkbKeymap;

// Hot keys as passive key grabs on the root window, on a connection of our own whose socket the main
// event loop watches. A combination is grabbed once for each state of Caps Lock and Num Lock, and every
// grab is checked with the server before grab() returns: a combination another client holds is
// "already in use", as is one this grabber already holds (the server itself would let the same client
// grab it twice). Keys are found by position, or by the letter they type under the active layout group,
// through the server's keymap; Ctrl, Shift, Alt and Super through its modifier mapping; when either, or
// the layout group, changes, every held combination is grabbed again with the new values. A held key's
// repeats do not count as presses. Main thread only.
class XcbHotKeyGrabber final : public HotKeyGrabber {
public:
    XcbHotKeyGrabber();
    // Releases every grab.
    ~XcbHotKeyGrabber() override;

    bool isAvailable() const;
    // Why there are no hot keys, as a sentence; empty when there are.
    QString unavailableReason() const;

    // ^HotKeyGrabber
    Grab grab(quint16 keyCode, quint32 carbonModifiers, std::function<void()> onPress) override;
    Grab grabLetter(char32_t letter, quint16 keyCode, quint32 carbonModifiers, std::function<void()> onPress) override;
    void release(GrabId id) override;

private:
    // A combination as asked for: a key position, or a letter wherever the layout puts it.
    struct Key {
        quint16 keyCode = 0;               // for a letter, the position when no layout group types it
        std::optional<char32_t> letter;
        quint32 carbonModifiers = 0;
    };
    struct Held {
        Key key;
        std::vector<quint8> keycodes;  // every key that makes the combination; never empty
        quint16 modifiers;
        std::vector<quint16> lockVariants;  // as they were when grabbed; none while the grab is lost
        std::function<void()> onPress;
    };

    void resolveModifierMasks();
    // The grab of a combination under the current keyboard map and modifier masks; none without its key.
    std::optional<Held> resolve(const Key& key) const;
    Grab grabKey(const Key& key, std::function<void()> onPress);
    // Whether a combination this grabber holds, other than `except`, takes one of `held`'s keys with
    // the same modifiers.
    bool heldHere(const Held& held, GrabId except = 0) const;
    // Grabs every lock variant of `held`, checked with the server; on a refusal nothing stays grabbed.
    qint32 place(const Held& held);
    // The keyboard map or the modifier mapping changed: re-grab every held combination that moved.
    void keyboardChanged();
    quint16 xModifiers(quint32 carbonModifiers) const;
    std::vector<quint16> lockVariants() const;
    void ungrab(const Held& held);
    void readEvents();
    void queueRead();
    void dispatch(const void* event);

    std::unique_ptr<XcbConnection> m_connection;
    std::unique_ptr<XkbKeymap> m_keymap;
    std::unique_ptr<QSocketNotifier> m_notifier;
    quint16 m_altMask = 0x08;      // Mod1 unless the server maps Alt elsewhere
    quint16 m_superMask = 0x40;    // Mod4
    quint16 m_numLockMask = 0x10;  // Mod2
    std::map<GrabId, Held> m_grabs;
    std::set<quint8> m_pressedKeys;  // grabbed keys pressed and not yet released
    GrabId m_nextId = 1;
    bool m_readQueued = false;
};

}  // namespace corvalume
