/*
 * Helpers for tests that run inside an X desktop session. They poll for conditions while keeping
 * the Qt event loop turning, start peer processes that die with the test, read window state over
 * XCB and from the root window's properties, and drive xdotool, setxkbmap and xclip. They also
 * call the accessibility bus, run a private dbus-daemon and watch XFixes selection events. Desktop
 * processes are found in /proc by a marker variable in their environment, and endDesktopProcesses
 * ends the ones a test left behind. Most X helpers open a fresh XcbConnection per call; overloads
 * that take one let a caller reuse it.
 */
#include "DesktopSupport.h"

#include "Fakes/MemoryUserDefaults.h"
#include "Platform/Linux/XcbConnection.h"
#include "Platform/Linux/XcbWindowProperties.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

#include <xcb/res.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>
// xkb.h uses the keyword explicit as a member name. The macro renames it only while the header is
// read, and the undef restores the keyword at once.
#define explicit xcb_explicit  // xkb.h names a struct member "explicit"
#include <xcb/xkb.h>
#undef explicit

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace corvalume::desktop {

// Forwards to the int overload, with the chrono bound converted by bound::ms.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds bound)
{
    return waitFor(done, bound::ms(bound));
}

// The condition is checked first, then the deadline, so a condition that holds right at the limit
// still counts as success. Between checks, QTest::qWait keeps events flowing. Each pause lasts at
// least 50 ms, or as long as the last check took, and never more than the time left. With a 1000
// ms bound, a check taking 120 ms at the start leads to a 120 ms pause; a 10 ms check leads to 50
// ms.
bool waitFor(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const qint64 checked = clock.elapsed();
        if (done())
            return true;
        // Waiting as long as a slow check took keeps an expensive check, such as one that spawns a
        // tool, from running back to back.
        const qint64 took = clock.elapsed() - checked;
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0)
            return false;
        QTest::qWait(int(std::min(left, std::max<qint64>(50, took))));
    }
}

PeerProcess::PeerProcess(const QString& program, const QStringList& arguments, const QStringList& extraEnvironment)
    : m_process(std::make_unique<QProcess>())
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& entry : extraEnvironment) {
        // Each extra entry has the form "NAME=value" and is split at its first '='.
        const qsizetype eq = entry.indexOf(u'=');
        env.insert(entry.left(eq), entry.mid(eq + 1));
    }
    m_process->setProcessEnvironment(env);
    // The peer's error output goes to the test's own stderr, while its standard output is thrown
    // away.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->setStandardOutputFile(QProcess::nullDevice());
    // The peer dies with the test process: a crashed test must not leave it running, holding the test's
    // error output open for CTest to wait on.
    const pid_t parent = ::getpid();
    // The modifier runs in the child after the fork and before exec. The parent-death signal is
    // armed only after the fork, so the child then checks its parent. If the test already died,
    // the child has a new parent, would never get the signal, and leaves at once.
    m_process->setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);  // the test died before the signal was armed
    });
    m_process->start(program, arguments);
    // Taken at once, while the process certainly is there: Qt reaps it only once its event loop or a wait
    // of its own has seen it end.
    if (m_process->waitForStarted(bound::ms(bound::processStarts)))
        m_handle = ProcessHandle(m_process->processId());
}

PeerProcess::~PeerProcess()
{
    // The destructor first asks the peer to end with terminate and allows it 3 s. Only after that
    // does it kill the peer and wait up to bound::processEnds.
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(3000)) {
            m_process->kill();
            m_process->waitForFinished(bound::ms(bound::processEnds));
        }
    }
}

bool PeerProcess::isRunning() const
{
    // True only in the Running state. Starting and NotRunning both give false.
    return m_process->state() == QProcess::Running;
}

std::optional<quint32> PeerProcess::waitForWindow(std::chrono::milliseconds timeout)
{
    // This stays empty when no window of the peer appears before the timeout. If several windows
    // match, the first in the client list is returned.
    std::optional<quint32> found;
    (void)waitFor(
        [&] {
            for (quint32 w : clientWindows()) {
                if (windowPid(w) == pid()) {
                    found = w;
                    return true;
                }
            }
            return false;
        },
        timeout);
    return found;
}

