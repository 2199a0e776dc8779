/*
 * Synthesizes key presses on an X display through XTest and reads back which keys an input device
 * holds down. Each call builds a private Keys object that opens the display and, for the keyboard
 * source, the "Xvfb keyboard" device. It then sends each event and flushes it, and keeps one flag
 * that records whether every event was accepted. The public functions order presses and releases
 * with QTest waits between them, so the event loop runs while keys are down. keysDownOn opens its
 * own connection and walks the device's input-class records to decode its key bitmap.
 */
#include "KeyPresses.h"

#include <QTest>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstring>
#include <memory>

namespace corvalume::desktop {

namespace {

// A pause between two keys of one press, as fingers take.
constexpr std::chrono::milliseconds betweenKeys{25};

// Lets a unique_ptr close the display connection on every return path, early ones included.
struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

// The keyboard device named `name` on `display`, opened; none when there is no such device.
XDevice* openKeyboard(Display* display, const char* name)
{
    // Stays null when no device has the name; the loop stops at the first match.
    XDevice* device = nullptr;
    int count = 0;
    XDeviceInfo* devices = XListInputDevices(display, &count);
    for (int i = 0; i < count && !device; ++i) {
        if (std::strcmp(devices[i].name, name) == 0)
            device = XOpenDevice(display, devices[i].id);
    }
    // The list is freed either way; a returned device stays open and the caller must close it with
    // XCloseDevice.
    XFreeDeviceList(devices);
    return device;
}

// Keys from one source on one display.
class Keys {
public:
    // An empty name passes nullptr, so Xlib falls back to $DISPLAY.
    Keys(const QByteArray& display, KeySource source)
        : m_display(XOpenDisplay(display.isEmpty() ? nullptr : display.constData()))
    {
        // For the xtest source no device is opened and key() uses XTestFakeKeyEvent; m_sent stays
        // true.
        if (!m_display || source != KeySource::keyboard)
            return;
        // Without this device sent() is false, so callers return before sending any key.
        m_device = openKeyboard(m_display.get(), "Xvfb keyboard");
        m_sent = m_device != nullptr;
    }
    ~Keys()
    {
        if (!m_display)
            return;
        // Waits until the server has processed every queued fake event before the device and
        // connection go away.
        XSync(m_display.get(), False);
        if (m_device)
            XCloseDevice(m_display.get(), m_device);
    }

