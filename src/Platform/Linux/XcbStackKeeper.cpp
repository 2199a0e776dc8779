/*
 * Keeps this application's override-redirect windows above every window the window manager stacks.
 * Root SubstructureNotify events reach readEvents, where Notices tells restacks from mere moves
 * and resizes. A relevant event queues one evaluate, which reads the stack in readStack and plans
 * with restackFor. When Pace admits it, evaluate restacks ours with ConfigureWindow. While the
 * screen is locked, or while resting after too many restacks in a row, evaluate does nothing;
 * setScreenLocked(false) and m_resume bring a fresh look afterwards.
 */
#include "Platform/Linux/XcbStackKeeper.h"

#include "Platform/Linux/XcbConnection.h"
#include "Support/Logging.h"
#include "Support/ScreenSpace.h"

#include <QGuiApplication>
#include <QRect>
#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace corvalume {

namespace {

// Lockers leave a pixel or two of a monitor uncovered (xsecurelock's window is inset by one pixel).
constexpr int lockerTolerance = 8;

// A frame hides a monitor when it contains that monitor shrunk by lockerTolerance on every side,
// so a locker inset by up to 8 pixels at an edge still counts.
bool hidesMonitor(const QRect& frame, const QRect& monitor)
{
    return frame.contains(monitor.adjusted(lockerTolerance, lockerTolerance, -lockerTolerance, -lockerTolerance));
}

}  // namespace

XcbStackKeeper::XcbStackKeeper(QObject* parent) : QObject(parent), m_x(std::make_unique<XcbConnection>())
{
    // m_resume brings a new look once the rest chosen by Pace is over.
    m_resume.setSingleShot(true);
    connect(&m_resume, &QTimer::timeout, this, &XcbStackKeeper::evaluateLater);
    // Our windows are told apart by the resource base of Qt's own connection, which exists only
    // under the xcb platform; this watcher's separate connection has a base of its own.
    if (QGuiApplication::platformName() != "xcb"_L1 || !m_x->isValid())
        return;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* own = x11 ? x11->connection() : nullptr;
    if (!own)
        return;
    m_ownBase = xcb_get_setup(own)->resource_id_base;
    m_ownMask = xcb_get_setup(own)->resource_id_mask;
    // Until here Notices holds zeros; no event reaches it before the notifier is made below.
    m_notices = Notices(m_ownBase, m_ownMask);
    const quint32 mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    if (xcb_generic_error_t* error = xcb_request_check(
            m_x->get(), xcb_change_window_attributes_checked(m_x->get(), m_x->root(), XCB_CW_EVENT_MASK, &mask))) {
        qCWarning(lcX11) << "cannot watch the stacking of the screen's windows, X error" << error->error_code;
        std::free(error);
        return;
    }
    m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(m_x->get()), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &XcbStackKeeper::readEvents);
    // A first look, so windows already stacked over ours at start are handled.
    evaluateLater();
}

XcbStackKeeper::~XcbStackKeeper() = default;

void XcbStackKeeper::setScreenLocked(bool locked)
{
    m_screenLocked = locked;
    // Looks during the lock returned early and the events that asked for them are gone, so
    // unlocking looks again.
    if (!locked)
        evaluateLater();
}

XcbStackKeeper::Restack XcbStackKeeper::restackFor(const std::vector<TopLevel>& bottomToTop)
{
    const auto isOurs = [](const TopLevel& w) { return w.viewable && w.ours; };
    const auto lowestOurs = std::find_if(bottomToTop.begin(), bottomToTop.end(), isOurs);
    const auto topManaged = std::find_if(bottomToTop.rbegin(), bottomToTop.rend(), [](const TopLevel& w) {
        return w.viewable && !w.overrideRedirect;
    });
    // Nothing to do without a viewable window of ours, without a viewable managed window, or when
    // the top-most managed window already lies below the lowest of ours. A reverse iterator's
    // base() points one past its element, so base() <= lowestOurs means it lies below.
    if (lowestOurs == bottomToTop.end() || topManaged == bottomToTop.rend() || topManaged.base() <= lowestOurs)
        return {};
    // Ours would pass over whatever lies between: never over a window that hides a whole monitor and that a
    // window manager does not stack, as a screen locker's.
    const bool passesALocker = std::any_of(lowestOurs, topManaged.base() - 1, [](const TopLevel& w) {
        return w.viewable && w.overrideRedirect && !w.ours && w.coversMonitor;
    });
    if (passesALocker)
        return {};
    Restack restack{.above = topManaged->id, .windows = {}};
    // Ours keep their order: for [desktop, panel P, editor E, card C] the plan is above E with [P,
    // C], so P goes right above E and C right above P.
    for (const TopLevel& window : bottomToTop) {
        if (isOurs(window))
            restack.windows.push_back(window.id);
    }
    return restack;
}