ServerWindow serverWindow(quint32 window)
{
    XcbConnection x;
    return serverWindow(x, window);
}

// All four requests go out before any reply is read, so the X server answers them together rather
// than one round trip each. A missing reply leaves the matching fields at their defaults.
ServerWindow serverWindow(XcbConnection& x, quint32 window)
{
    ServerWindow view;
    if (!x.isValid())
        return view;
    xcb_connection_t* c = x.get();
    const auto attributesCookie = xcb_get_window_attributes(c, window);
    const auto geometryCookie = xcb_get_geometry(c, window);
    const auto originCookie = xcb_translate_coordinates(c, window, x.root(), 0, 0);
    const auto shapeCookie = xcb_shape_query_extents(c, window);
    XcbReply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(c, attributesCookie, nullptr));
    XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, geometryCookie, nullptr));
    XcbReply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(c, originCookie, nullptr));
    XcbReply<xcb_shape_query_extents_reply_t> shape(xcb_shape_query_extents_reply(c, shapeCookie, nullptr));
    if (attributes) {
        view.overrideRedirect = attributes->override_redirect;
        view.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    }
    // The origin comes from translating the window's (0,0) into root coordinates, so geometry is
    // absolute even when the window manager reparents the window.
    if (geometry && origin)
        view.geometry = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    view.shown = view.geometry;
    // Shape extents are relative to the window. A window at (100,50) with extents x=10, y=5,
    // 180×90 is shown as (110,55,180,90).
    if (!view.geometry.isEmpty() && shape && shape->bounding_shaped) {
        view.shown = QRect(view.geometry.x() + shape->bounding_shape_extents_x,
                           view.geometry.y() + shape->bounding_shape_extents_y, shape->bounding_shape_extents_width,
                           shape->bounding_shape_extents_height);
    }
    return view;
}

QList<quint32> childWindows(quint32 window)
{
    XcbConnection x;
    return childWindows(x, window);
}

QList<quint32> childWindows(XcbConnection& x, quint32 window)
{
    if (!x.isValid())
        return {};
    // The query_tree reply lists the children in stacking order, bottom first. A failed request
    // gives an empty list.
    XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(x.get(), xcb_query_tree(x.get(), window), nullptr));
    if (!tree)
        return {};
    const xcb_window_t* ids = xcb_query_tree_children(tree.get());
    return QList<quint32>(ids, ids + xcb_query_tree_children_length(tree.get()));
}

QRect visibleArea(quint32 window)
{
    XcbConnection x;
    QRect area = serverWindow(x, window).geometry;
    const std::vector<quint32> shadow = windowProperty(x, window, "_GTK_FRAME_EXTENTS", XCB_ATOM_CARDINAL);
    if (shadow.size() == 4)
        area = area.marginsRemoved(QMargins(int(shadow[0]), int(shadow[2]), int(shadow[1]), int(shadow[3])));
    return area;
}

std::vector<quint32> windowProperty(XcbConnection& x, quint32 window, const char* name, quint32 type)
{
    if (!x.isValid())
        return {};
    // On an invalid connection this returns an empty vector, which the callers read as "property
    // absent".
    return XcbPropertyRequest(x, window, x.atom(name), type).values();
}

QList<quint32> clientWindows()
{
    XcbConnection x;
    const auto list = windowProperty(x, x.root(), "_NET_CLIENT_LIST", XCB_ATOM_WINDOW);
    return QList<quint32>(list.begin(), list.end());
}

quint32 activeWindow()
{
    XcbConnection x;
    const auto active = windowProperty(x, x.root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
    // 0 means the property is absent or empty.
    return active.empty() ? 0 : active.front();
}

qint64 windowPid(quint32 window)
{
    XcbConnection x;
    return windowPid(x, window);
}

qint64 windowPid(XcbConnection& x, quint32 window)
{
    const auto pid = windowProperty(x, window, "_NET_WM_PID", XCB_ATOM_CARDINAL);
    // 0 when the window does not carry _NET_WM_PID.
    return pid.empty() ? 0 : pid.front();
}

bool activateWindow(quint32 window, std::chrono::milliseconds timeout)
{
    runTool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QString::number(window)});
    // The exit code of xdotool is ignored. Success means only that the window manager reports this
    // window as active before the timeout.
    return waitFor([&] { return activeWindow() == window; }, timeout);
}

