/*
 * Records what the X server reports of one process's top-level windows with given titles, and
 * pictures of a root area taken while such a window moves, using two threads with an X connection
 * each. The event thread subscribes to the root, takes in the windows already there, then turns
 * create, configure, map, unmap, destroy and bounding-shape events into a per-window Seen record
 * and, for followed windows, a timed Change. The picture thread watches the shared Grab:
 * grabWhenMoved() arms it, the event thread sets it running on a followed window's geometry
 * change, and stopGrabbing() clears it. Changes, pictures and the grab share one mutex, and the
 * destructor stops and joins both threads.
 */
#include "WindowFollower.h"

#include "Platform/Linux/XcbConnection.h"
#include "Platform/Linux/XcbWindowProperties.h"

#include <xcb/shape.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <optional>

#include <poll.h>
#include <sys/shm.h>

namespace corvalume::screens {

namespace {

// The picture loop sets its next turn this far past each picture it starts, so pictures come at
// most once every 30 ms.
constexpr double grabInterval = 0.03;  // seconds

// A picture of `area` of the root through the X socket.
QImage grabRoot(XcbConnection& x, const QRect& area)
{
    // Clipped to the root, as GetImage answers only for a rectangle inside the drawable; an area
    // wholly off the screen clips to empty and gives a null picture.
    const QRect bounded = area & QRect(0, 0, x.screenWidth(), x.screenHeight());
    if (!x.isValid() || bounded.isEmpty())
        return {};
    xcb_connection_t* c = x.get();
    XcbReply<xcb_get_image_reply_t> reply(xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, x.root(), qint16(bounded.x()), qint16(bounded.y()),
                      quint16(bounded.width()), quint16(bounded.height()), ~0u),
        nullptr));
    // The test desktops are 24 bits deep in 32-bit pixels, as QImage's RGB32.
    if (!reply || reply->depth != 24)
        return {};
    // The reply's byte count over the rows gives the bytes per row, which may exceed width times
    // 4; fewer than 4 bytes per pixel cannot be read as RGB32, so the picture is refused.
    const int stride = xcb_get_image_data_length(reply.get()) / bounded.height();
    if (stride < bounded.width() * 4)
        return {};
    // A QImage built on a raw pointer does not own the pixels, so copy() gives the picture its own
    // before the reply's data goes.
    return QImage(xcb_get_image_data(reply.get()), bounded.width(), bounded.height(), stride, QImage::Format_RGB32)
        .copy();
}

// Pictures of the root through a segment of shared memory the server writes into: a large area of a screen
// at ratio 2 is read in a few milliseconds, where the socket takes many frames' time. Invalid where the
// server does not share this machine's memory.
class SharedPictures {
public:
    // Allocates width × height × 4 bytes (a 800 × 600 area takes 1,920,000), maps them read-only
    // here and attaches them to the server under a new id; if any step fails, isValid() stays
    // false.
    SharedPictures(XcbConnection& x, const QRect& area)
        : m_x(x), m_area(area & QRect(0, 0, x.screenWidth(), x.screenHeight()))
    {
        const size_t size = size_t(m_area.width()) * size_t(m_area.height()) * 4;
        // On an empty area or a failed shmget, m_id stays negative, nothing is mapped or attached,
        // and the removal below is skipped.
        if (m_area.isEmpty() || (m_id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600)) < 0)
            return;
        void* attached = shmat(m_id, nullptr, SHM_RDONLY);
        if (attached != reinterpret_cast<void*>(-1)) {
            m_memory = static_cast<const uchar*>(attached);
            m_name = xcb_generate_id(x.get());
            // The attach is checked and waited on, so a server that cannot reach this segment
            // reports it here and the object stays invalid, rather than failing at its first grab.
            xcb_generic_error_t* error = xcb_request_check(x.get(), xcb_shm_attach_checked(x.get(), m_name, m_id, 0));
            if (error) {
                std::free(error);
                m_name = 0;
            }
        }
        // Marking it now also frees the segment if this process ends without running the
        // destructor.
        shmctl(m_id, IPC_RMID, nullptr);  // gone once both sides let go
    }
    ~SharedPictures()
    {
        // Each side is released only if it was set up: a zero m_name means the server never
        // attached, a null m_memory that shmat failed.
        if (m_name)
            xcb_shm_detach(m_x.get(), m_name);
        if (m_memory)
            shmdt(m_memory);
    }
    SharedPictures(const SharedPictures&) = delete;
    SharedPictures& operator=(const SharedPictures&) = delete;

    // Valid only once the server has attached the segment; a mapped m_memory alone is not enough
    // for grab().
    bool isValid() const { return m_name != 0; }
    const QRect& area() const { return m_area; }

    // The server writes the area's pixels into the segment and answers only with their format;
    // callers check isValid() first, since grab() uses m_name.
    QImage grab()
    {
        xcb_connection_t* c = m_x.get();
        XcbReply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
            c,
            xcb_shm_get_image(c, m_x.root(), qint16(m_area.x()), qint16(m_area.y()), quint16(m_area.width()),
                              quint16(m_area.height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, m_name, 0),
            nullptr));
        if (!reply || reply->depth != 24)
            return {};
        // Copied out because the next grab overwrites the same segment in place.
        return QImage(m_memory, m_area.width(), m_area.height(), m_area.width() * 4, QImage::Format_RGB32).copy();
    }

