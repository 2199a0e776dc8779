#pragma once

#include "Support/LifetimeGuard.h"
#include "Platform/AssistedPasteEvent.h"
#include "Platform/Linux/X11PasteKeyClassifier.h"
#include "Platform/Linux/XcbConnection.h"
#include "Support/Scheduler.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class QSocketNotifier;
struct _XCBKeySymbols;

namespace corvalume {

class XkbKeymap;

// The keyboard side of assisted paste on X11, on a connection of its own read on the main thread.
//
// While monitoring, the user's exact Ctrl+V (with or without Caps Lock and Num Lock) is grabbed on the
// root window, so it reaches us instead of the focused application; onEvent decides whether it is held
// back. A declined Ctrl+V is posted again once the event callback has returned, so the user's paste
// still happens. Every other key press and every mouse-button press is observed through XInput 2 raw
// events and reported, never stored. Our own pastes are posted with XTest after the grab is lifted and
// the modifiers the user still holds are released, and are never reported. The user may still hold V
// when a paste is posted, from any keyboard: the server would drop a press of a key that is down, so the
// post releases it first, and puts a V held through XTest down again where the server does not repeat it. A
// held V is one press, however its repeats arrive: they are held back with a press held back, and once
// monitoring stops, the grab of a V held through XTest (a remote desktop, an on-screen keyboard) stays until
// the user lets go of it (at most `lingerLimit`), taking its repeats away from the applications. The modifiers
// the user holds go up for the paste and down again, each on the keyboard device that holds it (their own
// keyboard, or XTest for a remote desktop), whose own release then lets go of it: no key stays down on a
// keyboard that the user does not hold.
class XcbPasteKeyboard {
public:
    explicit XcbPasteKeyboard(Scheduler& scheduler);
    ~XcbPasteKeyboard();
    XcbPasteKeyboard(const XcbPasteKeyboard&) = delete;
    XcbPasteKeyboard& operator=(const XcbPasteKeyboard&) = delete;

    // The X server offers what assisted paste needs: a connection, XTest and XInput 2.1 raw events.
    bool isAvailable() const { return m_unavailable.isEmpty(); }
    // Why not, as a sentence; empty when available.
    const QString& unavailableReason() const { return m_unavailable; }

    // Receives each event while monitoring; the answer counts only for paste events.
    std::function<bool(const AssistedPasteEvent&)> onEvent;

    // Grabs Ctrl+V and starts observing; false (and nothing held) when another client holds Ctrl+V or the
    // server refuses.
    bool start();
    // Stops reporting. The grab and the watch end at once, or once the user lets go of a V the grab took.
    void stop();
    bool isMonitoring() const { return m_monitoring; }
    static constexpr std::chrono::seconds lingerLimit{10};

    // Posts one Ctrl+V to whatever has the keyboard focus; true when the server took every event.
    bool postPaste();

private:
    // Finds the keys: V wherever the active layout group types it, Ctrl, Num Lock and the modifiers.
    bool readKeyboard();
    // The keymap, its layout group or the modifier mapping changed: Ctrl+V is found and grabbed again.
    void keyboardChanged();
    bool grab();
    void ungrab();
    // Lifts the grab and the watch.
    void release();
    bool startRawWatch();
    void stopRawWatch();
    void endLingering();
    void readEvents();
    void readRawEvents();
    // Reads every raw event the server sent before now.
    void catchUpRawEvents();
    // An xcb_generic_event_t of the connection, and of the raw events' connection.
    void handleEvent(const void* event);
    void handleRawEvent(const void* event);
    void handleGrabbedPress(quint32 time);
    void reportUnavailable();
    std::bitset<256> keysDown();
    // The keys down on each keyboard device attached to a master keyboard.
    std::vector<X11PasteKeyClassifier::DeviceKeys> deviceKeysDown();
    // Whether the server repeats `keycode` while it is held.
    bool serverRepeats(quint8 keycode);
    void drainLater();

    Scheduler& m_scheduler;
    XcbConnection m_connection;     // grabs, posts and the keyboard's layout
    XcbConnection m_rawConnection;  // the raw events of every device
    QString m_unavailable;
    quint8 m_inputOpcode = 0;
    quint8 m_deviceKeyPress = 0;  // the event type of a device's key press (its release is the next)
    std::vector<quint16> m_xtestKeyboards;  // XInput ids of the XTest keyboards
    std::unique_ptr<_XCBKeySymbols, void (*)(_XCBKeySymbols*)> m_keySymbols;
    std::unique_ptr<XkbKeymap> m_keymap;
    quint8 m_controlKeycode = 0;
    X11PasteKeyClassifier m_classifier;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::unique_ptr<QSocketNotifier> m_rawNotifier;
    bool m_monitoring = false;
    bool m_lingering = false;
    TaskHandle m_lingerLimit;
    bool m_grabbed = false;
    bool m_reportedUnavailable = false;
    bool m_ownKeysQueued = false;  // the raw events of our last post are all in, not all read yet
    LifetimeGuard m_lifetime;
};

}  // namespace corvalume
