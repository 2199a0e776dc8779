#include "Platform/Linux/XcbFrontApplicationTracker.h"

#include "Platform/Linux/XcbConnection.h"
#include "Platform/Linux/XcbWindowProcesses.h"
#include "Platform/Linux/XcbWindowProperties.h"
#include "Support/Logging.h"
#include "Support/UnicodeText.h"

#include <QFile>
#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <algorithm>
#include <limits>
#include <vector>

using namespace Qt::StringLiterals;

namespace corvalume {

namespace {

// The executable name the kernel keeps for a process (at most 15 bytes).
QString executableName(qint32 pid)
{
    QFile comm(u"/proc/%1/comm"_s.arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(comm.read(64)).trimmed();
}

// What tells one activation from the next: the process, or for a window of no known process, the window.
std::pair<qint32, quint32> reportKey(const std::optional<RunningApplication>& app)
{
    if (!app)
        return {0, 0};
    return {app->pid, app->pid ? 0 : app->window};
}

}  // namespace

XcbFrontApplicationTracker::XcbFrontApplicationTracker(std::shared_ptr<XdgDesktopEntries> entries, QObject* parent)
    : FrontApplicationTracker(parent), m_x(std::make_unique<XcbConnection>()), m_entries(std::move(entries))
{
    if (!m_x->isValid()) {
        qCWarning(lcX11) << "front application tracking unavailable:" << m_x->error();
        return;
    }
    m_activeWindowAtom = m_x->atom("_NET_ACTIVE_WINDOW");
    const quint32 mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_generic_error_t* error
        = xcb_request_check(m_x->get(), xcb_change_window_attributes_checked(m_x->get(), m_x->root(), XCB_CW_EVENT_MASK, &mask));
    if (error) {
        qCWarning(lcX11) << "cannot watch the root window, X error" << error->error_code;
        std::free(error);
        return;
    }
    m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(m_x->get()), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &XcbFrontApplicationTracker::readEvents);
    // The application in front when watching starts counts as already reported.
    if (const quint32 window = activeWindow()) {
        const auto app = describe(window);
        m_reported = reportKey(app);
    }
    readQueuedEventsLater();
}

XcbFrontApplicationTracker::~XcbFrontApplicationTracker() = default;

QString XcbFrontApplicationTracker::error() const
{
    if (!m_x->isValid())
        return m_x->error();
    if (!m_notifier)
        return u"The active window cannot be watched."_s;
    return {};
}

std::optional<RunningApplication> XcbFrontApplicationTracker::frontmostApplication()
{
    if (!m_x->isValid())
        return std::nullopt;
    const quint32 window = activeWindow();
    auto app = window ? describe(window) : std::nullopt;
    readQueuedEventsLater();
    return app;
}

void XcbFrontApplicationTracker::readEvents()
{
    // Waiting for a reply reads whatever events arrive meanwhile into xcb's queue, where the socket
    // notifier no longer sees them; so after each look at the active window the queue is read again.
    for (;;) {
        bool activeWindowChanged = false;
        while (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(m_x->get())}) {
            if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
                continue;
            const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
            if (notify->window == m_x->root() && notify->atom == m_activeWindowAtom)
                activeWindowChanged = true;
        }
        if (xcb_connection_has_error(m_x->get())) {
            qCWarning(lcX11) << "front application tracking lost its X connection";
            m_notifier->setEnabled(false);
            return;
        }
        if (!activeWindowChanged)
            return;
        activeWindowDidChange();
    }
}

void XcbFrontApplicationTracker::activeWindowDidChange()
{
    const quint32 window = activeWindow();
    if (!window)
        return;  // nothing active (the pointer over the bare root window): no application came forward
    const std::optional<RunningApplication> app = describe(window);
    const auto key = reportKey(app);
    if (m_reported == key)
        return;  // another window of the same application
    m_reported = key;
    Q_EMIT applicationActivated(app);
}

void XcbFrontApplicationTracker::readQueuedEventsLater()
{
    if (m_notifier)
        QMetaObject::invokeMethod(this, &XcbFrontApplicationTracker::readEvents, Qt::QueuedConnection);
}

