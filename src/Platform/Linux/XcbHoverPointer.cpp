/*
 * Answers questions about the pointer and the window stack over a separate X connection, opened on
 * first use. stack() lists the root's children in the server's stacking order, with their geometry
 * and input flags. isTopmostAt() finds the topmost window at a point in that list and accepts
 * either that frame or its client, which clientOf() finds through WM_STATE. Points move between
 * Qt's coordinates and the root's through ScreenSpace.
 */
#include "Platform/Linux/XcbHoverPointer.h"

#include "Platform/Linux/XcbConnection.h"
#include "Support/ScreenSpace.h"

#include <xcb/shape.h>
#include <xcb/xcb.h>

namespace corvalume {

XcbHoverPointer::XcbHoverPointer() = default;
XcbHoverPointer::~XcbHoverPointer() = default;

XcbConnection* XcbHoverPointer::connection() const
{
    // Only one attempt is made: after a failed connection every call returns null without trying
    // again.
    if (!m_tried) {
        m_tried = true;
        if (!x11Unavailable()) {
            auto connection = std::make_unique<XcbConnection>();
            if (connection->isValid())
                m_connection = std::move(connection);
        }
    }
    return m_connection.get();
}

std::optional<QPoint> XcbHoverPointer::position() const
{
    XcbConnection* x = connection();
    if (!x)
        return std::nullopt;
    XcbReply<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(x->get(), xcb_query_pointer(x->get(), x->root()), nullptr));
    // When the pointer is on another screen of the display, its coordinates do not belong to this
    // root.
    if (!reply || !reply->same_screen)
        return std::nullopt;
    return ScreenSpace::current().qtFromRoot(QPointF(reply->root_x, reply->root_y)).toPoint();
}

std::vector<StackedWindow> XcbHoverPointer::stack() const
{
    std::vector<StackedWindow> windows;
    XcbConnection* x = connection();
    if (!x)
        return windows;
    xcb_connection_t* c = x->get();
    XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, x->root()), nullptr));
    if (!tree)
        return windows;
    const int count = xcb_query_tree_children_length(tree.get());
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    // Every request first, then every reply: one round trip for the whole stack.
    std::vector<xcb_get_window_attributes_cookie_t> attributes(count);
    std::vector<xcb_get_geometry_cookie_t> geometries(count);
    for (int i = 0; i < count; ++i) {
        attributes[i] = xcb_get_window_attributes(c, children[i]);
        geometries[i] = xcb_get_geometry(c, children[i]);
    }
    std::vector<bool> overrideRedirect(count, false);
    for (int i = 0; i < count; ++i) {
        // A window destroyed since the tree was read gives no reply and is left out.
        XcbReply<xcb_get_window_attributes_reply_t> attribute(xcb_get_window_attributes_reply(c, attributes[i], nullptr));
        XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, geometries[i], nullptr));
        if (!attribute || !geometry)
            continue;
        StackedWindow window;
        window.id = children[i];
        window.client = children[i];
        const int border = geometry->border_width;
        // The frame includes the border on each side: 100 by 50 with a border of 2 gives 104 by
        // 54.
        window.frame = QRect(geometry->x, geometry->y, geometry->width + 2 * border, geometry->height + 2 * border);
        window.viewable = attribute->map_state == XCB_MAP_STATE_VIEWABLE;
        window.takesInput = attribute->_class != XCB_WINDOW_CLASS_INPUT_ONLY;
        // Indexed by windows.size(), not i, so the flags stay in step with windows when a child is
        // skipped.
        overrideRedirect[windows.size()] = attribute->override_redirect;
        windows.push_back(window);
    }
    // Click-through windows have an empty input shape; only override-redirect windows (ours, menus,
    // tooltips) are asked, as managed frames always take input.
    for (std::size_t i = 0; i < windows.size(); ++i) {
        if (!overrideRedirect[i] || !windows[i].viewable || !windows[i].takesInput)
            continue;
        XcbReply<xcb_shape_get_rectangles_reply_t> input(xcb_shape_get_rectangles_reply(
            c, xcb_shape_get_rectangles(c, xcb_window_t(windows[i].id), XCB_SHAPE_SK_INPUT), nullptr));
        // Only a reply with no rectangles clears takesInput; a missing reply leaves it as it was.
        // Each query here is its own round trip.
        if (input && xcb_shape_get_rectangles_rectangles_length(input.get()) == 0)
            windows[i].takesInput = false;
    }
    return windows;
}

quint64 XcbHoverPointer::clientOf(quint64 frame) const
{
    XcbConnection* x = connection();
    xcb_connection_t* c = x->get();
    const xcb_atom_t wmState = x->atom("WM_STATE");
    auto hasState = [&](xcb_window_t window) {
        XcbReply<xcb_get_property_reply_t> reply(
            xcb_get_property_reply(c, xcb_get_property(c, 0, window, wmState, XCB_ATOM_ANY, 0, 0), nullptr));
        return reply && reply->type != XCB_NONE;
    };
    // Without the WM_STATE atom, or when the frame itself has the property, the frame is its own
    // client.
    if (!wmState || hasState(xcb_window_t(frame)))
        return frame;
    // A reparenting window manager puts the client one or two levels below its frame.
    std::vector<xcb_window_t> level{xcb_window_t(frame)};
    // Breadth first: all children are checked before any grandchild, and the first with WM_STATE
    // wins. When none is found within two levels, the frame is returned.
    for (int depth = 0; depth < 2; ++depth) {
        std::vector<xcb_window_t> next;
        for (xcb_window_t parent : level) {
            XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, parent), nullptr));
            if (!tree)
                continue;
            const xcb_window_t* children = xcb_query_tree_children(tree.get());
            for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
                if (hasState(children[i]))
                    return children[i];
                next.push_back(children[i]);
            }
        }
        level = std::move(next);
    }
    return frame;
}

bool XcbHoverPointer::isTopmostAt(quint64 window, QPoint point) const
{
    std::vector<StackedWindow> windows = stack();
    if (windows.empty())
        return false;
    // Only the window found at the point needs its client looked up.
    std::vector<StackedWindow> candidates = windows;
    const QPoint root = ScreenSpace::current().rootFromQt(QPointF(point)).toPoint();
    const std::optional<quint64> top = topmostClientAt(candidates, root);
    if (!top)
        return false;
    // The caller may pass either the frame found at the point or its client, so both are compared.
    return *top == window || clientOf(*top) == window;
}

}  // namespace corvalume
