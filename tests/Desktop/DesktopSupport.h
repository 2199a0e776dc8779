#pragma once

#include "App/AppServices.h"
#include "Harness/ProcessHandle.h"
#include "Platform/AccessibleRef.h"
#include "WaitBounds.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QList>
#include <QProcess>
#include <QRect>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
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

// Waits until `done` holds, at most `timeoutMs`, with the event loop running; true once it holds. As
// QTest::qWaitFor, but `done` is checked again only after a pause as long as the last check took, 50 ms at
// least: a check that asks another process (an accessibility walk, a clipboard client, a picture of the
// screen) keeps at most half a core busy, and on a busy machine the rest goes to what the test waits on.
// A state the test expects takes the bound of its kind (WaitBounds.h); a wait that confirms that something
// does not happen names its own short one in milliseconds.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds bound);
bool waitFor(const std::function<bool()>& done, int timeoutMs);

// A peer program started for a test and stopped (and reaped) when the object goes away.
class PeerProcess {
public:
    PeerProcess(const QString& program, const QStringList& arguments, const QStringList& extraEnvironment = {});
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    // The id the process started with, kept after it has ended (QProcess then says 0); 0 when it did not
    // start.
    qint64 pid() const { return m_handle.pid(); }
    // Sends `signal` to the process while it runs; nothing once it has ended and been reaped. True when the
    // signal was delivered.
    bool signal(int signal) const { return m_handle.signal(signal); }
    const ProcessHandle& handle() const { return m_handle; }
    bool isRunning() const;
    // The first top-level client window of this process in _NET_CLIENT_LIST, once it is mapped.
    std::optional<quint32> waitForWindow(std::chrono::milliseconds timeout = bound::windowShows);
    QProcess& process() { return *m_process; }

private:
    std::unique_ptr<QProcess> m_process;
    ProcessHandle m_handle;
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
// The window's area on the root without the transparent margins of a shadow it draws itself
// (_GTK_FRAME_EXTENTS): what of it shows.
QRect visibleArea(quint32 window);

// _NET_CLIENT_LIST of the root window.
QList<quint32> clientWindows();
// _NET_ACTIVE_WINDOW of the root window, or 0.
quint32 activeWindow();
// _NET_WM_PID of a window, or 0.
qint64 windowPid(quint32 window);
qint64 windowPid(XcbConnection& x, quint32 window);
// The first client window of a process started by `ancestor` (a launcher that runs the program as its
// child or grandchild), once it is mapped.
std::optional<quint32> windowOfDescendant(qint64 ancestor, std::chrono::milliseconds timeout = bound::windowShows);
// Asks the window manager to activate `window` and waits until it is the active window.
bool activateWindow(quint32 window, std::chrono::milliseconds timeout = bound::windowActive);

// The processes of the throw-away desktop this test runs in. scripts/desktop-session marks every process
// it starts, and so everything those start in turn, with CORVALUME_DESKTOP_SESSION (the desktop's own
// folder) in its environment: a process that a test or the application started, or that the desktop's
// session bus started for them, has the mark, even when it has made itself a process of its own; a process
// of another desktop on the machine, or of none, has another mark or none. Outside such a desktop no
// process is the desktop's.
struct DesktopProcess {
    qint64 pid = 0;
    qint64 start = 0;  // start time in clock ticks since boot: a pid is used again, a (pid, start) pair is not
    qint64 parent = 0;
    // CORVALUME_TEST_PROGRAM in its environment: the test program it was started under (directly or not).
    QByteArray testProgram;
    bool operator==(const DesktopProcess& other) const { return pid == other.pid && start == other.start; }
};
// Every process of this desktop still running, this one left out.
std::vector<DesktopProcess> desktopProcesses();
// The processes of this desktop running `program`.
QList<qint64> desktopProcessesOf(const QString& program);
// Ends, by process id, every process of this desktop that `ends` picks, each with a line on the standard
// error that says `where` it was found and what it was (pid, parent, command line): SIGTERM, then SIGKILL
// for any still running 5 s later. Never the desktop itself (its X server, buses and window manager, as
// scripts/desktop-session lists them once it is ready, and what they fork of themselves, such as a bus's
// watch over a service it started) nor this process and its ancestors (the test runner). Returns once
// each has ended and the X server has closed its connections, with every window they had open; returns how
// many it ended.
int endDesktopProcesses(const QString& where, const std::function<bool(const DesktopProcess&)>& ends);
// A process for a log line: its pid, its parent and its command line.
QString describeProcess(qint64 pid);
// Whether the process `pid` has ended: gone, or a zombie waiting for its parent.
bool processEnded(qint64 pid);
// Ends the process `process` names with SIGTERM, then SIGKILL once `grace` has passed; true once it has ended.
bool endProcess(const ProcessHandle& process, std::chrono::milliseconds grace = 5s);
// The pids of the processes the X server has a connection from (the X-Resource extension's view).
QSet<qint64> xClientPids();

struct ToolResult {
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;
};
// Runs a command-line tool (xdotool, xclip, ...) to completion, at most `timeout`.
ToolResult runTool(const QString& program, const QStringList& arguments,
                   std::chrono::milliseconds timeout = bound::processEnds);
// Presses and releases `keys` (xdotool's syntax, such as "ctrl+shift+2") on the focused window.
bool xdotoolKey(const QString& keys);

// The server's notices about one selection (CLIPBOARD, XdndSelection, ...): its owner set, its owner's window
// destroyed, its owner's connection closed. Read on a connection of their own, from the moment the object is
// made.
class SelectionNotices {
public:
    explicit SelectionNotices(const char* selection);
    ~SelectionNotices();
    SelectionNotices(const SelectionNotices&) = delete;
    SelectionNotices& operator=(const SelectionNotices&) = delete;

    // False when the server has no XFixes to tell of them.
    bool isValid() const;
    // The XFixes event code and the selection's atom, the same on every connection.
    quint8 eventCode() const;
    quint32 selection() const { return m_selection; }

    // Waits for the next notice of `subtype` (XCB_XFIXES_SELECTION_EVENT_*); false when none came within
    // `timeout`.
    bool waitFor(quint8 subtype, std::chrono::milliseconds timeout = bound::reaction);

private:
    std::unique_ptr<XcbConnection> m_x;
    quint8 m_firstEvent = 0;
    quint32 m_selection = 0;
};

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

// A D-Bus session bus of the test's own, for as long as it lives: it knows no service it could start, so
// only what the test puts on it answers there, whatever is installed on the machine.
class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Empty when the bus did not start.
    const QString& address() const { return m_address; }
    // A connection of this process to it.
    QDBusConnection connection() const;

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QProcess m_daemon;
    QString m_address;
};

// How many rounds a test that repeats a case to catch a timing fault runs of it: `usual`, or fewer where
// CORVALUME_ROUNDS says so. The sanitizer pass of scripts/test runs one: a memory fault shows in the first
// round as in the fifth, and the timing is the plain pass's question.
int rounds(int usual);

// The application's real services, with preferences kept in memory instead of the user's file.
std::unique_ptr<AppServices> realServices();

}  // namespace corvalume::desktop
