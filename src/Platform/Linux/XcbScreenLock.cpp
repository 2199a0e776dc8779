/*
 * Tells whether an X11 screen locker is up by watching the root's top-level windows over a
 * connection of its own. The root's SubstructureNotify events reach readEvents, which queues a
 * single evaluate through evaluateLater. evaluate reads the stack and the monitors in
 * readCoveringWindow and picks a candidate with coveringWindow. It probes the keyboard with
 * keyboardHeldElsewhere only when there is a candidate, and lets Hold decide once the same window
 * has kept the keyboard long enough. m_recheck re-runs evaluate between events, and setLocked
 * reports each change through a queued lockedChanged.
 */
#include "Platform/Linux/XcbScreenLock.h"

#include "Platform/Linux/XcbConnection.h"
#include "Platform/Linux/XcbWindowProperties.h"
#include "Support/Logging.h"
#include "Support/ScreenSpace.h"

#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <chrono>

namespace corvalume {

namespace {

// Lockers leave a pixel or two of a monitor uncovered (xsecurelock's window is inset by one pixel).
constexpr int coverTolerance = 8;
// After a covering window appears without the keyboard grab: how long until each further look.
constexpr std::array<std::chrono::milliseconds, 4> recheckDelays{std::chrono::milliseconds(100),
                                                                 std::chrono::milliseconds(300),
                                                                 std::chrono::milliseconds(700),
                                                                 std::chrono::milliseconds(1500)};

// The monitor, shrunk by coverTolerance on each side, must fit inside the frame. A 1920×1080
// monitor at 0,0 becomes QRect(8, 8, 1904, 1064), so a frame at 1,1 of 1918×1078 still covers it,
// while one falling 20 pixels short at any edge does not.
bool covers(const QRect& frame, const QRect& monitor)
{
    return frame.contains(monitor.adjusted(coverTolerance, coverTolerance, -coverTolerance, -coverTolerance));
}

}  // namespace

XcbScreenLock::XcbScreenLock(QObject* parent)
    : ScreenLock(parent), m_x(std::make_unique<XcbConnection>())
{
    m_recheck.setSingleShot(true);
    connect(&m_recheck, &QTimer::timeout, this, &XcbScreenLock::evaluate);
    if (!m_x->isValid()) {
        qCWarning(lcX11) << "screen lock unknown:" << m_x->error();
        return;
    }
    // SubstructureNotify on the root reports the mapping, unmapping, destruction, reparenting,
    // circulation and configuration of its children, which readEvents sorts.
    const quint32 mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    if (xcb_generic_error_t* error = xcb_request_check(
            m_x->get(), xcb_change_window_attributes_checked(m_x->get(), m_x->root(), XCB_CW_EVENT_MASK, &mask))) {
        qCWarning(lcX11) << "cannot watch the screen's windows, X error" << error->error_code;
        std::free(error);
        return;
    }
    // The notifier wakes only when the socket has bytes; events already pulled into xcb's queue
    // are drained by the queued readEvents that evaluate posts.
    m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(m_x->get()), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &XcbScreenLock::readEvents);
    evaluate();
}

XcbScreenLock::~XcbScreenLock() = default;

bool XcbScreenLock::isLocked()
{
    // Without the watch (no X session, or the root refused the event mask) the screen is reported
    // unlocked.
    if (!m_notifier)
        return false;
    // A fresh look rather than the last result, so a caller about to capture sees a locker mapped
    // since; m_hold.isHolding() makes a covering window that holds the keyboard count at once,
    // before Hold's two seconds.
    evaluate();
    return m_locked || m_hold.isHolding();
}

quint32 XcbScreenLock::coveringWindow(const std::vector<TopLevel>& bottomToTop, const std::vector<QRect>& monitors,
                                      const Clients& clients)
{
    // Ids made by one client agree outside resourceMask: with a mask of 0x1FFFFF, 0x4A00012 and
    // 0x4A00030 both give 0x4A00000.
    const auto client = [&](quint32 window) { return window & ~clients.resourceMask; };
    const auto coversAny = [&](const TopLevel& window) {
        return std::any_of(monitors.begin(), monitors.end(),
                           [&](const QRect& monitor) { return covers(window.frame, monitor); });
    };
    // Searching the bottom-to-top list from its end gives the top-most window covering at least
    // one monitor.
    const auto top = std::find_if(bottomToTop.rbegin(), bottomToTop.rend(), coversAny);
    if (top == bottomToTop.rend())
        return 0;  // menus, tooltips, panels and our own windows hide nothing
    // Only that top-most coverer is judged: a managed window, one from the active window's client
    // (a video, a game) or one from the window manager's client (its switcher) yields 0 without
    // looking further down.
    if (!top->overrideRedirect || (clients.activeWindow && client(top->id) == client(clients.activeWindow))
        || (clients.windowManager && client(top->id) == client(clients.windowManager)))
        return 0;
    // A locker hides every monitor, with one window or one per monitor.
    const bool everyMonitor = std::all_of(monitors.begin(), monitors.end(), [&](const QRect& monitor) {
        // Example: two monitors and a locker with one window per monitor; top covers only the
        // right one and its same-client sibling covers the left, so every monitor passes and top's
        // id is returned.
        return std::any_of(bottomToTop.begin(), bottomToTop.end(), [&](const TopLevel& window) {
            return window.overrideRedirect && client(window.id) == client(top->id) && covers(window.frame, monitor);
        });
    });
    return everyMonitor ? top->id : 0;
}