bool XcbStackKeeper::Notices::matters(quint32 window, bool overrideRedirect) const
{
    // Managed windows always matter; override-redirect ones matter only when their id outside the
    // mask equals our base, so another client's menu or tooltip does not.
    return !overrideRedirect || (window & ~m_ownMask) == m_ownBase;
}

bool XcbStackKeeper::Notices::mapped(quint32 window, bool overrideRedirect) const
{
    // A managed window maps where the window manager puts it, often on top.
    return matters(window, overrideRedirect);
}

bool XcbStackKeeper::Notices::configured(quint32 window, quint32 aboveSibling, bool overrideRedirect)
{
    // Windows move and resize all the time (one dragged, the card's flight): only a change of the sibling
    // below a window is a restack.
    const auto known = m_aboveSibling.find(window);
    // The first notice about a window has no recorded sibling and always counts as a restack.
    if (known != m_aboveSibling.end() && known->second == aboveSibling)
        return false;
    // Recorded even for a window that does not matter, since any restack makes the siblings known
    // for the others stale.
    restacked(window, aboveSibling);
    return matters(window, overrideRedirect);
}

void XcbStackKeeper::Notices::destroyed()
{
    // The window that was above it now lies above another.
    m_aboveSibling.clear();
}

bool XcbStackKeeper::Notices::reparented()
{
    // A window the window manager puts in its frame leaves the root's stack (its end is not reported here);
    // one given back to the root comes on top.
    m_aboveSibling.clear();
    return true;
}

bool XcbStackKeeper::Notices::circulated()
{
    m_aboveSibling.clear();
    return true;
}

void XcbStackKeeper::Notices::restacked(quint32 window, quint32 aboveSibling)
{
    // Clearing first leaves at most one entry, so a later restack of another window is never taken
    // for a move.
    m_aboveSibling.clear();
    m_aboveSibling.emplace(window, aboveSibling);
}

void XcbStackKeeper::readEvents()
{
    bool relevant = false;
    while (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(m_x->get())}) {
        switch (event->response_type & 0x7f) {
        case XCB_MAP_NOTIFY: {
            const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event.get());
            relevant |= m_notices.mapped(map->window, map->override_redirect);
            break;
        }
        case XCB_CONFIGURE_NOTIFY: {
            const auto* configure = reinterpret_cast<const xcb_configure_notify_event_t*>(event.get());
            relevant |= m_notices.configured(configure->window, configure->above_sibling, configure->override_redirect);
            break;
        }
        case XCB_DESTROY_NOTIFY:
            // A destroyed window only makes the known siblings stale; it asks for no look.
            m_notices.destroyed();
            break;
        case XCB_REPARENT_NOTIFY:
            relevant |= m_notices.reparented();
            break;
        case XCB_CIRCULATE_NOTIFY:
            relevant |= m_notices.circulated();
            break;
        default:
            break;  // errors for a window that went away before our restack reached it, among others
        }
    }
    if (xcb_connection_has_error(m_x->get())) {
        qCWarning(lcX11) << "the watch on the windows' stacking lost its X connection";
        // A broken connection keeps the socket readable, so the notifier is switched off; the
        // keeper then stays idle.
        m_notifier->setEnabled(false);
        return;
    }
    if (relevant)
        evaluateLater();
}

void XcbStackKeeper::evaluateLater()
{
    // Without a notifier there is no X session or no watch, and a timeout of m_resume does
    // nothing. However many events arrive before the queued call runs, only one evaluate follows.
    if (m_evaluationPending || !m_notifier)
        return;
    m_evaluationPending = true;
    QMetaObject::invokeMethod(this, [this] {
        m_evaluationPending = false;
        evaluate();
    }, Qt::QueuedConnection);
}

