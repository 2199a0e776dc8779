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

// The test server's own keyboard device, or none.
XDevice* openKeyboard(Display* d)
{
    XDevice* device = nullptr;
    int count = 0;
    XDeviceInfo* devices = XListInputDevices(d, &count);
    for (int i = 0; i < count && !device; ++i) {
        if (std::strcmp(devices[i].name, "Xvfb keyboard") == 0)
            device = XOpenDevice(d, devices[i].id);
    }
    XFreeDeviceList(devices);
    return device;
}

}  // namespace

bool pressKeys(const std::vector<unsigned long>& keysyms, KeySource source, std::chrono::milliseconds hold)
{
    const std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    if (!display)
        return false;
    Display* d = display.get();
    XDevice* device = source == KeySource::keyboard ? openKeyboard(d) : nullptr;
    if (source == KeySource::keyboard && !device)
        return false;
    bool sent = true;
    auto key = [&](KeySym symbol, bool down) {
        const KeyCode code = XKeysymToKeycode(d, symbol);
        sent = code != 0
            && (device ? XTestFakeDeviceKeyEvent(d, device, code, down, nullptr, 0, CurrentTime)
                       : XTestFakeKeyEvent(d, code, down, CurrentTime))
            && sent;
        XFlush(d);
    };
    for (size_t i = 0; i < keysyms.size(); ++i) {
        if (i > 0)
            QTest::qWait(int(betweenKeys.count()));
        key(keysyms[i], true);
    }
    QTest::qWait(int(hold.count()));
    for (size_t i = keysyms.size(); i-- > 0;) {
        key(keysyms[i], false);
        if (i > 0)
            QTest::qWait(int(betweenKeys.count()));
    }
    XSync(d, False);
    if (device)
        XCloseDevice(d, device);
    return sent;
}

bool pressCtrlV(const CtrlVPress& press)
{
    const std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    if (!display)
        return false;
    Display* d = display.get();
    XDevice* device = press.source == KeySource::keyboard ? openKeyboard(d) : nullptr;
    if (press.source == KeySource::keyboard && !device)
        return false;
    bool sent = true;
    auto key = [&](KeySym symbol, bool down) {
        const KeyCode code = XKeysymToKeycode(d, symbol);
        sent = code != 0
            && (device ? XTestFakeDeviceKeyEvent(d, device, code, down, nullptr, 0, CurrentTime)
                       : XTestFakeKeyEvent(d, code, down, CurrentTime))
            && sent;
        XFlush(d);
    };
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
    XSync(d, False);
    if (device)
        XCloseDevice(d, device);
    return sent;
}

}  // namespace corvalume::desktop
