#pragma once

#include "App/AppServices.h"
#include "Platform/AccessibleRef.h"

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

// Helpers for tests that run inside the throw-away X11 desktop: real peer processes, the window
// manager's client list, and command-line X tools. Every wait is bounded and polls; none sleeps for a
// fixed time.
namespace corvalume {
class XcbConnection;
}

namespace corvalume::desktop {

using namespace std::chrono_literals;

// A peer program started for a test and stopped (and reaped) when the object goes away.
class PeerProcess {
public:
    PeerProcess(const QString& program, const QStringList& arguments, const QStringList& extraEnvironment = {});
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    qint64 pid() const;
    bool isRunning() const;
    // The first top-level client window of this process in _NET_CLIENT_LIST, once it is mapped.
    std::optional<quint32> waitForWindow(std::chrono::milliseconds timeout = 10s);
    QProcess& process() { return *m_process; }

private:
    std::unique_ptr<QProcess> m_process;
};

// What the X server itself says of a window. The overloads with a connection read over it, for many
// windows in a row; the others open one of their own.
struct ServerWindow {
    bool overrideRedirect = false;
    bool viewable = false;
    QRect geometry;  // on the root; empty when the server no longer knows the window
    QRect shown;     // the extent of its bounding shape on the root (all of it when unshaped)
};
ServerWindow serverWindow(quint32 window);
ServerWindow serverWindow(XcbConnection& x, quint32 window);
// The children of `window` from bottom to top: for the root, the stacking order of the top-level windows.
QList<quint32> childWindows(quint32 window);
QList<quint32> childWindows(XcbConnection& x, quint32 window);
// A property of 32-bit values (CARDINAL, WINDOW, ATOM) of `window`; empty when it has none of that type.
std::vector<quint32> windowProperty(XcbConnection& x, quint32 window, const char* name, quint32 type);

// _NET_CLIENT_LIST of the root window.
QList<quint32> clientWindows();
// _NET_ACTIVE_WINDOW of the root window, or 0.
quint32 activeWindow();
// _NET_WM_PID of a window, or 0.
qint64 windowPid(quint32 window);
qint64 windowPid(XcbConnection& x, quint32 window);
// The first client window of a process started by `ancestor` (a launcher that runs the program as its
// child or grandchild), once it is mapped.
std::optional<quint32> windowOfDescendant(qint64 ancestor, std::chrono::milliseconds timeout);
// Asks the window manager to activate `window` and waits until it is the active window.
bool activateWindow(quint32 window, std::chrono::milliseconds timeout = 5s);

// The processes running `program` on this desktop: those whose environment names the test's own display
// and runtime folder (DISPLAY, XDG_RUNTIME_DIR), ended ones left out. The same program in another desktop
// on the machine has another display and another runtime folder; one this desktop's test started, and
// which started itself anew out of the test's reach, has the test's.
QList<qint64> desktopProcessesOf(const QString& program);
// A process for a log line: its pid, its parent and its command line.
QString describeProcess(qint64 pid);
// Ends the process `pid` with SIGTERM, then SIGKILL once `grace` has passed; true once it has ended.
bool endProcess(qint64 pid, std::chrono::milliseconds grace = 5s);

struct ToolResult {
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;
};
// Runs a command-line tool (xdotool, xclip, ...) to completion, at most `timeout`.
ToolResult runTool(const QString& program, const QStringList& arguments, std::chrono::milliseconds timeout = 10s);
// Presses and releases `keys` (xdotool's syntax, such as "ctrl+shift+2") on the focused window.
bool xdotoolKey(const QString& keys);

// The session's keyboard layouts (setxkbmap's layouts and variants, such as "us,us" and ",dvorak") and
// locked layout group, for as long as it lives; the US layout comes back however the test ends.
class KeyboardLayoutChange {
public:
    KeyboardLayoutChange() = default;
    ~KeyboardLayoutChange();
    KeyboardLayoutChange(const KeyboardLayoutChange&) = delete;
    KeyboardLayoutChange& operator=(const KeyboardLayoutChange&) = delete;
    bool set(const QString& layouts, const QString& variants = {}, quint8 group = 0);
};

// One flavour (a MIME type or an X target such as TARGETS) of the CLIPBOARD selection as xclip reads
// it, while our event loop keeps answering: nothing (and why, into `error`) while nothing offers it there,
// for polling; `readClipboard` makes that a test failure.
std::optional<QByteArray> tryReadClipboard(const QString& target, QString* error = nullptr);
QByteArray readClipboard(const QString& target);
// The CLIPBOARD as text (UTF8_STRING), empty while nothing offers text: for polling.
QByteArray clipboardText();

// Whether another client could grab the whole keyboard, or the pointer, right now; a successful grab is
// released at once.
bool canGrabKeyboard();
bool canGrabPointer();

// The text of another application's accessible element, and where it is on the screen, read through
// AT-SPI (empty when the element does not answer).
QString accessibleText(const AccessibleRef& element);
QRect accessibleExtents(const AccessibleRef& element);
// Asks the element's application to give it the keyboard focus, as a screen reader can: no key or click
// is involved. True when the application says it did.
bool grabAccessibleFocus(const AccessibleRef& element);

// The application's real services, with preferences kept in memory instead of the user's file.
std::unique_ptr<AppServices> realServices();

}  // namespace corvalume::desktop