private:
    XcbConnection& m_x;
    QRect m_area;
    // The segment's id; negative until shmget succeeds.
    int m_id = -1;
    // The segment as mapped read-only into this process; null when shmat failed.
    const uchar* m_memory = nullptr;
    // The server's id for the attached segment; zero when it is not attached, which is what
    // isValid() tests.
    quint32 m_name = 0;
};

// What the thread knows of one top-level window.
struct Seen {
    // Whether the window has the process's _NET_WM_PID and one of the titles, as last checked;
    // only followed windows produce changes.
    bool followed = false;
    // True only while the server reports the window viewable, as of its last map or unmap.
    bool mapped = false;
    QRect geometry;
    std::optional<QRect> shape;  // the bounding shape's extents in the window, when it has one
};

}  // namespace

// The threads start in the body, after m_pid and m_titles are set; both stay const while the
// threads read them.
WindowFollower::WindowFollower(qint64 pid, QStringList titles) : m_pid(pid), m_titles(std::move(titles))
{
    m_thread = std::thread([this] { run(); });
    m_pictureThread = std::thread([this] { takePictures(); });
}

// Both loops test m_stop on each turn (the event loop at least every 5 ms, the idle picture loop
// every millisecond), so the joins return soon after.
WindowFollower::~WindowFollower()
{
    m_stop = true;
    m_thread.join();
    m_pictureThread.join();
}

// Seconds on the steady clock as a double, so Change and Picture times compare with each other and
// with a caller's own now() readings.
double WindowFollower::now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A copy made under the lock, so the caller can read it while the event thread keeps appending.
std::vector<WindowFollower::Change> WindowFollower::changes() const
{
    const std::lock_guard lock(m_mutex);
    return m_changes;
}

// Replays the changes in order, keeping each window's last state: map A, map B, unmap A leaves B
// mapped, so true; a mapped window that is destroyed ends with an unmapped change.
bool WindowFollower::anyMapped() const
{
    const std::lock_guard lock(m_mutex);
    std::map<quint32, bool> mapped;
    for (const Change& change : m_changes)
        mapped[change.window] = change.mapped;
    return std::ranges::any_of(mapped, [](const auto& entry) { return entry.second; });
}

// Opens a connection per call, so it can run on any thread without sharing the follower's
// connections.
QImage WindowFollower::grab(const QRect& area)
{
    XcbConnection x;
    return grabRoot(x, area);
}

// Arms the grab with running off, so the picture thread sets up its segment now and the event
// thread starts pictures at the next followed geometry change; earlier pictures are kept.
void WindowFollower::grabWhenMoved(const QRect& area)
{
    const std::lock_guard lock(m_mutex);
    m_grab = {area, true, false};
}

// Clearing armed keeps a later move from restarting pictures; clearing running makes the picture
// thread drop one still being taken.
void WindowFollower::stopGrabbing()
{
    const std::lock_guard lock(m_mutex);
    m_grab = {};
}

std::vector<WindowFollower::Picture> WindowFollower::pictures() const
{
    const std::lock_guard lock(m_mutex);
    return m_pictures;
}

