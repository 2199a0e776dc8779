/*
 * Answers which character a key types, from any thread, over a private X connection. The
 * constructor loads the keymap and subscribes to its change reports. Each lookup, under the mutex,
 * first feeds every change report already queued into the keymap, so it reads the current layout.
 */
#include "Platform/Linux/XkbKeyboardLayout.h"

#include "Platform/Linux/XcbConnection.h"
#include "Platform/Linux/XkbKeymap.h"

#include <xcb/xcb.h>

namespace corvalume {

XkbKeyboardLayout::XkbKeyboardLayout() : m_connection(std::make_unique<XcbConnection>())
{
    // Without a server the keymap is never created, so isAvailable() is false and every lookup is
    // empty.
    if (!m_connection->isValid())
        return;
    m_keymap = std::make_unique<XkbKeymap>(m_connection->get());
    if (m_keymap->isValid())
        m_keymap->selectChangeEvents();
}

XkbKeyboardLayout::~XkbKeyboardLayout() = default;

bool XkbKeyboardLayout::isAvailable() const
{
    return m_keymap && m_keymap->isValid();
}

std::optional<QString> XkbKeyboardLayout::character(quint16 keyCode) const
{
    std::lock_guard lock(m_mutex);
    if (!isAvailable())
        return std::nullopt;
    // Nothing else reads this connection: take in the change reports that have arrived, without waiting.
    while (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(m_connection->get())})
        m_keymap->handleEvent(event.get());
    return m_keymap->character(keyCode);
}

}  // namespace corvalume