bool XcbScreenLock::Hold::look(quint32 coveringAndHeld, Clock::time_point now)
{
    // A different window, or 0, restarts the clock: look(5, t) is false, look(5, t + 2 s) is true,
    // but look(7, t + 1 s) in between restarts from t + 1 s.
    if (coveringAndHeld != m_window) {
        m_window = coveringAndHeld;
        m_since = now;
    }
    return m_window && now - m_since >= hold;
}

std::optional<XcbScreenLock::Hold::Clock::time_point> XcbScreenLock::Hold::decidesAt() const
{
    if (!m_window)
        return std::nullopt;
    return m_since + hold;
}

void XcbScreenLock::readEvents()
{
    bool relevant = false;
    while (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(m_x->get())}) {
        // The top bit of response_type marks an event another client sent with SendEvent; masking
        // it handles those like the server's own.
        switch (event->response_type & 0x7f) {
        case XCB_MAP_NOTIFY:
        case XCB_UNMAP_NOTIFY:
        case XCB_DESTROY_NOTIFY:
        case XCB_REPARENT_NOTIFY:
        case XCB_CIRCULATE_NOTIFY:
            relevant = true;
            break;
        case XCB_CONFIGURE_NOTIFY: {
            // Windows move, resize and restack all the time (the panel's springs, a card's flight, a window
            // dragged): only a change of a window that covers a monitor, or did, matters.
            const auto* configure = reinterpret_cast<const xcb_configure_notify_event_t*>(event.get());
            // The reported size leaves out the border, which lies on both sides: a 1916×1076
            // window with a 2-pixel border has a 1920×1080 frame.
            const int border = 2 * configure->border_width;
            const QRect frame(configure->x, configure->y, configure->width + border, configure->height + border);
            // m_covering catches the last covering window moving off or shrinking; m_monitors is
            // the set read at the last look.
            if (configure->window == m_covering
                || std::any_of(m_monitors.begin(), m_monitors.end(), [&](const QRect& m) { return covers(frame, m); }))
                relevant = true;
            break;
        }
        default:
            break;
        }
    }
    if (xcb_connection_has_error(m_x->get())) {
        qCWarning(lcX11) << "screen lock watch lost its X connection";
        // A broken connection would keep the socket readable, so the notifier is switched off;
        // with no more events nothing can show a lock, so the screen reports unlocked.
        m_notifier->setEnabled(false);
        setLocked(false);
        return;
    }
    if (relevant)
        evaluateLater();
}

void XcbScreenLock::evaluateLater()
{
    if (m_evaluationPending)
        return;
    m_evaluationPending = true;
    QMetaObject::invokeMethod(this, [this] {
        m_evaluationPending = false;
        // Events start a fresh series of rechecks; looks run by m_recheck keep counting, so a
        // covering window that never takes the keyboard gets at most four more looks per burst.
        m_rechecks = 0;
        evaluate();
    }, Qt::QueuedConnection);
}

void XcbScreenLock::evaluate()
{
    const quint32 covering = readCoveringWindow();
    // The keyboard grab is attempted only while some window covers a monitor.
    const bool held = covering && keyboardHeldElsewhere();
    const auto now = Hold::Clock::now();
    setLocked(m_hold.look(held ? covering : 0, now));
    if (held && !m_locked) {
        // Looked at again once it has held the keyboard long enough.
        const auto decides = m_hold.decidesAt().value_or(now);
        // Example: the first look with the grab is at t, so decidesAt is t + 2 s and the timer
        // waits 2001 ms; the extra millisecond keeps the next look from landing just short of the
        // deadline, where look would still say false.
        m_recheck.start(std::chrono::ceil<std::chrono::milliseconds>(decides - now) + std::chrono::milliseconds(1));
    } else if (covering && !held && m_rechecks < int(recheckDelays.size())) {
        // A locker may map before it grabs: further looks come 100, 300, 700 and 1500 ms apart,
        // counted by m_rechecks.
        m_recheck.start(recheckDelays[size_t(m_rechecks++)]);
    } else if (!covering) {
        m_recheck.stop();
    }
    // Replies read meanwhile may have brought events into xcb's queue, which the notifier does not see.
    QMetaObject::invokeMethod(this, &XcbScreenLock::readEvents, Qt::QueuedConnection);
}