quint32 XcbFrontApplicationTracker::activeWindow()
{
    const auto active = XcbPropertyRequest(*m_x, m_x->root(), m_activeWindowAtom, XCB_ATOM_WINDOW, 1).values();
    return active.empty() ? 0 : active.front();
}

std::optional<RunningApplication> XcbFrontApplicationTracker::describe(quint32 window)
{
    XcbConnection& x = *m_x;
    RunningApplication app;
    app.pid = windowProcess(x, window);

    static constexpr const char* accessoryTypes[] = {
        "_NET_WM_WINDOW_TYPE_DESKTOP",       "_NET_WM_WINDOW_TYPE_DOCK",         "_NET_WM_WINDOW_TYPE_SPLASH",
        "_NET_WM_WINDOW_TYPE_NOTIFICATION",  "_NET_WM_WINDOW_TYPE_TOOLTIP",      "_NET_WM_WINDOW_TYPE_POPUP_MENU",
        "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", "_NET_WM_WINDOW_TYPE_COMBO",        "_NET_WM_WINDOW_TYPE_DND",
    };
    const auto types = XcbPropertyRequest(x, window, x.atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32).values();
    for (const char* name : accessoryTypes) {
        if (!types.empty() && types.front() == x.atom(name))
            app.isRegular = false;
    }
    const auto states = XcbPropertyRequest(x, window, x.atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 64).values();
    if (std::find(states.begin(), states.end(), x.atom("_NET_WM_STATE_SKIP_TASKBAR")) != states.end())
        app.isRegular = false;

    // WM_CLASS is "instance\0class\0".
    const QStringList wmClass = XcbPropertyRequest(x, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 256).text().split(QChar());
    const QString instance = wmClass.value(0);
    const QString windowClass = wmClass.value(1);
    const QString executable = app.pid ? executableName(app.pid) : QString();
    // The desktop entries are looked up only for an application that has a class to find them by.
    const std::optional<QString> entryName
        = windowClass.isEmpty() && instance.isEmpty() ? std::nullopt : m_entries->nameFor(instance, windowClass);
    // A window manager names a window active for a moment after its client has gone and the server has
    // destroyed it: its properties then read as nothing, which would make it a window of no known process.
    // Asked after them, so what they said is of a window that still was.
    if (!xcbAnswer(x.get(), xcb_get_window_attributes_reply, xcb_get_window_attributes(x.get(), window)))
        return std::nullopt;
    std::optional<RunningApplication> identified = identify(app.pid, app.isRegular, windowClass, executable, entryName);
    if (identified)
        identified->window = window;
    return identified;
}

std::optional<RunningApplication> XcbFrontApplicationTracker::identify(qint32 pid, bool isRegular,
                                                                       const QString& rawWindowClass,
                                                                       const QString& rawExecutable,
                                                                       const std::optional<QString>& rawEntryName)
{
    // The class, the process name and the entry's name are what the application chose to write.
    const QString windowClass = text::withoutControlCharacters(rawWindowClass);
    const QString executable = text::withoutControlCharacters(rawExecutable);
    const std::optional<QString> entryName
        = rawEntryName ? std::optional(text::withoutControlCharacters(*rawEntryName)) : std::nullopt;
    RunningApplication app{pid, isRegular, std::nullopt, std::nullopt};
    // Never without an identifier: a capture with an empty one would pass for an imported picture.
    if (!windowClass.isEmpty())
        app.bundleIdentifier = windowClass.toLower();
    else if (!executable.isEmpty())
        app.bundleIdentifier = executable;
    else if (pid == 0)
        app.bundleIdentifier = unknownApplicationIdentifier.toString();
    else
        return std::nullopt;  // no class and no process any more: nothing to aim at

    if (entryName && !entryName->isEmpty())
        app.localizedName = *entryName;
    else if (!windowClass.isEmpty())
        app.localizedName = windowClass;
    else if (!executable.isEmpty())
        app.localizedName = executable;
    else
        app.localizedName = unknownApplicationName.toString();
    return app;
}

}  // namespace corvalume