namespace {

// The parent of a process, or 0 when it cannot be told.
qint64 parentOf(qint64 pid)
{
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    // "pid (name) state ppid ...": the name may hold anything but the last ")".
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() : 0;
}

}  // namespace

std::optional<quint32> windowOfDescendant(qint64 ancestor, std::chrono::milliseconds timeout)
{
    std::optional<quint32> found;
    (void)waitFor(
        [&] {
            for (const quint32 w : clientWindows()) {
                // This checks the window's owner and up to three of its ancestors, and stops at
                // init (1) or at an unknown parent (0). So a window matches when the ancestor
                // itself owns it or sits at most three generations above its owner.
                for (qint64 p = windowPid(w), step = 0; p > 1 && step < 4; p = parentOf(p), ++step) {
                    if (p == ancestor) {
                        found = w;
                        return true;
                    }
                }
            }
            return false;
        },
        timeout);
    return found;
}

namespace {

// Fields 3 on of /proc/PID/stat (the state first), after the name, which may hold anything but the last ")".
QList<QByteArray> statFields(qint64 pid)
{
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 2).split(' ');
}

std::optional<DesktopProcess> identity(qint64 pid)
{
    const QList<QByteArray> fields = statFields(pid);
    // Fewer than 20 fields means no start time can be read, so there is no identity.
    if (fields.size() < 20)
        return std::nullopt;
    // The start time is kept with the id so that a reused process id is not taken for the same
    // process.
    return DesktopProcess{pid, fields[19].toLongLong(), fields[1].toLongLong(), {}};
}

const QByteArray desktopMark = "CORVALUME_DESKTOP_SESSION";
const QByteArray testProgramMark = "CORVALUME_TEST_PROGRAM";

QString executableOf(qint64 pid)
{
    // Empty when the exe link cannot be read.
    return QFile::symLinkTarget(u"/proc/%1/exe"_s.arg(pid));
}

// The processes that make up the desktop, as scripts/desktop-session listed them once it was ready.
std::vector<DesktopProcess> desktopItself()
{
    std::vector<DesktopProcess> listed;
    QFile file(qEnvironmentVariable(desktopMark) + u"/processes"_s);
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QList<QByteArray> words = line.split(' ');
            if (words.size() == 2)
                listed.push_back({words[0].toLongLong(), words[1].toLongLong(), 0, {}});
        }
    }
    return listed;
}

}  // namespace

bool processEnded(qint64 pid)
{
    const QList<QByteArray> fields = statFields(pid);
    // An unreadable stat file, a zombie ("Z") or a dead entry ("X") all count as ended.
    return fields.isEmpty() || fields[0] == "Z" || fields[0] == "X";
}

bool endProcess(const ProcessHandle& process, std::chrono::milliseconds grace)
{
    // This sends SIGTERM and waits up to grace, then sends SIGKILL and waits up to
    // bound::processEnds. The result is whether the process ended in the end.
    const auto ended = [&process] { return process.hasEnded(); };
    process.signal(SIGTERM);
    if (waitFor(ended, grace))
        return true;
    process.signal(SIGKILL);
    return waitFor(ended, bound::processEnds);
}

