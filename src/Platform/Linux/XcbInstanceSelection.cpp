/*
 * Decides whether this process is the one running instance by owning a per-user X selection. The
 * first claim() creates a hidden owner window and looks up the atoms. Each attempt then publishes
 * the token, takes the server's time from the PropertyNotify that follows, and, under a server
 * grab, takes the selection at that time if no one owns it. The outcome is Taken, Held with the
 * owner's token as tokenOf() reads it, or Failed with a reason.
 */
#include "Platform/Linux/XcbInstanceSelection.h"

#include <QDeadlineTimer>
#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace corvalume {

namespace {

// How long the server has to tell the time of the token's change.
constexpr auto serverTimeBound = 5s;
// A claim whose time the server finds older than the selection's last change is made again, at most this
// often, before it gives up for now (the caller looks again a moment later).
constexpr int claimAttempts = 3;

const QString serverSilent = u"The X server did not answer."_s;

}  // namespace

XcbInstanceSelection::XcbInstanceSelection(const QByteArray& display) : m_connection(display) {}

XcbInstanceSelection::~XcbInstanceSelection() = default;  // closing the connection drops the selection

QByteArray XcbInstanceSelection::selectionName()
{
    // The effective user id keeps the users of one display apart.
    return "_CORVALUME_INSTANCE_" + QByteArray::number(qulonglong(::geteuid()));
}

InstanceSelection::Outcome XcbInstanceSelection::claim(const QByteArray& token)
{
    if (!m_connection.isValid())
        return Failed{m_connection.error()};
    xcb_connection_t* c = m_connection.get();
    // Done once: m_window stays set after the first success, so later claims reuse the window and
    // the atoms.
    if (!m_window) {
        m_selection = m_connection.atom(selectionName().constData());
        m_tokenProperty = m_connection.atom("_CORVALUME_TOKEN");
        const quint32 pidProperty = m_connection.atom("_NET_WM_PID");
        if (!m_selection || !m_tokenProperty || !pidProperty)
            return Failed{serverSilent};
        // Never mapped: it only owns the selection and carries what a later start reads.
        const quint32 window = xcb_generate_id(c);
        // Values follow the mask bits in increasing order, override-redirect first and then the
        // event mask; PropertyChange is what lets publish() see its own change.
        const quint32 values[] = {1, XCB_EVENT_MASK_PROPERTY_CHANGE};
        XcbReply<xcb_generic_error_t> error(xcb_request_check(
            c, xcb_create_window_checked(c, 0, window, m_connection.root(), -1, -1, 1, 1, 0,
                                         XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                                         XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values)));
        if (error)
            return Failed{u"The X server refused a window (error %1)."_s.arg(error->error_code)};
        m_window = window;
        const quint32 pid = quint32(::getpid());
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, m_window, pidProperty, XCB_ATOM_CARDINAL, 32, 1, &pid);
    }

    for (int attempt = 0; attempt < claimAttempts; ++attempt) {
        const std::optional<quint32> time = publish(token);
        if (!time)
            return Failed{serverSilent};
        xcb_grab_server(c);
        // Every return below, early or not, ungrabs the server and flushes, so the server is never
        // left grabbed.
        const auto ungrab = qScopeGuard([&] {
            xcb_ungrab_server(c);
            m_connection.flush();
        });
        const auto owner = [&]() -> std::optional<quint32> {
            XcbReply<xcb_get_selection_owner_reply_t> reply(
                xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, m_selection), nullptr));
            return reply ? std::optional<quint32>(reply->owner) : std::nullopt;
        };
        std::optional<quint32> holder = owner();
        if (!holder)
            return Failed{serverSilent};
        if (*holder == XCB_NONE) {
            // The server ignores a time older than the selection's last change, so the owner is
            // read again rather than assumed.
            xcb_set_selection_owner(c, m_window, m_selection, *time);
            holder = owner();
            if (!holder)
                return Failed{serverSilent};
        }
        if (*holder == m_window)
            return Taken{};
        // Another window owns the selection, so the claim is held by that process; its token is
        // read while the server is still grabbed, because the guard runs after this return value
        // is built.
        if (*holder != XCB_NONE)
            return Held{tokenOf(*holder)};
        // The selection changed hands after our time: again, at a fresh one.
    }
    // Every attempt lost to a newer change: the claim is held, with no token to say by whom.
    return Held{};
}

std::optional<quint32> XcbInstanceSelection::publish(const QByteArray& token)
{
    xcb_connection_t* c = m_connection.get();
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, m_window, m_tokenProperty, XCB_ATOM_STRING, 8,
                        quint32(token.size()), token.constData());
    m_connection.flush();
    const QDeadlineTimer deadline(serverTimeBound);
    for (;;) {
        // Other events on this connection are dropped; only the change to our own token property
        // carries the time.
        while (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(c)}) {
            if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
                continue;
            const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
            if (notify->window == m_window && notify->atom == m_tokenProperty
                && notify->state == XCB_PROPERTY_NEW_VALUE)
                return notify->time;
        }
        if (xcb_connection_has_error(c) || deadline.hasExpired())
            return std::nullopt;
        pollfd readable{xcb_get_file_descriptor(c), POLLIN, 0};
        // Waits at most a second at a time and never past the deadline; an interrupted poll just
        // loops again.
        const int waited = ::poll(&readable, 1, int(std::clamp<qint64>(deadline.remainingTime(), 0, 1000)));
        if (waited < 0 && errno != EINTR)
            return std::nullopt;
    }
}

QByteArray XcbInstanceSelection::tokenOf(quint32 window)
{
    xcb_connection_t* c = m_connection.get();
    // One word more than a token takes: a longer value is not a token.
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, m_tokenProperty, XCB_ATOM_STRING, 0, 9), nullptr));
    // bytes_after is nonzero when the value runs past what was read, so a value that is too long
    // is refused.
    if (!reply || reply->format != 8 || reply->type != XCB_ATOM_STRING || reply->bytes_after != 0)
        return {};
    const QByteArray token(static_cast<const char*>(xcb_get_property_value(reply.get())),
                           xcb_get_property_value_length(reply.get()));
    return isToken(token) ? token : QByteArray();
}

}  // namespace corvalume
