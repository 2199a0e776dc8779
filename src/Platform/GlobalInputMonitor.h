#pragma once

#include <QPoint>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>
#include <vector>

namespace corvalume {

// Watches the keyboard and pointer of the whole session, every application's events included, without
// taking any of them away. What it reports must never be logged or kept: observers keep only the state
// they need and drop each event once it is handled. Main thread only.
class GlobalInputMonitor {
public:
    struct Event {
        enum class Kind { keyDown, keyUp, buttonDown, buttonUp, pointerMotion, scroll };
        Kind kind;
        std::optional<quint16> keyCode;  // keys: the macOS virtual key code, when the key has one
        quint8 button = 0;               // buttons: the button number (1 left, 2 middle, 3 right, 8...)
        // Buttons: where the pointer was when it went down or up, in Qt global coordinates; none when
        // it is not known (on no screen of this display).
        std::optional<QPoint> position = std::nullopt;
    };
    using Handler = std::function<void(const Event&)>;

    // What is held at one moment: the modifier keys (virtual key codes, left and right apart) and
    // whether any pointer button is down.
    struct HeldState {
        std::vector<quint16> modifierKeys;
        bool buttonDown = false;
    };

    virtual ~GlobalInputMonitor() = default;
    GlobalInputMonitor() = default;
    GlobalInputMonitor(const GlobalInputMonitor&) = delete;
    GlobalInputMonitor& operator=(const GlobalInputMonitor&) = delete;

    // Starts reporting each event, in order, to `handler` on the main thread from the event loop. False
    // when the session cannot be observed; nothing is reported then.
    virtual bool start(Handler handler) = 0;
    // Ends the reports: none arrives after stop() returns. Safe in any state.
    virtual void stop() = 0;
    // What is held right now.
    virtual HeldState heldState() = 0;
    // Why the session can never be watched here (a display without the means for it), as a sentence;
    // empty when it can.
    virtual QString unavailableReason() const { return {}; }
};

}  // namespace corvalume