QSet<qint64> xClientPids()
{
    QSet<qint64> pids;
    XcbConnection x;
    if (!x.isValid())
        return pids;
    // Client 0 with the local-pid mask asks the X-Resource extension for the process ids of every
    // client.
    xcb_res_client_id_spec_t all{0, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    XcbReply<xcb_res_query_client_ids_reply_t> reply(
        xcb_res_query_client_ids_reply(x.get(), xcb_res_query_client_ids(x.get(), 1, &all), nullptr));
    if (!reply)
        return pids;
    for (auto it = xcb_res_query_client_ids_ids_iterator(reply.get()); it.rem > 0; xcb_res_client_id_value_next(&it)) {
        // A value shorter than 4 bytes carries no 32-bit process id, so it is skipped.
        if (it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID && it.data->length >= 4)
            pids.insert(*xcb_res_client_id_value_value(it.data));
    }
    return pids;
}

std::vector<DesktopProcess> desktopProcesses()
{
    std::vector<DesktopProcess> found;
    // Without the marker variable there is no desktop session to search, so the result is empty.
    if (qEnvironmentVariableIsEmpty(desktopMark))
        return found;
    const QByteArray mark = desktopMark + '=' + qgetenv(desktopMark);
    const QByteArray testProgram = testProgramMark + '=';
    for (const QString& entry : QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const qint64 pid = entry.toLongLong();
        if (pid <= 0 || pid == QCoreApplication::applicationPid())
            continue;
        QFile file(u"/proc/%1/environ"_s.arg(pid));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> environment = file.readAll().split('\0');
        // Only exact "NAME=value" entries with this process's own value match, so processes from
        // another desktop session are left out.
        if (!environment.contains(mark))
            continue;
        std::optional<DesktopProcess> process = identity(pid);
        if (!process || processEnded(pid))
            continue;
        for (const QByteArray& variable : environment) {
            // If the variable occurs more than once, the last occurrence wins.
            if (variable.startsWith(testProgram))
                process->testProgram = variable.mid(testProgram.size());
        }
        found.push_back(*process);
    }
    return found;
}

QList<qint64> desktopProcessesOf(const QString& program)
{
    // If program cannot be resolved, the canonical path is empty and nothing matches.
    const QString executable = QFileInfo(program).canonicalFilePath();
    QList<qint64> pids;
    for (const DesktopProcess& process : desktopProcesses()) {
        if (!executable.isEmpty() && QFileInfo(u"/proc/%1/exe"_s.arg(process.pid)).canonicalFilePath() == executable)
            pids << process.pid;
    }
    return pids;
}

int endDesktopProcesses(const QString& where, const std::function<bool(const DesktopProcess&)>& ends)
{
    // The desktop's own processes and every ancestor of this test are kept, so a cleanup never
    // ends the session or the runner that started the test.
    const std::vector<DesktopProcess> desktop = desktopItself();
    std::vector<DesktopProcess> ancestors;
    for (qint64 pid = QCoreApplication::applicationPid(); pid > 1; pid = parentOf(pid)) {
        if (const std::optional<DesktopProcess> process = identity(pid))
            ancestors.push_back(*process);
    }
    const auto kept = [&](const DesktopProcess& process) {
        if (std::ranges::find(desktop, process) != desktop.end() || std::ranges::find(ancestors, process) != ancestors.end())
            return true;
        // A helper the desktop forked of itself and that runs no program of its own yet, such as the watch a
        // bus keeps over a service it starts: it goes by itself once the service has.
        const auto parent = std::ranges::find_if(desktop, [&](const DesktopProcess& d) { return d.pid == process.parent; });
        // Kept too: a process whose parent is a desktop process running the same executable.
        return parent != desktop.end() && executableOf(process.pid) == executableOf(parent->pid);
    };
    std::vector<DesktopProcess> ending;
    // Each by a handle taken as it is found, with its start time checked: its id may name another process
    // by the time it is signalled.
    std::vector<ProcessHandle> handles;
    // A process may start another while it ends: look again until a look finds nothing new.
    for (int look = 0; look < 5; ++look) {
        bool found = false;
        for (const DesktopProcess& process : desktopProcesses()) {
            // ends picks the processes to end. Processes already signalled in an earlier look are
            // not signalled again.
            if (kept(process) || !ends(process) || std::ranges::find(ending, process) != ending.end())
                continue;
            ProcessHandle handle(process.pid, process.start);
            if (!handle.isValid())
                continue;  // ended since the look
            std::fprintf(stderr, "%s, still running: %s; ending it\n", qPrintable(where),
                         qPrintable(describeProcess(process.pid)));
            handle.signal(SIGTERM);
            ending.push_back(process);
            handles.push_back(std::move(handle));
            found = true;
        }
        if (!found)
            break;
        // This covers the handles from every look, including those that ended already.
        const auto allEnded = [&] {
            return std::ranges::all_of(handles, [](const ProcessHandle& p) { return p.hasEnded(); });
        };
        // Processes get 5 s to end on SIGTERM. Any still running after that get SIGKILL.
        if (!waitFor(allEnded, 5000)) {
            for (const ProcessHandle& handle : handles) {
                if (handle.hasEnded())
                    continue;
                std::fprintf(stderr, "%s: pid %lld did not end on SIGTERM; killing it\n", qPrintable(where),
                             handle.pid());
                handle.signal(SIGKILL);
            }
            if (!waitFor(allEnded, bound::processEnds))
                std::fprintf(stderr, "%s: a process did not end on SIGKILL\n", qPrintable(where));
        }
    }
    if (ending.empty())
        return 0;
    // Their windows go with their connections to the X server, which it closes once it has seen them go.
    const bool closed = waitFor([&] {
        const QSet<qint64> clients = xClientPids();
        return std::ranges::none_of(ending, [&](const DesktopProcess& p) { return clients.contains(p.pid); });
    }, bound::processEnds);
    if (!closed)
        std::fprintf(stderr, "%s: the X server still has a client of an ended process\n", qPrintable(where));
    // The count covers every process signalled, whether or not the X server dropped its connection
    // in time.
    return int(ending.size());
}

QString describeProcess(qint64 pid)
{
    QFile commandLine(u"/proc/%1/cmdline"_s.arg(pid));
    // The command line's words are separated by NUL bytes, which become spaces here. An unreadable
    // file gives an empty description.
    const QByteArray words = commandLine.open(QIODevice::ReadOnly) ? commandLine.readAll() : QByteArray();
    return u"pid %1 (parent %2): %3"_s.arg(pid).arg(parentOf(pid)).arg(
        QString::fromLocal8Bit(QByteArray(words).replace('\0', ' ').trimmed()));
}

ToolResult runTool(const QString& program, const QStringList& arguments, std::chrono::milliseconds timeout)
{
    QProcess process;
    process.start(program, arguments);
    ToolResult result;
    // On timeout, the tool is killed and the result is left at its defaults.
    if (!process.waitForFinished(static_cast<int>(timeout.count()))) {
        process.kill();
        process.waitForFinished(bound::ms(bound::processEnds));
        return result;
    }
    // -1 marks a crash, so it cannot be mistaken for a real exit code.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.standardOutput = process.readAllStandardOutput();
    result.standardError = process.readAllStandardError();
    return result;
}

bool xdotoolKey(const QString& keys)
{
    // Succeeds only when xdotool exits with code 0.
    return runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), keys}).exitCode == 0;
}