    void key(KeySym symbol, bool down)
    {
        if (!m_display)
            return;
        Display* d = m_display.get();
        const KeyCode code = XKeysymToKeycode(d, symbol);
        // The flag is sticky: a keysym with no keycode (0) or a refused XTest call makes it false
        // for good. Because m_sent comes last, the XTest call is still made after an earlier
        // failure.
        m_sent = code != 0
            && (m_device ? XTestFakeDeviceKeyEvent(d, m_device, code, down, nullptr, 0, CurrentTime)
                         : XTestFakeKeyEvent(d, code, down, CurrentTime))
            && m_sent;
        // Sends the request now, so the server sees the key before the caller's following wait.
        XFlush(d);
    }
    bool sent() const { return m_display && m_sent; }

private:
    std::unique_ptr<Display, DisplayCloser> m_display;
    XDevice* m_device = nullptr;
    // Starts true so that a call which sends no events still reports success.
    bool m_sent = true;
};

}  // namespace

bool pressKeys(const std::vector<unsigned long>& keysyms, KeySource source, std::chrono::milliseconds hold)
{
    Keys keys({}, source);
    if (!keys.sent())
        return false;
    // For {XK_Shift_L, XK_Shift_R}: Shift_L down, 25 ms, Shift_R down, then `hold`; the second
    // loop releases Shift_R, waits 25 ms, then releases Shift_L.
    for (size_t i = 0; i < keysyms.size(); ++i) {
        if (i > 0)
            QTest::qWait(int(betweenKeys.count()));
        keys.key(keysyms[i], true);
    }
    QTest::qWait(int(hold.count()));
    // `i-- > 0` counts from size-1 down to 0 without unsigned wrap; an empty list skips the loop.
    for (size_t i = keysyms.size(); i-- > 0;) {
        keys.key(keysyms[i], false);
        if (i > 0)
            QTest::qWait(int(betweenKeys.count()));
    }
    // Remaining keys are still released after a failure; the result reports whether all events
    // were accepted.
    return keys.sent();
}

bool pressCtrlV(const CtrlVPress& press)
{
    Keys keys(press.display, press.source);
    if (!keys.sent())
        return false;
    const auto key = [&](KeySym symbol, bool down) { keys.key(symbol, down); };
    key(XK_Control_L, true);
    QTest::qWait(int(betweenKeys.count()));
    key(XK_v, true);
    QTest::qWait(int(press.hold.count()));
    // Chooses which key comes up first after the hold; the pause between the two releases is the
    // same either way.
    if (press.controlReleasedFirst) {
        key(XK_Control_L, false);
        QTest::qWait(int(betweenKeys.count()));
        key(XK_v, false);
    } else {
        key(XK_v, false);
        QTest::qWait(int(betweenKeys.count()));
        key(XK_Control_L, false);
    }
    return keys.sent();
}

bool pressKey(const char* name, KeySource source, const QByteArray& display)
{
    const KeySym symbol = XStringToKeysym(name);
    Keys keys(display, source);
    // Display and device are opened before the keysym check, so an unknown name still costs a
    // connection.
    if (symbol == NoSymbol || !keys.sent())
        return false;
    keys.key(symbol, true);
    QTest::qWait(int(betweenKeys.count()));
    keys.key(symbol, false);
    return keys.sent();
}

bool sendKey(const char* name, bool down, KeySource source, const QByteArray& display)
{
    const KeySym symbol = XStringToKeysym(name);
    Keys keys(display, source);
    if (symbol == NoSymbol || !keys.sent())
        return false;
    keys.key(symbol, down);
    return keys.sent();
}

std::optional<std::vector<std::string>> keysDownOn(KeySource source, const QByteArray& display)
{
    const std::unique_ptr<Display, DisplayCloser> d(XOpenDisplay(display.isEmpty() ? nullptr : display.constData()));
    if (!d)
        return std::nullopt;
    // The xtest source reads the XTest virtual device's state, and the keyboard source reads the
    // named Xvfb device.
    XDevice* device =
        openKeyboard(d.get(), source == KeySource::keyboard ? "Xvfb keyboard" : "Virtual core XTEST keyboard");
    if (!device)
        return std::nullopt;
    // Stays nullopt unless a KeyClass record is found, so a failed query or a device without keys
    // gives none.
    std::optional<std::vector<std::string>> names;
    if (XDeviceState* state = XQueryDeviceState(d.get(), device)) {
        const XInputClass* input = state->data;
        for (int i = 0; i < state->num_classes; ++i) {
            if (input->c_class == KeyClass) {
                const auto* keys = reinterpret_cast<const XKeyState*>(input);
                names.emplace();
                // Keycode n is bit n%8 of byte n/8; for example, keycode 50 is bit 2 of byte 6.
                for (int code = 0; code < 256; ++code) {
                    if (keys->keys[code / 8] & (1 << (code % 8))) {
                        // Uses group 0, level 0; a keycode whose keysym has no name is listed as
                        // its decimal number.
                        const char* name = XKeysymToString(XkbKeycodeToKeysym(d.get(), KeyCode(code), 0, 0));
                        names->push_back(name ? name : std::to_string(code));
                    }
                }
            }
            // The records vary in length, so each step advances by the current record's own length
            // field.
            input = reinterpret_cast<const XInputClass*>(reinterpret_cast<const char*>(input) + input->length);
        }
        XFreeDeviceState(state);
    }
    // The device is closed here; the display closes when `d` leaves scope.
    XCloseDevice(d.get(), device);
    return names;
}

}  // namespace corvalume::desktop