void XcbStackKeeper::evaluate()
{
    // An active m_resume means Pace's rest is still running; its timeout brings the look back.
    if (m_screenLocked || m_resume.isActive())
        return;
    const Restack restack = restackFor(readStack());
    if (!restack.windows.empty()) {
        const auto now = Pace::Clock::now();
        if (m_pace.admit(now)) {
            xcb_connection_t* c = m_x->get();
            quint32 sibling = restack.above;
            // Each window goes right above the one before it, starting above the managed window,
            // so one pass sets them all in order. No replies are needed, only the flush.
            for (const quint32 window : restack.windows) {
                const quint32 values[] = {sibling, XCB_STACK_MODE_ABOVE};
                xcb_configure_window(c, window, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
                sibling = window;
            }
            xcb_flush(c);
            qCDebug(lcX11) << "raised our windows above" << Qt::hex << restack.above;
        } else {
            qCWarning(lcX11) << "the window manager stacks its windows over ours as often as they are raised;"
                             << "leaving them for" << Pace::rest.count() << "s";
            // Rounded up to whole milliseconds, so the timer cannot end before the rest does.
            m_resume.start(std::chrono::ceil<std::chrono::milliseconds>(m_pace.restingUntil() - now));
        }
    }
    // Replies read meanwhile may have brought events into xcb's queue, which the notifier does not see.
    QMetaObject::invokeMethod(this, &XcbStackKeeper::readEvents, Qt::QueuedConnection);
}

bool XcbStackKeeper::Pace::admit(Clock::time_point now)
{
    if (now < m_restingUntil)
        return false;
    // Only restacks within the last `row` (two seconds) count.
    while (!m_recent.empty() && now - m_recent.front() > row)
        m_recent.pop_front();
    // Example: eight restacks admitted within two seconds; the ninth, at t, finds eight, clears
    // them and rests until t + 3 s. The deque never holds more than eight.
    if (m_recent.size() >= restacksInARow) {
        m_recent.clear();
        m_restingUntil = now + rest;
        return false;
    }
    m_recent.push_back(now);
    return true;
}

std::vector<XcbStackKeeper::TopLevel> XcbStackKeeper::readStack()
{
    xcb_connection_t* c = m_x->get();
    const auto tree = xcbAnswer(c, xcb_query_tree_reply, xcb_query_tree(c, m_x->root()));
    if (!tree)
        return {};
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const size_t count = size_t(std::max(xcb_query_tree_children_length(tree.get()), 0));
    std::vector<xcb_get_window_attributes_cookie_t> attributes(count);
    for (size_t i = 0; i < count; ++i)
        attributes[i] = xcb_get_window_attributes(c, children[i]);
    // Every child gets an entry, including one whose attributes cannot be read, which keeps all
    // flags false. The list keeps the server's bottom-to-top order, and such windows count as
    // neither ours nor managed.
    std::vector<TopLevel> windows(count);
    for (size_t i = 0; i < count; ++i) {
        const auto attribute = xcbAnswer(c, xcb_get_window_attributes_reply, attributes[i]);
        TopLevel& window = windows[i];
        window.id = children[i];
        if (!attribute || attribute->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
            continue;
        window.viewable = attribute->map_state == XCB_MAP_STATE_VIEWABLE;
        window.overrideRedirect = attribute->override_redirect;
        // A window is ours when it is override-redirect and its id outside the mask equals the
        // base of Qt's connection.
        window.ours = window.overrideRedirect && (window.id & ~m_ownMask) == m_ownBase;
    }
    // Only other clients' override-redirect windows can be lockers: their sizes alone are asked.
    std::vector<std::pair<size_t, xcb_get_geometry_cookie_t>> geometries;
    // Only other clients' viewable override-redirect windows can be lockers, so only they are
    // sized, with every request sent before any reply is read.
    for (size_t i = 0; i < count; ++i) {
        if (windows[i].viewable && windows[i].overrideRedirect && !windows[i].ours)
            geometries.emplace_back(i, xcb_get_geometry(c, children[i]));
    }
    // With no possible locker, monitors and sizes are not needed and coversMonitor stays false.
    if (geometries.empty())
        return windows;
    std::vector<QRect> monitors;
    const ScreenSpace space = ScreenSpace::latest();
    for (const ScreenSpace::Screen& screen : space.screens())
        monitors.push_back(screen.rootGeometry());
    // Without monitor geometry from ScreenSpace, the whole root counts as one monitor.
    if (monitors.empty())
        monitors.push_back(QRect(0, 0, m_x->screenWidth(), m_x->screenHeight()));
    for (const auto& [i, cookie] : geometries) {
        const auto geometry = xcbAnswer(c, xcb_get_geometry_reply, cookie);
        if (!geometry)
            continue;
        const QRect frame(geometry->x, geometry->y, geometry->width + 2 * geometry->border_width,
                          geometry->height + 2 * geometry->border_width);
        windows[i].coversMonitor
            = std::any_of(monitors.begin(), monitors.end(), [&](const QRect& m) { return hidesMonitor(frame, m); });
    }
    return windows;
}

}  // namespace corvalume
