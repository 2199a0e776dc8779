#include "DesktopSupport.h"

#include "Fakes/MemoryUserDefaults.h"
#include "Platform/Linux/XcbConnection.h"

#include <QTest>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace corvalume::desktop {

namespace {

std::vector<quint32> cardinalProperty(quint32 window, const char* name, xcb_atom_t type)
{
    XcbConnection x;
    if (!x.isValid())
        return {};
    const xcb_get_property_cookie_t cookie = xcb_get_property(x.get(), 0, window, x.atom(name), type, 0, 4096);
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(x.get(), cookie, nullptr));
    if (!reply || reply->format != 32)
        return {};
    const auto* values = static_cast<const quint32*>(xcb_get_property_value(reply.get()));
    return std::vector<quint32>(values, values + xcb_get_property_value_length(reply.get()) / 4);
}

quint32 rootWindow()
{
    XcbConnection x;
    return x.isValid() ? x.root() : 0;
}

}  // namespace

PeerProcess::PeerProcess(const QString& program, const QStringList& arguments, const QStringList& extraEnvironment)
    : m_process(std::make_unique<QProcess>())
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& entry : extraEnvironment) {
        const qsizetype eq = entry.indexOf(u'=');
        env.insert(entry.left(eq), entry.mid(eq + 1));
    }
    m_process->setProcessEnvironment(env);
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->setStandardOutputFile(QProcess::nullDevice());
    // The peer dies with the test process: a crashed test must not leave it running, holding the test's
    // error output open for CTest to wait on.
    const pid_t parent = ::getpid();
    m_process->setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);  // the test died before the signal was armed
    });
    m_process->start(program, arguments);
    m_process->waitForStarted(10000);
}

PeerProcess::~PeerProcess()
{
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(3000)) {
            m_process->kill();
            m_process->waitForFinished(3000);
        }
    }
}

qint64 PeerProcess::pid() const
{
    return m_process->processId();
}

bool PeerProcess::isRunning() const
{
    return m_process->state() == QProcess::Running;
}

std::optional<quint32> PeerProcess::waitForWindow(std::chrono::milliseconds timeout)
{
    std::optional<quint32> found;
    (void)QTest::qWaitFor(
        [&] {
            for (quint32 w : clientWindows()) {
                if (windowPid(w) == pid()) {
                    found = w;
                    return true;
                }
            }
            return false;
        },
        static_cast<int>(timeout.count()));
    return found;
}

QList<quint32> clientWindows()
{
    const auto list = cardinalProperty(rootWindow(), "_NET_CLIENT_LIST", XCB_ATOM_WINDOW);
    return QList<quint32>(list.begin(), list.end());
}

quint32 activeWindow()
{
    const auto active = cardinalProperty(rootWindow(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
    return active.empty() ? 0 : active.front();
}

qint64 windowPid(quint32 window)
{
    const auto pid = cardinalProperty(window, "_NET_WM_PID", XCB_ATOM_CARDINAL);
    return pid.empty() ? 0 : pid.front();
}

bool activateWindow(quint32 window, std::chrono::milliseconds timeout)
{
    runTool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QString::number(window)});
    return QTest::qWaitFor([&] { return activeWindow() == window; }, static_cast<int>(timeout.count()));
}

ToolResult runTool(const QString& program, const QStringList& arguments, std::chrono::milliseconds timeout)
{
    QProcess process;
    process.start(program, arguments);
    ToolResult result;
    if (!process.waitForFinished(static_cast<int>(timeout.count()))) {
        process.kill();
        process.waitForFinished(1000);
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.standardOutput = process.readAllStandardOutput();
    result.standardError = process.readAllStandardError();
    return result;
}

std::optional<QByteArray> tryReadClipboard(const QString& target, QString* error)
{
    // The event loop keeps turning while xclip reads, so a clipboard this process owns can answer it.
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                          QStringLiteral("-t"), target, QStringLiteral("-o")});
    if (!QTest::qWaitFor([&] { return xclip.state() == QProcess::NotRunning; }, 15000)) {
        xclip.kill();
        xclip.waitForFinished(2000);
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
        ADD_FAILURE() << qPrintable(error);
        return {};
    }
    return *content;
}

QByteArray clipboardText()
{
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

std::unique_ptr<LinuxServices> realServices()
{
    return std::make_unique<LinuxServices>(LinuxServices::Options{.preferences = std::make_unique<MemoryUserDefaults>()});
}

}  // namespace corvalume::desktop