// Without a connection of its own it returns at once, and isFollowing() stays false.
void WindowFollower::run()
{
    XcbConnection x;
    if (!x.isValid())
        return;
    xcb_connection_t* c = x.get();
    // Every top-level window's maps, unmaps and configurations come to this connection as events.
    const quint32 mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // SubstructureNotify on the root reports events of the root's children only, the top-level
    // windows and frames, not windows deeper down.
    xcb_change_window_attributes(c, x.root(), XCB_CW_EVENT_MASK, &mask);

    std::map<quint32, Seen> windows;
    const xcb_query_extension_reply_t* shapeExtension = xcb_get_extension_data(c, &xcb_shape_id);
    // Without the shape extension, shapes are never asked for and every window counts as unshaped,
    // its shown area being its geometry.
    const bool shapes = shapeExtension && shapeExtension->present;
    // Whether `window` is one to follow; those are followed in their shape too.
    const auto follows = [&](quint32 window, Seen& seen) {
        // The pid and WM_NAME are read again on each call, so a window is taken up or dropped at
        // its next map; a title must equal one of the titles exactly.
        const std::vector<quint32> pid
            = XcbPropertyRequest(x, window, x.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL).values();
        const bool followed = !pid.empty() && pid.front() == m_pid
            && m_titles.contains(XcbPropertyRequest(x, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING).text());
        // Shape events are selected, and the current extents read, only when a window first
        // becomes followed; ShapeNotify keeps seen.shape up to date after that.
        if (followed && !seen.followed && shapes) {
            xcb_shape_select_input(c, window, 1);
            XcbReply<xcb_shape_query_extents_reply_t> extents(
                xcb_shape_query_extents_reply(c, xcb_shape_query_extents(c, window), nullptr));
            if (extents && extents->bounding_shaped)
                seen.shape = QRect(extents->bounding_shape_extents_x, extents->bounding_shape_extents_y,
                                   extents->bounding_shape_extents_width, extents->bounding_shape_extents_height);
        }
        seen.followed = followed;
    };
    const auto record = [&](quint32 window, const Seen& seen) {
        if (!seen.followed)
            return;
        // Shape extents are in the window's coordinates, so they are moved by its position:
        // extents (-10, -10, 120 × 120) on a window at (100, 50) show at (90, 40).
        const QRect shown = seen.shape ? seen.shape->translated(seen.geometry.topLeft()) : seen.geometry;
        const std::lock_guard lock(m_mutex);
        m_changes.push_back({now(), window, seen.mapped, seen.geometry, shown});
    };

    // The windows there already (after the subscription, so none slips between the two).
    XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, x.root()), nullptr));
    // If the tree query fails, the thread still runs, seeing only windows that change later.
    if (tree) {
        const xcb_window_t* ids = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            XcbReply<xcb_get_window_attributes_reply_t> attributes(
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, ids[i]), nullptr));
            XcbReply<xcb_get_geometry_reply_t> geometry(
                xcb_get_geometry_reply(c, xcb_get_geometry(c, ids[i]), nullptr));
            if (!attributes || !geometry)
                continue;
            Seen& seen = windows[ids[i]];
            // Only VIEWABLE counts as mapped; UNMAPPED and UNVIEWABLE both count as not.
            seen.mapped = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            seen.geometry = QRect(geometry->x, geometry->y, geometry->width, geometry->height);
            follows(ids[i], seen);
            record(ids[i], seen);
        }
    }
    // From here isFollowing() is true: every window the tree listed has been recorded.
    m_ready = true;

    const auto handle = [&](const xcb_generic_event_t& event) {
        // The top bit marks an event sent by another client; masking it handles those like the
        // server's own.
        switch (event.response_type & 0x7f) {
        case XCB_CREATE_NOTIFY: {
            const auto& created = reinterpret_cast<const xcb_create_notify_event_t&>(event);
            // A new window starts neither followed nor mapped, with no shape, so a reused id keeps
            // nothing of the window that had it before.
            windows[created.window] = {false, false, QRect(created.x, created.y, created.width, created.height)};
            break;
        }
        case XCB_CONFIGURE_NOTIFY: {
            const auto& configured = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
            Seen& seen = windows[configured.window];
            const QRect geometry(configured.x, configured.y, configured.width, configured.height);
            // Only a real change of position or size starts the pictures; a configure that keeps
            // the geometry still records a change but starts nothing.
            const bool changed = geometry != seen.geometry;
            seen.geometry = geometry;
            record(configured.window, seen);
            if (seen.followed && changed) {
                const std::lock_guard lock(m_mutex);
                // running copies armed, so a move before grabWhenMoved() or after stopGrabbing()
                // leaves it false.
                m_grab.running = m_grab.armed;
            }
            break;
        }
        case XCB_MAP_NOTIFY: {
            const auto& mapped = reinterpret_cast<const xcb_map_notify_event_t&>(event);
            Seen& seen = windows[mapped.window];
            seen.mapped = true;
            follows(mapped.window, seen);  // its properties are set by the time it maps
            record(mapped.window, seen);
            break;
        }
        case XCB_UNMAP_NOTIFY: {
            const auto& unmapped = reinterpret_cast<const xcb_unmap_notify_event_t&>(event);
            Seen& seen = windows[unmapped.window];
            seen.mapped = false;
            record(unmapped.window, seen);
            break;
        }
        case XCB_DESTROY_NOTIFY: {
            const auto& destroyed = reinterpret_cast<const xcb_destroy_notify_event_t&>(event);
            // Only known windows are recorded; one still mapped gets a final unmapped change, so
            // anyMapped() stops counting it.
            if (auto it = windows.find(destroyed.window); it != windows.end()) {
                if (it->second.mapped) {
                    it->second.mapped = false;
                    record(destroyed.window, it->second);
                }
                windows.erase(it);
            }
            break;
        }
        default:
            // The shape extension's event codes are assigned per connection, so ShapeNotify is its
            // first event code plus XCB_SHAPE_NOTIFY.
            if (shapes && (event.response_type & 0x7f) == shapeExtension->first_event + XCB_SHAPE_NOTIFY) {
                const auto& shaped = reinterpret_cast<const xcb_shape_notify_event_t&>(event);
                // Only the bounding shape feeds the shown area; other kinds are ignored.
                if (shaped.shape_kind != XCB_SHAPE_SK_BOUNDING)
                    break;
                Seen& seen = windows[shaped.affected_window];
                // When the window becomes unshaped the shape is cleared, and shown falls back to
                // its geometry.
                seen.shape = std::nullopt;
                if (shaped.shaped)
                    seen.shape = QRect(shaped.extents_x, shaped.extents_y, shaped.extents_width, shaped.extents_height);
                record(shaped.affected_window, seen);
            }
            break;
        }
    };

    // Events are drained without blocking, then poll waits at most 5 ms on the socket, so m_stop
    // is seen within about 5 ms even when no event comes.
    const int fd = xcb_get_file_descriptor(c);
    while (!m_stop && !xcb_connection_has_error(c)) {
        // Errors come through here too, with response type 0, and fall to the default case
        // unhandled.
        while (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(c)})
            handle(*event);
        pollfd waiting{fd, POLLIN, 0};
        ::poll(&waiting, 1, 5);
    }
}

