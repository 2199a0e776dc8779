/*
 * Remembers the last active window of another process and can ask the window manager to activate
 * it again. The constructor watches root property changes over its own connection, reads the
 * active window once, then lets a socket notifier call readEvents. readEvents drains the queue and
 * calls noteActiveWindow when _NET_ACTIVE_WINDOW changed. noteActiveWindow updates m_previous only
 * for windows whose _NET_WM_PID is not this process, so activating one of our panels keeps the
 * window to go back to.
 */
#include "Platform/Linux/XcbFocusReturn.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <xcb/xcb.h>

namespace corvalume {

XcbFocusReturn::XcbFocusReturn()
{
    // Without a connection no notifier is made, so readEvents never runs and returnFocus returns
    // false.
    if (!m_connection.isValid())
        return;
    xcb_connection_t* c = m_connection.get();
    m_activeAtom = m_connection.atom("_NET_ACTIVE_WINDOW");
    m_pidAtom = m_connection.atom("_NET_WM_PID");
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c, m_connection.root(), XCB_CW_EVENT_MASK, &mask);
    m_connection.flush();
    // Read once now, as PropertyNotify only reports later changes.
    noteActiveWindow();
    m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(c), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { readEvents(); });
}

XcbFocusReturn::~XcbFocusReturn() = default;

void XcbFocusReturn::readEvents()
{
    xcb_connection_t* c = m_connection.get();
    if (xcb_connection_has_error(c)) {
        m_notifier->setEnabled(false);
        return;
    }
    bool changed = false;
    // The whole queue is drained first, so a burst of several changes costs a single lookup of the
    // active window.
    while (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(c)}) {
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY
            && reinterpret_cast<xcb_property_notify_event_t*>(event.get())->atom == m_activeAtom)
            changed = true;
    }
    if (changed)
        noteActiveWindow();
}

void XcbFocusReturn::noteActiveWindow()
{
    xcb_connection_t* c = m_connection.get();
    XcbReply<xcb_get_property_reply_t> active(xcb_get_property_reply(
        c, xcb_get_property(c, 0, m_connection.root(), m_activeAtom, XCB_ATOM_WINDOW, 0, 1), nullptr));
    if (!active || xcb_get_property_value_length(active.get()) < 4)
        return;
    const quint32 window = *static_cast<const quint32*>(xcb_get_property_value(active.get()));
    if (window == XCB_NONE)
        return;
    XcbReply<xcb_get_property_reply_t> pid(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, m_pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
    // A window with no readable _NET_WM_PID counts as another process's and is remembered.
    if (pid && xcb_get_property_value_length(pid.get()) >= 4
        && *static_cast<const quint32*>(xcb_get_property_value(pid.get())) == QCoreApplication::applicationPid())
        return;  // one of ours
    m_previous = window;
}

bool XcbFocusReturn::returnFocus()
{
    if (!m_connection.isValid() || m_previous == 0)
        return false;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = m_previous;
    event.type = m_activeAtom;
    event.data.data32[0] = 2;  // source: a pager, honoured despite focus-stealing prevention
    event.data.data32[1] = XCB_CURRENT_TIME;
    event.data.data32[2] = 0;
    // Sent to the root with the substructure masks, as EWMH asks, so that the window manager
    // receives it; the target window itself is not sent the event.
    xcb_send_event(m_connection.get(), 0, m_connection.root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    m_connection.flush();
    return true;
}

}  // namespace corvalume
