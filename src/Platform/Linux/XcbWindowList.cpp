#include "Platform/Linux/XcbWindowList.h"

#include "Platform/Linux/GtkFrameExtents.h"
#include "Platform/Linux/XcbWindowProcesses.h"
#include "Platform/Linux/XcbWindowProperties.h"
#include "Support/Logging.h"
#include "Support/ScreenSpace.h"
#include "Support/UnicodeText.h"

#include <xcb/xcb.h>

#include <algorithm>

namespace corvalume {

namespace {

constexpr quint32 allWorkspaces = 0xFFFFFFFF;
constexpr double opaque = 0xFFFFFFFF;
// A window manager's border or title bar is never wider than this many pixels: larger values are not
// taken for decorations.
constexpr quint32 maximumDecoration = 1024;
// Top-level windows sit at most this many parents below the root (client, frame, and a few more for
// window managers that nest their frames).
constexpr int maximumParentsAboveAClient = 32;

bool contains(const std::vector<quint32>& values, quint32 value)
{
    return value && std::find(values.begin(), values.end(), value) != values.end();
}

// The window among `window` and its ancestors that is a child of the root: the frame a reparenting window
// manager put the window in, or the window itself. None when the window has gone.
quint32 topLevelOf(xcb_connection_t* c, quint32 root, quint32 window)
{
    quint32 topLevel = window;
    for (int level = 0; level < maximumParentsAboveAClient; ++level) {
        const auto tree = xcbAnswer(c, xcb_query_tree_reply, xcb_query_tree(c, topLevel));
        if (!tree)
            return XCB_WINDOW_NONE;
        if (tree->parent == root || tree->parent == XCB_WINDOW_NONE)
            return topLevel;
        topLevel = tree->parent;
    }
    return XCB_WINDOW_NONE;
}

}  // namespace

XcbWindowList::XcbWindowList(const QByteArray& display)
    : m_x(display)
{
    if (!m_x.isValid())
        qCWarning(lcX11) << "no window list:" << m_x.error();
}

std::vector<WindowListEntry> XcbWindowList::windows(qint32 pid)
{
    if (!m_x.isValid() || pid <= 0)
        return {};
    const quint32 root = m_x.root();
    XcbPropertyRequest stackingRequest(m_x, root, m_x.atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW, 65536);
    std::vector<quint32> stacking = stackingRequest.values();  // bottom to top
    if (stacking.empty())  // a window manager without a stacking list: its plain client list, in its order
        stacking = XcbPropertyRequest(m_x, root, m_x.atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 65536).values();

    // First only the owners, then the details of the target's windows, each batch in one round trip.
    const std::vector<qint32> owners = windowProcesses(m_x, stacking);
    std::vector<quint32> owned;
    for (size_t i = 0; i < stacking.size(); ++i) {
        if (owners[i] == pid)
            owned.push_back(stacking[i]);
    }
    std::vector<WindowListEntry> result = describe(owned, pid);
    std::reverse(result.begin(), result.end());  // front to back
    return result;
}

std::optional<WindowListEntry> XcbWindowList::window(quint32 id)
{
    if (!m_x.isValid() || !id)
        return std::nullopt;
    std::vector<WindowListEntry> described = describe({id}, windowProcess(m_x, id));
    return described.empty() ? std::nullopt : std::optional(std::move(described.front()));
}

std::vector<WindowListEntry> XcbWindowList::describe(const std::vector<quint32>& owned, qint32 pid)
{
    xcb_connection_t* c = m_x.get();
    const quint32 root = m_x.root();
    XcbPropertyRequest workspaceRequest(m_x, root, m_x.atom("_NET_CURRENT_DESKTOP"), XCB_ATOM_CARDINAL, 1);
    XcbPropertyRequest activeRequest(m_x, root, m_x.atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 1);
    const std::vector<quint32> workspace = workspaceRequest.values();
    const quint32 currentWorkspace = workspace.empty() ? allWorkspaces : workspace.front();
    const std::vector<quint32> activeWindow = activeRequest.values();

    struct Details {
        quint32 window;
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_geometry_cookie_t geometry;
        xcb_translate_coordinates_cookie_t position;
        XcbPropertyRequest name, legacyName, type, state, workspace, opacity, shadow, decorations;
    };
    std::vector<Details> details;
    details.reserve(owned.size());
    for (quint32 w : owned) {
        details.push_back(Details{
            w,
            xcb_get_window_attributes(c, w),
            xcb_get_geometry(c, w),
            xcb_translate_coordinates(c, w, root, 0, 0),
            XcbPropertyRequest(m_x, w, m_x.atom("_NET_WM_NAME"), m_x.atom("UTF8_STRING")),
            XcbPropertyRequest(m_x, w, XCB_ATOM_WM_NAME),
            XcbPropertyRequest(m_x, w, m_x.atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 64),
            XcbPropertyRequest(m_x, w, m_x.atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 64),
            XcbPropertyRequest(m_x, w, m_x.atom("_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 1),
            XcbPropertyRequest(m_x, w, m_x.atom("_NET_WM_WINDOW_OPACITY"), XCB_ATOM_CARDINAL, 1),
            XcbPropertyRequest(m_x, w, m_x.atom("_GTK_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 4),
            XcbPropertyRequest(m_x, w, m_x.atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 4),
        });
    }

    const quint32 typeNormal = m_x.atom("_NET_WM_WINDOW_TYPE_NORMAL");
    const quint32 typeDialog = m_x.atom("_NET_WM_WINDOW_TYPE_DIALOG");
    const quint32 typeDock = m_x.atom("_NET_WM_WINDOW_TYPE_DOCK");
    const quint32 typeDesktop = m_x.atom("_NET_WM_WINDOW_TYPE_DESKTOP");
    const quint32 stateHidden = m_x.atom("_NET_WM_STATE_HIDDEN");
    const quint32 stateAbove = m_x.atom("_NET_WM_STATE_ABOVE");

    // Frames leave in points measured from the primary screen's corner, as Qt places windows.
    const ScreenSpace space = ScreenSpace::latest();
    std::vector<WindowListEntry> result;
    for (Details& d : details) {
        xcb_generic_error_t* error = nullptr;
        XcbReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, d.attributes, &error));
        std::free(std::exchange(error, nullptr));
        XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, d.geometry, &error));
        std::free(std::exchange(error, nullptr));
        XcbReply<xcb_translate_coordinates_reply_t> position(xcb_translate_coordinates_reply(c, d.position, &error));
        std::free(std::exchange(error, nullptr));
        const QString name = d.name.text();
        const QString legacyName = d.legacyName.text();
        const std::vector<quint32> types = d.type.values();
        const std::vector<quint32> states = d.state.values();
        const std::vector<quint32> windowWorkspace = d.workspace.values();
        const std::vector<quint32> opacity = d.opacity.values();
        const std::vector<quint32> shadow = d.shadow.values();
        const std::vector<quint32> decorations = d.decorations.values();

        // A window destroyed meanwhile has no attributes; minimised and withdrawn ones are not viewable.
        if (!attributes || !geometry || !position || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        if (contains(states, stateHidden) || contains(types, typeDock) || contains(types, typeDesktop))
            continue;
        if (currentWorkspace != allWorkspaces && !windowWorkspace.empty()
            && windowWorkspace.front() != allWorkspaces && windowWorkspace.front() != currentWorkspace)
            continue;

        const QRectF windowBounds(position->dst_x, position->dst_y, geometry->width, geometry->height);
        QRectF bounds = windowBounds;
        if (const auto shadowMargins = usableFrameExtents(shadow, geometry->width, geometry->height))
            bounds = bounds.marginsRemoved(QMarginsF(*shadowMargins));
        // The border and title bar around the window (left, right, top, bottom); some toolkits report
        // their windows to the accessibility interface with them. A window manager that does not say
        // (i3) still draws them: they are the frame it put the window in.
        QRectF decoratedBounds = bounds;
        const bool plausible = std::all_of(decorations.begin(), decorations.end(),
                                           [](quint32 v) { return v <= maximumDecoration; });
        if (decorations.size() == 4 && plausible)
            decoratedBounds
                = bounds.marginsAdded(QMarginsF(decorations[0], decorations[2], decorations[1], decorations[3]));
        else if (const QRectF frame = frameAround(d.window, windowBounds); !frame.isEmpty())
            decoratedBounds = frame;
        // Standard windows are normal windows and dialogs (the default without a type) not kept above.
        const bool standardType = types.empty() || types.front() == typeNormal || types.front() == typeDialog;
        const int layer = standardType && !contains(states, stateAbove) ? 0 : 1;

        result.push_back(WindowListEntry{
            .id = d.window,
            .pid = pid,
            .title = text::withoutControlCharacters(name.isEmpty() ? legacyName : name),
            .bounds = space.windowListFromRoot(bounds),
            .decoratedBounds = space.windowListFromRoot(decoratedBounds),
            .windowBounds = space.windowListFromRoot(windowBounds),
            .active = activeWindow.size() == 1 && activeWindow.front() == d.window,
            .layer = layer,
            .alpha = opacity.empty() ? std::nullopt : std::optional<double>(opacity.front() / opaque),
        });
    }
    return result;
}

QRectF XcbWindowList::frameAround(quint32 window, const QRectF& windowBounds)
{
    xcb_connection_t* c = m_x.get();
    const quint32 frame = topLevelOf(c, m_x.root(), window);
    if (frame == XCB_WINDOW_NONE || frame == window)
        return {};
    const auto geometry = xcbAnswer(c, xcb_get_geometry_reply, xcb_get_geometry(c, frame));
    if (!geometry)
        return {};
    const QRectF area(geometry->x, geometry->y, geometry->width, geometry->height);
    // A frame holds its window, with no more around it than a border and title bar take.
    const QMarginsF around(windowBounds.left() - area.left(), windowBounds.top() - area.top(),
                           area.right() - windowBounds.right(), area.bottom() - windowBounds.bottom());
    const auto fits = [](double margin) { return margin >= 0 && margin <= maximumDecoration; };
    if (!fits(around.left()) || !fits(around.top()) || !fits(around.right()) || !fits(around.bottom()))
        return {};
    return area;
}

}  // namespace corvalume
