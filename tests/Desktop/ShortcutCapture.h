#pragma once

#include "App/AppServices.h"
#include "Models/CaptureResult.h"
#include "Platform/HotKeyGrabber.h"
#include "Platform/Linux/XcbHotKeyGrabber.h"
#include "Services/CaptureServiceError.h"
#include "Support/Result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

// Captures of real applications taken as a user takes them: the window is activated, the capture
// shortcut is held for a moment, and the capture runs on the window manager's active application while
// the shortcut's own key grab takes the focus from the window and gives it back.
namespace corvalume::desktop {

// The capture service with the real platform, run by a real grab of the capture shortcut on the
// application the window manager has active when the shortcut is pressed.
class ShortcutCapture {
public:
    ShortcutCapture();
    ~ShortcutCapture();
    ShortcutCapture(const ShortcutCapture&) = delete;
    ShortcutCapture& operator=(const ShortcutCapture&) = delete;

    bool isReady() const { return m_grab.id.has_value(); }

    // Holds the shortcut for about 100 ms, as a hand does, and waits for the capture it starts.
    std::optional<CaptureResult> press();

    // Activates `window` and waits until its application has taken the focus and shows `text` and none of
    // `hidden` in it, as a user sees it: two walks in a row of its focused accessible window, under the
    // capture's own budgets, find the one and not the others (a tab just put in the background may be
    // reported shown for a moment after the switch), and every element answered within the per-call time-out
    // (a browser just started answers slowly while it settles). What the capture then reads is the test's
    // question.
    bool activateShowing(quint32 window, const QString& text, const QStringList& hidden = {});

    AppServices& services() { return *m_services; }

private:
    std::unique_ptr<AppServices> m_services;
    XcbHotKeyGrabber m_hotKeys;
    HotKeyGrabber::Grab m_grab;
    std::optional<Result<CaptureResult, CaptureServiceError>> m_done;
};

bool writeFile(const QString& path, const QByteArray& contents);
// Chromium's options for a test: a profile of its own in `profile`, nothing fetched or synchronised, no
// first-run pages, no keyring, and its accessibility tree on from the start.
QStringList chromiumOptions(const QString& profile);
// Firefox's profile for a test, written to the folder `profile` (made when missing): its accessibility tree
// on, nothing fetched or updated, no first-run pages, no dialogs on closing and no crash recovery; false
// when it cannot be written. firefoxEnvironment() is what Firefox runs with beside it.
bool writeFirefoxProfile(const QString& profile);
QStringList firefoxEnvironment();
QString windowName(quint32 window);
// The viewable client windows of `pid` whose names contain `part`, once there are `count` of them.
std::vector<quint32> waitForWindows(qint64 pid, const QString& part, size_t count, std::chrono::milliseconds timeout);
// A capture for a failure message: its window, its notes and the start of its text.
QString describeCapture(const CaptureResult& result);

}  // namespace corvalume::desktop