KeyboardLayoutChange::~KeyboardLayoutChange()
{
    set(QStringLiteral("us"));
}

bool KeyboardLayoutChange::set(const QString& layouts, const QString& variants, quint8 group)
{
    QStringList arguments{QStringLiteral("-layout"), layouts};
    if (!variants.isEmpty())
        arguments << QStringLiteral("-variant") << variants;
    // setxkbmap must succeed first. After that, XKB 1.0 must be present before the group can be
    // locked.
    if (runTool(QStringLiteral("setxkbmap"), arguments).exitCode != 0)
        return false;
    XcbConnection x;
    XcbReply<xcb_xkb_use_extension_reply_t> xkb(
        xcb_xkb_use_extension_reply(x.get(), xcb_xkb_use_extension(x.get(), 1, 0), nullptr));
    if (!xkb || !xkb->supported)
        return false;
    XcbReply<xcb_generic_error_t> error(xcb_request_check(
        x.get(), xcb_xkb_latch_lock_state_checked(x.get(), XCB_XKB_ID_USE_CORE_KBD, 0, 0, 1, group, 0, 0, 0)));
    return !error;
}

std::optional<QByteArray> tryReadClipboard(const QString& target, QString* error)
{
    // The event loop keeps turning while xclip reads, so a clipboard this process owns can answer it.
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                          QStringLiteral("-t"), target, QStringLiteral("-o")});
    // A reply-waiting waitForFinished would block the event loop. The polling waitFor lets this
    // process's clipboard owner answer.
    if (!waitFor([&] { return xclip.state() == QProcess::NotRunning; }, bound::processEnds)) {
        xclip.kill();
        xclip.waitForFinished(bound::ms(bound::processEnds));
        if (error)
            *error = QStringLiteral("xclip did not finish reading ") + target;
        return std::nullopt;
    }
    if (xclip.exitStatus() != QProcess::NormalExit || xclip.exitCode() != 0) {
        if (error)
            *error = target + QString::fromLocal8Bit(xclip.readAllStandardError());
        return std::nullopt;
    }
    return xclip.readAllStandardOutput();
}

