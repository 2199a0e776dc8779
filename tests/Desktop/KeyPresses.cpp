#include "KeyPresses.h"

#include <QTest>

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

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

// Keys from one source on one display.
class Keys {
public:
    Keys(const QByteArray& display, KeySource source)
        : m_display(XOpenDisplay(display.isEmpty() ? nullptr : display.constData()))
    {
        if (!m_display || source != KeySource::keyboard)
            return;
        int count = 0;
        XDeviceInfo* devices = XListInputDevices(m_display.get(), &count);
        for (int i = 0; i < count && !m_device; ++i) {
            if (std::strcmp(devices[i].name, "Xvfb keyboard") == 0)
                m_device = XOpenDevice(m_display.get(), devices[i].id);
        }
        XFreeDeviceList(devices);
        m_sent = m_device != nullptr;
    }
    ~Keys()
    {
        if (!m_display)
            return;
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
        m_sent = code != 0
            && (m_device ? XTestFakeDeviceKeyEvent(d, m_device, code, down, nullptr, 0, CurrentTime)
                         : XTestFakeKeyEvent(d, code, down, CurrentTime))
            && m_sent;
        XFlush(d);
    }
    bool sent() const { return m_display && m_sent; }

private:
    std::unique_ptr<Display, DisplayCloser> m_display;
    XDevice* m_device = nullptr;
    bool m_sent = true;
};

}  // namespace

bool pressKeys(const std::vector<unsigned long>& keysyms, KeySource source, std::chrono::milliseconds hold)
{
    Keys keys({}, source);
    if (!keys.sent())
        return false;
    for (size_t i = 0; i < keysyms.size(); ++i) {
        if (i > 0)
            QTest::qWait(int(betweenKeys.count()));
        keys.key(keysyms[i], true);
    }
    QTest::qWait(int(hold.count()));
    for (size_t i = keysyms.size(); i-- > 0;) {
        keys.key(keysyms[i], false);
        if (i > 0)
            QTest::qWait(int(betweenKeys.count()));
    }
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

}  // namespace corvalume::desktop
