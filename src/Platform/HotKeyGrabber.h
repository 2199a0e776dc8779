#pragma once

#include <QtGlobal>

#include <functional>
#include <optional>

namespace corvalume {

// System-wide hot keys: a key combination taken from every application for as long as it is held.
// Main thread only.
class HotKeyGrabber {
public:
    using GrabId = quint64;

    // Statuses a grab reports; they keep the numbers the stored shortcut encoding's own system uses.
    static constexpr qint32 noError = 0;
    static constexpr qint32 alreadyInUse = -9878;   // another client, or this process, holds the combination
    static constexpr qint32 parameterError = -50;   // anything else: no X11 session, a key X11 does not have

    struct Grab {
        qint32 status = noError;
        std::optional<GrabId> id;  // present when the combination is now held
    };

    virtual ~HotKeyGrabber() = default;
    HotKeyGrabber() = default;
    HotKeyGrabber(const HotKeyGrabber&) = delete;
    HotKeyGrabber& operator=(const HotKeyGrabber&) = delete;

    // Takes the key at macOS virtual key code `keyCode` with exactly the modifiers of the Carbon mask
    // `carbonModifiers` (whatever the state of Caps Lock and Num Lock), checked with the system before it
    // returns. Each physical press of the combination then calls `onPress`, on the main thread, from the
    // event loop (never inside grab() or release()), until release().
    virtual Grab grab(quint16 keyCode, quint32 carbonModifiers, std::function<void()> onPress) = 0;
    // The same for the key that types `letter` (either case) under the active keyboard layout, wherever
    // that layout puts it; the grab moves with every change of layout. When the active layout has no key
    // for the letter (a Cyrillic or Greek layout), another layout's key is taken, as applications keep
    // their shortcuts on the Latin layout; when none has one, the key at `keyCode`.
    virtual Grab grabLetter(char32_t letter, quint16 keyCode, quint32 carbonModifiers, std::function<void()> onPress) = 0;
    // Gives the combination back at once. Unknown ids are ignored.
    virtual void release(GrabId id) = 0;
};

}  // namespace corvalume
