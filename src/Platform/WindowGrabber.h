#pragma once

#include "Platform/WindowScreenshot.h"
#include "Support/Result.h"

namespace corvalume {

// Takes the screenshot of one window: its own pixels, without what covers it where the window server
// keeps them, every one of them.
class WindowGrabber {
public:
    virtual ~WindowGrabber() = default;
    WindowGrabber() = default;
    WindowGrabber(const WindowGrabber&) = delete;
    WindowGrabber& operator=(const WindowGrabber&) = delete;

    // Blocking; may be called from any thread. Fails with one sentence, for example when the window no
    // longer exists, is no longer shown or no longer belongs to `pid` (0: a window whose owner cannot be told).
    virtual Result<WindowScreenshot> grab(quint32 windowId, qint32 pid) = 0;

    // The sentence grab() fails with when the window's pixels are in a format that cannot be read (a
    // colour-mapped display of 8 bits per pixel): a lasting trait of the display that trying again, or
    // any permission, does not change.
    static QString unreadablePixelsReason()
    {
        return QStringLiteral("The screen uses a pixel format that cannot be captured.");
    }
};

}  // namespace corvalume
