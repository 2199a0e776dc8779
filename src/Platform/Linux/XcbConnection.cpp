#include "Platform/Linux/XcbConnection.h"

#include <xcb/xcb.h>

namespace corvalume {

XcbConnection::XcbConnection(const QByteArray& display)
{
    if (display.isEmpty()) {
        if (auto why = x11Unavailable()) {
            m_error = *why;
            return;
        }
    }
    int screen = 0;
    m_connection = xcb_connect(display.isEmpty() ? nullptr : display.constData(), &screen);
    if (!m_connection || xcb_connection_has_error(m_connection)) {
        m_error = QStringLiteral("Could not connect to the X server.");
        return;
    }
    m_screenNumber = screen;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    for (int i = 0; i < screen && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem) {
        m_error = QStringLiteral("The X server has no screen to work on.");
        return;
    }
    m_root = it.data->root;
    m_screenWidth = it.data->width_in_pixels;
    m_screenHeight = it.data->height_in_pixels;
    m_rootDepth = it.data->root_depth;
    for (auto depth = xcb_screen_allowed_depths_iterator(it.data); depth.rem; xcb_depth_next(&depth)) {
        for (auto visual = xcb_depth_visuals_iterator(depth.data); visual.rem; xcb_visualtype_next(&visual)) {
            if (visual.data->visual_id == it.data->root_visual)
                m_rootTrueColor = visual.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR;
        }
    }
}

XcbConnection::~XcbConnection()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

quint32 XcbConnection::atom(const char* name)
{
    const QByteArray key(name);
    if (auto it = m_atoms.constFind(key); it != m_atoms.constEnd())
        return *it;
    if (!isValid())
        return 0;
    XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, static_cast<uint16_t>(key.size()), key.constData()), nullptr));
    const quint32 atom = reply ? reply->atom : 0;
    if (atom)
        m_atoms.insert(key, atom);
    return atom;
}

void XcbConnection::flush()
{
    if (m_connection)
        xcb_flush(m_connection);
}

std::optional<QString> unsupportedDisplay(const XcbConnection& connection)
{
    // Qt paints the application's windows in the root window's format, and colour-mapped ones of 8 bits
    // per pixel it cannot paint at all.
    if (!connection.isValid() || (connection.rootIsTrueColor() && connection.rootDepth() >= 15))
        return std::nullopt;
    return QStringLiteral("Corvalume needs a TrueColor X display of at least 15 bits per pixel; this one has %1 "
                          "bits per pixel%2.")
        .arg(connection.rootDepth())
        .arg(connection.rootIsTrueColor() ? QString() : QStringLiteral(" with a colour map"));
}

std::optional<QString> x11Unavailable()
{
    const QByteArray sessionType = qgetenv("XDG_SESSION_TYPE");
    if (sessionType == "wayland" || (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && qEnvironmentVariableIsEmpty("DISPLAY")))
        return QStringLiteral("Corvalume needs an X11 session; Wayland is not supported.");
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return QStringLiteral("No X11 display is available.");
    return std::nullopt;
}

}  // namespace corvalume