// Runs on a connection of its own, so a slow picture never delays the reading of events.
void WindowFollower::takePictures()
{
    XcbConnection x;
    if (!x.isValid())
        return;
    std::unique_ptr<SharedPictures> shared;
    double next = 0;
    while (!m_stop) {
        // The grab is copied under the lock, so the mutex is not held while a picture is taken.
        Grab grab;
        {
            const std::lock_guard lock(m_mutex);
            grab = m_grab;
        }
        // Clipped as SharedPictures clips its area, so an unchanged request compares equal to
        // shared->area().
        const QRect area = grab.area & QRect(0, 0, x.screenWidth(), x.screenHeight());
        // A segment is made only when armed and the area differs; replacing it releases the old
        // one, and an unarmed grab keeps the last.
        if (grab.armed && (!shared || shared->area() != area)) {
            // Set up while the window rests, so that the first picture of its motion comes at once.
            shared = std::make_unique<SharedPictures>(x, area);
            if (shared->isValid())
                (void)shared->grab();
        }
        const double time = now();
        // While not running, or before next, it sleeps a millisecond; a picture at 1.000 s sets
        // next to 1.030 s, so a turn at 1.020 s only sleeps.
        if (!grab.running || time < next) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        // Counted from this turn's start, so a slow grab shortens the wait before the next one
        // instead of adding to it.
        next = time + grabInterval;
        // Where the segment could not be attached, the picture goes through the socket instead.
        QImage image = shared && shared->isValid() ? shared->grab() : grabRoot(x, area);
        const std::lock_guard lock(m_mutex);
        // m_grab is checked again, not the copy, so a picture finished after stopGrabbing() is
        // dropped; its time is when the grab began.
        if (!image.isNull() && m_grab.running)
            m_pictures.push_back({time, std::move(image)});
    }
}

}  // namespace corvalume::screens
