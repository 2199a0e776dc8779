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

}  // namespace

bool pressCtrlV(const CtrlVPress& press)
{
    const std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    if (!display)
        return false;
    Display* d = display.get();
    XDevice* device = nullptr;
    if (press.source == KeySource::keyboard) {
        int count = 0;
        XDeviceInfo* devices = XListInputDevices(d, &count);
        for (int i = 0; i < count && !device; ++i) {
            if (std::strcmp(devices[i].name, "Xvfb keyboard") == 0)
                device = XOpenDevice(d, devices[i].id);
        }
        XFreeDeviceList(devices);
        if (!device)
            return false;
    }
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
