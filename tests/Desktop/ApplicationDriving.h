#pragma once

#include "DesktopSupport.h"

#include "Models/CaptureShortcut.h"

#include <QPoint>
#include <QRect>
#include <QRectF>

#include <functional>
#include <optional>
#include <string>
#include <vector>

// Helpers for tests that drive the real corvalume executable as a user does: its windows on the X
// server, its accessible elements, the pointer and keys through xdotool, its card's geometry trace and
// screenshots. Every wait is bounded and polls.
namespace corvalume::desktop {

struct TopWindow {
    quint32 id = 0;
    QRect frame;
    bool overrideRedirect = false;
};

// Viewable windows of `pid` anywhere under `parent` (the root by default), with their frames in root
// coordinates.
std::vector<TopWindow> viewableWindows(qint64 pid, std::optional<quint32> parent = std::nullopt, int depth = 3);
// The viewable top-level windows whose shown area holds `point`, topmost first, one per line (id, process,
// override-redirect or managed, area on the root): what a pointer there met, for a failure's message.
std::string windowsAt(QPoint point);
// The primary screen on the root, in pixels.
QRect primaryOnRoot();
// The panel: the application's override-redirect window at the top centre of the primary screen. Mapped
// again, it is transparent and lets the pointer through until it has drawn its first frame: by default it
// counts only once it shows, as a user can see and click it; `mapped` finds it from the moment it maps.
enum class PanelStage { shown, mapped };
std::optional<TopWindow> panelOf(qint64 pid, PanelStage stage = PanelStage::shown);
// A viewable window of `pid` that was not there before, such as an open menu.
std::optional<TopWindow> waitForNewWindow(qint64 pid, const std::vector<TopWindow>& before);

bool xdotool(const QStringList& arguments);
bool click(const QPoint& point, int button = 1);

// A screenshot of the whole screen saved at `path`; a test failure when it cannot be taken.
void saveScreen(const QString& path);

// One named element on screen of the application's window, as the accessibility bus reports it.
struct AccessibleItem {
    QString name;
    QRectF frame;  // screen pixels, top-left origin
};
// The named elements on screen in the process's one window on screen (hidden elements report no frame).
std::vector<AccessibleItem> accessibleItems(qint64 pid);
QStringList names(const std::vector<AccessibleItem>& items);
std::optional<AccessibleItem> itemNamed(const std::vector<AccessibleItem>& items, const QString& name);
// Waits until the application's window on screen shows every name of `present` and none of `absent`.
std::vector<AccessibleItem> waitForAccessibleNames(qint64 pid, const QStringList& present, const QStringList& absent,
                                                   std::chrono::milliseconds timeout = bound::accessibleAnswers);
// Turns the wheel over the opened panel until the element named `name` lies inside it.
std::optional<AccessibleItem> scrollIntoView(qint64 pid, const QString& name);

// Whether another client could take the capture hot key `key` right now. The probe is itself a grab: made
// while the application is taking the key, it can make the application's grab fail.
bool hotKeyFree(const CaptureShortcut& key = CaptureShortcut::defaultShortcut());
// Waits until another client could take `key`: a client that has just ended holds it until the server has
// seen it go.
bool waitForHotKeyFree(const CaptureShortcut& key = CaptureShortcut::defaultShortcut(),
                       std::chrono::milliseconds timeout = bound::processEnds);
// Waits until the application `pid` has launched, then says whether it holds `key`. The hot key is taken
// during the launch; the panel's elements are answered on the accessibility bus from the application's
// event loop, which runs only once the launch has returned, so the key is probed once, after that.
bool launchedHolding(qint64 pid, const CaptureShortcut& key = CaptureShortcut::defaultShortcut(),
                     std::chrono::milliseconds timeout = bound::appStarts);

// Ends `app` with SIGTERM and returns its exit code (-1 when it crashed or did not end).
int terminate(PeerProcess& app, int signals = 1);

// One line of the card's geometry trace: the phase and the card's frame in the y-up screen space.
struct CardTraceLine {
    QString phase;
    QRectF frame;
};
std::vector<CardTraceLine> readCardTrace(const QString& path);
// The last line of `phase` in the trace, once there is one that `matches`.
std::optional<CardTraceLine> waitForCardPhase(const QString& path, const QString& phase,
                                              const std::function<bool(const CardTraceLine&)>& matches = {});
// A frame of the y-up screen space, or a rectangle in Qt's global coordinates, in root-window pixels,
// through the screens as Qt has them.
QRect onRoot(const QRectF& frame);
QRect qtOnRoot(const QRectF& qt);

}  // namespace corvalume::desktop