QByteArray readClipboard(const QString& target)
{
    QString error;
    std::optional<QByteArray> content = tryReadClipboard(target, &error);
    if (!content) {
        // The failure is recorded in the test, and the caller still receives an empty array.
        ADD_FAILURE() << qPrintable(error);
        return {};
    }
    return *content;
}

QByteArray clipboardText()
{
    // Unlike readClipboard, this records no failure and gives an empty array on error.
    return tryReadClipboard(QStringLiteral("UTF8_STRING")).value_or(QByteArray());
}

bool canGrabKeyboard()
{
    XcbConnection x;
    if (!x.isValid())
        return false;
    XcbReply<xcb_grab_keyboard_reply_t> keyboard(xcb_grab_keyboard_reply(
        x.get(), xcb_grab_keyboard(x.get(), 0, x.root(), XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr));
    // The grab is released at once. The flush sends the ungrab, since no reply forces one. Success
    // means no other client holds a grab.
    xcb_ungrab_keyboard(x.get(), XCB_CURRENT_TIME);
    x.flush();
    return keyboard && keyboard->status == XCB_GRAB_STATUS_SUCCESS;
}

bool canGrabPointer()
{
    XcbConnection x;
    if (!x.isValid())
        return false;
    XcbReply<xcb_grab_pointer_reply_t> pointer(xcb_grab_pointer_reply(
        x.get(),
        xcb_grab_pointer(x.get(), 0, x.root(), 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE,
                         XCB_CURRENT_TIME),
        nullptr));
    xcb_ungrab_pointer(x.get(), XCB_CURRENT_TIME);
    x.flush();
    return pointer && pointer->status == XCB_GRAB_STATUS_SUCCESS;
}

namespace {

// A call on the accessibility bus, at most 2 s.
QDBusMessage callAccessible(const AccessibleRef& element, const QString& interface, const QString& method,
                            const QVariantList& arguments)
{
    // Every call looks up the accessibility bus address on the session bus, connects under one
    // fixed name and disconnects afterwards, so no connection outlives the call. An empty message
    // means the lookup failed.
    const QDBusMessage address = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(u"org.a11y.Bus"_s, u"/org/a11y/bus"_s, u"org.a11y.Bus"_s, u"GetAddress"_s),
        QDBus::Block, 2000);
    if (address.arguments().isEmpty())
        return {};
    QDBusConnection bus = QDBusConnection::connectToBus(address.arguments().constFirst().toString(), u"element-reader"_s);
    QDBusMessage request = QDBusMessage::createMethodCall(element.service, element.path, interface, method);
    request.setArguments(arguments);
    const QDBusMessage reply = bus.call(request, QDBus::Block, 2000);
    QDBusConnection::disconnectFromBus(u"element-reader"_s);
    return reply;
}

}  // namespace

QString accessibleText(const AccessibleRef& element)
{
    // Offsets 0 and -1 ask for the whole text. If the reply is empty, the result is an empty
    // string.
    const QDBusMessage reply = callAccessible(element, u"org.a11y.atspi.Text"_s, u"GetText"_s, {0, -1});
    return reply.arguments().isEmpty() ? QString() : reply.arguments().constFirst().toString();
}

bool grabAccessibleFocus(const AccessibleRef& element)
{
    const QDBusMessage reply = callAccessible(element, u"org.a11y.atspi.Component"_s, u"GrabFocus"_s, {});
    return !reply.arguments().isEmpty() && reply.arguments().constFirst().toBool();
}

QRect accessibleExtents(const AccessibleRef& element)
{
    // Screen coordinates (ATSPI_COORD_TYPE_SCREEN).
    const QDBusMessage reply = callAccessible(element, u"org.a11y.atspi.Component"_s, u"GetExtents"_s, {0u});
    if (reply.arguments().isEmpty())
        return {};
    // The reply carries one struct of four ints: x, y, width and height.
    const QDBusArgument box = reply.arguments().constFirst().value<QDBusArgument>();
    int x = 0, y = 0, width = 0, height = 0;
    box.beginStructure();
    box >> x >> y >> width >> height;
    box.endStructure();
    return QRect(x, y, width, height);
}

