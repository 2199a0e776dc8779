#include "Platform/Linux/XcbCompositorWatch.h"

#include <QSocketNotifier>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

namespace corvalume {

XcbCompositorWatch::XcbCompositorWatch(QObject* parent) : CompositorWatch(parent)
{
    if (!m_connection.isValid())
        return;
    xcb_connection_t* c = m_connection.get();
    m_selection = m_connection.atom(QByteArray("_NET_WM_CM_S" + QByteArray::number(m_connection.screenNumber())).constData());
    m_compositing = ownerPresent();
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (!extension || !extension->present || !m_selection)
        return;
    XcbReply<xcb_xfixes_query_version_reply_t> version(
        xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 1, 0), nullptr));
    if (!version)
        return;
    m_xfixesEvent = extension->first_event;
    xcb_xfixes_select_selection_input(c, m_connection.root(), m_selection,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                                          | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                                          | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    m_connection.flush();
    m_compositing = ownerPresent();  // a change between the first look and the subscription
    m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(c), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { readEvents(); });
}

XcbCompositorWatch::~XcbCompositorWatch() = default;

bool XcbCompositorWatch::ownerPresent()
{
    xcb_connection_t* c = m_connection.get();
    XcbReply<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, m_selection), nullptr));
    return reply && reply->owner != XCB_NONE;
}

void XcbCompositorWatch::readEvents()
{
    xcb_connection_t* c = m_connection.get();
    if (xcb_connection_has_error(c)) {
        // The X connection is gone: stop listening rather than spin on a dead socket.
        m_notifier->setEnabled(false);
        return;
    }
    bool sawChange = false;
    while (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(c)}) {
        if ((event->response_type & 0x7f) == m_xfixesEvent + XCB_XFIXES_SELECTION_NOTIFY)
            sawChange = true;
    }
    if (!sawChange)
        return;
    const bool compositing = ownerPresent();
    if (compositing == m_compositing)
        return;
    m_compositing = compositing;
    Q_EMIT compositingChanged(compositing);
}

}  // namespace corvalume