quint32 XcbScreenLock::readCoveringWindow()
{
    xcb_connection_t* c = m_x->get();
    // Both property requests and the tree query go out before any reply is read, so their round
    // trips overlap.
    XcbPropertyRequest activeRequest(*m_x, m_x->root(), m_x->atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 1);
    XcbPropertyRequest managerRequest(*m_x, m_x->root(), m_x->atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 1);
    const auto tree = xcbAnswer(c, xcb_query_tree_reply, xcb_query_tree(c, m_x->root()));
    const std::vector<quint32> active = activeRequest.values();
    const std::vector<quint32> manager = managerRequest.values();
    // A window manager may go on naming the active window after it is gone, and the server gives a later
    // client (a locker) the ids a gone one had: only a window that still exists tells whose windows are whose.
    const auto existing = [&](const std::vector<quint32>& named) -> quint32 {
        // A named id that no longer answers GetWindowAttributes counts as none, so a stale id now
        // reused by a locker cannot exempt it.
        if (named.empty() || !named.front()
            || !xcbAnswer(c, xcb_get_window_attributes_reply, xcb_get_window_attributes(c, named.front())))
            return 0;
        return named.front();
    };
    const quint32 activeWindow = existing(active);
    const quint32 managerWindow = existing(manager);
    if (!tree)
        return 0;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    // A negative length is clamped to zero. Every attribute and geometry request is sent before
    // any reply is read, so the whole tree costs one round trip rather than two per window.
    std::vector<xcb_get_window_attributes_cookie_t> attributes(size_t(std::max(count, 0)));
    std::vector<xcb_get_geometry_cookie_t> geometries(size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        attributes[size_t(i)] = xcb_get_window_attributes(c, children[i]);
        geometries[size_t(i)] = xcb_get_geometry(c, children[i]);
    }
    std::vector<TopLevel> windows;
    for (int i = 0; i < count; ++i) {
        const auto attribute = xcbAnswer(c, xcb_get_window_attributes_reply, attributes[size_t(i)]);
        const auto geometry = xcbAnswer(c, xcb_get_geometry_reply, geometries[size_t(i)]);
        // Unmapped and InputOnly windows draw nothing, so they cannot hide a monitor.
        if (!attribute || !geometry || attribute->map_state != XCB_MAP_STATE_VIEWABLE
            || attribute->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
            continue;
        windows.push_back({children[i],
                           QRect(geometry->x, geometry->y, geometry->width + 2 * geometry->border_width,
                                 geometry->height + 2 * geometry->border_width),
                           bool(attribute->override_redirect)});
    }
    m_monitors.clear();
    const ScreenSpace space = ScreenSpace::latest();
    for (const ScreenSpace::Screen& screen : space.screens())
        m_monitors.push_back(screen.rootGeometry());
    if (m_monitors.empty())
        m_monitors.push_back(QRect(0, 0, m_x->screenWidth(), m_x->screenHeight()));
    m_covering = coveringWindow(windows, m_monitors,
                                {.resourceMask = xcb_get_setup(c)->resource_id_mask,
                                 .activeWindow = activeWindow,
                                 .windowManager = managerWindow});
    return m_covering;
}

bool XcbScreenLock::keyboardHeldElsewhere()
{
    xcb_connection_t* c = m_x->get();
    // Grabbing the keyboard on the root is the probe: the server's status tells whether another
    // client holds it.
    const auto grab = xcbAnswer(c, xcb_grab_keyboard_reply,
                                xcb_grab_keyboard(c, 0, m_x->root(), XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC,
                                                  XCB_GRAB_MODE_ASYNC));
    if (!grab)
        return false;
    if (grab->status == XCB_GRAB_STATUS_SUCCESS) {
        // Success means no one else held it, so the grab is dropped and flushed at once rather
        // than keeping keys until the next request goes out.
        xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
        xcb_flush(c);
        return false;
    }
    // Other statuses, such as an invalid time or an unviewable window, say nothing of another
    // client and count as not held.
    return grab->status == XCB_GRAB_STATUS_ALREADY_GRABBED || grab->status == XCB_GRAB_STATUS_FROZEN;
}

void XcbScreenLock::setLocked(bool locked)
{
    if (locked == m_locked)
        return;
    m_locked = locked;
    qCInfo(lcX11) << (locked ? "the screen is locked" : "the screen is unlocked");
    // Queued, so that listeners run after evaluate has returned and cannot re-enter it, including
    // from inside isLocked.
    QMetaObject::invokeMethod(this, [this, locked] { Q_EMIT lockedChanged(locked); }, Qt::QueuedConnection);
}

}  // namespace corvalume