PrivateBus::PrivateBus() : m_dir(std::make_unique<QTemporaryDir>())
{
    // If the temporary directory or the config cannot be made, m_address stays empty.
    if (!m_dir->isValid())
        return;
    // No <servicedir> and no standard service folders: nothing to start on request.
    const QString config = m_dir->filePath(u"bus.conf"_s);
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><listen>unix:dir="
               + QFile::encodeName(m_dir->path())
               + "</listen><policy context=\"default\"><allow send_destination=\"*\"/><allow receive_sender=\"*\"/>"
                 "<allow own=\"*\"/></policy></busconfig>\n");
    file.close();
    // With --print-address, the daemon writes its address as the first line of its output, and
    // that line is read.
    m_daemon.start(u"dbus-daemon"_s, {u"--config-file="_s + config, u"--nofork"_s, u"--print-address"_s});
    if (m_daemon.waitForReadyRead(bound::ms(bound::processStarts)))
        m_address = QString::fromUtf8(m_daemon.readLine().trimmed());
}

PrivateBus::~PrivateBus()
{
    // This matches connection(), which uses the address as the connection's name.
    QDBusConnection::disconnectFromBus(m_address);
    m_daemon.terminate();
    if (!m_daemon.waitForFinished(5000))
        m_daemon.kill();
    m_daemon.waitForFinished(bound::ms(bound::processEnds));
}

QDBusConnection PrivateBus::connection() const
{
    // Naming the connection after the address makes repeated calls share one connection, which the
    // destructor can then drop.
    return QDBusConnection::connectToBus(m_address, m_address);
}

SelectionNotices::SelectionNotices(const char* selection) : m_x(std::make_unique<XcbConnection>())
{
    if (!m_x->isValid())
        return;
    xcb_connection_t* c = m_x->get();
    // XFixes requires a QueryVersion request before any other request of its own. Its event base
    // is kept only if both that request and the extension data succeed.
    XcbReply<xcb_xfixes_query_version_reply_t> version(
        xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr));
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    // 0 marks XFixes as missing, and isValid then reports false.
    m_firstEvent = version && xfixes && xfixes->present ? xfixes->first_event : 0;
    m_selection = m_x->atom(selection);
    xcb_xfixes_select_selection_input(c, m_x->root(), m_selection,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                                          | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                                          | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    m_x->flush();
}

SelectionNotices::~SelectionNotices() = default;

bool SelectionNotices::isValid() const
{
    return m_x->isValid() && m_firstEvent != 0 && m_selection != 0;
}

quint8 SelectionNotices::eventCode() const
{
    // Selection-notify events arrive at the extension's event base plus the notify offset.
    return m_firstEvent + XCB_XFIXES_SELECTION_NOTIFY;
}

bool SelectionNotices::waitFor(quint8 subtype, std::chrono::milliseconds timeout)
{
    if (!isValid())
        return false;
    const QDeadlineTimer deadline(timeout);
    while (true) {
        // Queued events are drained first. Any event that does not match is dropped.
        while (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(m_x->get())}) {
            const auto* notice = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event.get());
            // Masking with 0x7f clears the sent-by-SendEvent bit before the event code is
            // compared.
            if ((event->response_type & 0x7f) == eventCode() && notice->selection == m_selection
                && notice->subtype == subtype)
                return true;
        }
        if (deadline.hasExpired())
            return false;
        pollfd socket{xcb_get_file_descriptor(m_x->get()), POLLIN, 0};
        ::poll(&socket, 1, int(std::min<qint64>(deadline.remainingTime(), 100)));
    }
}

int rounds(int usual)
{
    bool given = false;
    const int most = qEnvironmentVariableIntValue("CORVALUME_ROUNDS", &given);
    // CORVALUME_ROUNDS can only lower the count. With usual 50: a value of 3 gives 3; a value of
    // 100, 0 or no value gives 50.
    return given && most > 0 ? std::min(usual, most) : usual;
}

std::unique_ptr<AppServices> realServices()
{
    // Preferences come from MemoryUserDefaults rather than the stored user defaults.
    return std::make_unique<AppServices>(AppServices::Options{.preferences = std::make_unique<MemoryUserDefaults>()});
}

}  // namespace corvalume::desktop
