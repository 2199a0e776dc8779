/*
 * Sends the window manager's _NET_WM_PING to a client window and runs a callback once that client
 * sends the ping back. ping() checks that the window lists _NET_WM_PING in its WM_PROTOCOLS, sends
 * the message with a fresh stamp and records it in m_pending. watch() runs on the first real ping
 * and makes the connection's socket call readEvents(). readEvents() matches each returned ping to
 * a pending one by window and stamp, and posts that one's callback through the scheduler. Pings
 * older than forgetAfter are dropped only when ping() is next called.
 */
#include "Platform/Linux/XcbWindowPing.h"

#include "Platform/Linux/XcbWindowProperties.h"
#include "Support/Logging.h"

#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstring>

namespace corvalume {

namespace {

// An unanswered ping is forgotten after this long: its application hangs, and whoever asked gave up.
constexpr auto forgetAfter = std::chrono::minutes(1);

}  // namespace

XcbWindowPing::XcbWindowPing(Scheduler& scheduler) : m_scheduler(scheduler) {}

XcbWindowPing::~XcbWindowPing() = default;

// Runs once: later calls find the notifier and return true. It fails only without a connection,
// and then ping() posts `done` at once.
bool XcbWindowPing::watch()
{
    if (m_notifier)
        return true;
    if (!m_connection.isValid())
        return false;
    xcb_connection_t* c = m_connection.get();
    // Answers are sent to the root window for the window manager, and to whoever watches its children.
    const quint32 mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, m_connection.root(), XCB_CW_EVENT_MASK, &mask);
    m_connection.flush();
    m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(c), QSocketNotifier::Read);
    // The notifier is the context object and is owned by this instance, so the lambda capturing
    // `this` cannot run after destruction.
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { readEvents(); });
    return true;
}

void XcbWindowPing::ping(quint32 window, std::function<void()> done)
{
    const auto now = m_scheduler.now();
    // This is the only place old pings are dropped; a dropped entry's callback is destroyed
    // without ever running.
    std::erase_if(m_pending, [&](const Pending& p) { return now - p.sent > forgetAfter; });

    // Without a connection the atom is 0 and no property is asked for, so the window is treated as
    // taking no pings.
    const quint32 pingAtom = m_connection.isValid() ? m_connection.atom("_NET_WM_PING") : 0;
    const std::vector<quint32> protocols =
        pingAtom ? XcbPropertyRequest(m_connection, window, m_connection.atom("WM_PROTOCOLS"), XCB_ATOM_ATOM, 64).values()
                 : std::vector<quint32>{};
    // For window 0, a window without _NET_WM_PING in WM_PROTOCOLS, or no event watch, `done` is
    // posted rather than called, so it still never runs inside ping().
    if (!window || std::ranges::find(protocols, pingAtom) == protocols.end() || !watch()) {
        m_scheduler.post(std::move(done));
        return;
    }
    // The stamp goes where the protocol puts a timestamp. The answer carries it back, and together
    // with the window it picks the pending entry.
    const quint32 stamp = m_nextStamp++;
    xcb_client_message_event_t message;
    std::memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = m_connection.atom("WM_PROTOCOLS");
    message.data.data32[0] = pingAtom;
    message.data.data32[1] = stamp;
    message.data.data32[2] = window;
    // Sent without propagation and with an empty event mask, so it goes to the client that created
    // the window.
    xcb_send_event(m_connection.get(), 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    m_connection.flush();
    m_pending.push_back({window, stamp, now, std::move(done)});
}

void XcbWindowPing::readEvents()
{
    xcb_connection_t* c = m_connection.get();
    const quint32 protocols = m_connection.atom("WM_PROTOCOLS");
    const quint32 pingAtom = m_connection.atom("_NET_WM_PING");
    std::vector<std::function<void()>> answered;
    // Drains every event already queued without blocking; events of any other kind are freed and
    // ignored.
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
        if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
            const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
            if (message->format == 32 && message->type == protocols && message->data.data32[0] == pingAtom) {
                const quint32 stamp = message->data.data32[1];
                const quint32 window = message->data.data32[2];
                const auto found = std::ranges::find_if(
                    m_pending, [&](const Pending& p) { return p.window == window && p.stamp == stamp; });
                // An answer that matches nothing, such as one for a ping already forgotten or a
                // second answer to it, is dropped.
                if (found != m_pending.end()) {
                    answered.push_back(std::move(found->done));
                    m_pending.erase(found);
                }
            }
        }
        std::free(event);
    }
    for (auto& done : answered)
        m_scheduler.post(std::move(done));
}

}  // namespace corvalume
