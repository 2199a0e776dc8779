#include "Platform/Linux/XcbWindowGrabber.h"

#include "Platform/Linux/GtkFrameExtents.h"
#include "Platform/Linux/XcbWindowProcesses.h"
#include "Platform/Linux/XcbWindowProperties.h"
#include "Support/LargePages.h"
#include "Support/Logging.h"
#include "Support/ScreenSpace.h"

#include <QRect>

#include <xcb/composite.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstring>

namespace corvalume {

using namespace Qt::StringLiterals;

namespace {

// Top-level windows sit at most this many parents below the root (client, frame, and a few more for
// window managers that nest their frames).
constexpr int maximumNesting = 32;

QString vanishedWindow()
{
    return u"The originally selected window is no longer available for capture."_s;
}
QString offScreenWindow()
{
    return u"The window is not on the visible screen."_s;
}
QString unreadablePixels()
{
    return WindowGrabber::unreadablePixelsReason();
}

}  // namespace

// The part of a window that is captured: the window without the transparent margins of a GTK shadow.
struct XcbWindowGrabber::Area {
    QRect frame;    // in root coordinates
    QPoint offset;  // of the frame's top-left inside the window
};

XcbWindowGrabber::XcbWindowGrabber(Composite composite, const QByteArray& display, SharedMemory sharedMemory,
                                   Scheduler* scheduler)
    : m_x(display)
    , m_scheduler(scheduler)
{
    if (!m_x.isValid()) {
        qCWarning(lcX11) << "no window screenshots:" << m_x.error();
        return;
    }
    xcb_connection_t* c = m_x.get();
    // Atoms are interned now, so that grab() only reads the connection's table from its thread.
    m_x.atom("_NET_WM_PID");
    m_x.atom("_GTK_FRAME_EXTENTS");
    m_x.atom("_NET_WM_STATE");
    m_x.atom("_NET_WM_STATE_HIDDEN");

    const xcb_setup_t* setup = xcb_get_setup(c);
    m_lsbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    QHash<int, const xcb_format_t*> pixmapFormats;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
        pixmapFormats.insert(it.data->depth, it.data);
    auto screen = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < m_x.screenNumber() && screen.rem; ++i)
        xcb_screen_next(&screen);
    if (screen.rem) {
        m_rootVisual = screen.data->root_visual;
        for (auto depth = xcb_screen_allowed_depths_iterator(screen.data); depth.rem; xcb_depth_next(&depth)) {
            const xcb_format_t* pixmap = pixmapFormats.value(depth.data->depth);
            if (!pixmap)
                continue;
            for (auto visual = xcb_depth_visuals_iterator(depth.data); visual.rem; xcb_visualtype_next(&visual)) {
                PixelFormat format{depth.data->depth, pixmap->bits_per_pixel, pixmap->scanline_pad,
                                   visual.data->red_mask, visual.data->green_mask, visual.data->blue_mask};
                // Only TrueColor pixels are colours of their own; the others index a colour map.
                if (visual.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR) {
                    format.isPlain32 = format.bitsPerPixel == 32 && (format.depth == 24 || format.depth == 32)
                        && format.redMask == 0xFF0000 && format.greenMask == 0xFF00 && format.blueMask == 0xFF
                        && m_lsbFirst == (QSysInfo::ByteOrder == QSysInfo::LittleEndian);
                    if (!format.isPlain32) {
                        if (std::optional<PixelConverter> converter = PixelConverter::make(
                                PixelLayout{format.bitsPerPixel, format.redMask, format.greenMask, format.blueMask,
                                            m_lsbFirst}))
                            format.converter = std::make_shared<const PixelConverter>(std::move(*converter));
                    }
                }
                m_visuals.insert(visual.data->visual_id, std::move(format));
            }
        }
    }

    m_segmentLimit = size_t(m_x.screenWidth()) * size_t(m_x.screenHeight()) * 4;
    if (sharedMemory == SharedMemory::whenAvailable) {
        const xcb_query_extension_reply_t* shm = xcb_get_extension_data(c, &xcb_shm_id);
        if (shm && shm->present)
            m_sharedMemory = xcbAnswer(c, xcb_shm_query_version_reply, xcb_shm_query_version(c)) != nullptr;
    }

    if (composite == Composite::never)
        return;
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_composite_id);
    if (!extension || !extension->present)
        return;
    auto version = xcbAnswer(c, xcb_composite_query_version_reply, xcb_composite_query_version(c, 0, 4));
    if (!version || (version->major_version == 0 && version->minor_version < 2))
        return;  // naming a window's pixmap needs Composite 0.2
    // Lasts as long as this connection. Where a compositing manager already redirects the windows this
    // adds nothing; naming their pixmaps works either way.
    if (xcb_generic_error_t* error = xcb_request_check(
            c, xcb_composite_redirect_subwindows_checked(c, m_x.root(), XCB_COMPOSITE_REDIRECT_AUTOMATIC))) {
        qCWarning(lcX11) << "could not redirect top-level windows, error" << error->error_code;
        std::free(error);
    }
    m_composite = true;
}

Result<WindowScreenshot> XcbWindowGrabber::grab(quint32 windowId, qint32 pid)
{
    if (!m_x.isValid())
        return unexpected(m_x.error());
    xcb_connection_t* c = m_x.get();
    const auto attributesCookie = xcb_get_window_attributes(c, windowId);
    const auto geometryCookie = xcb_get_geometry(c, windowId);
    const auto positionCookie = xcb_translate_coordinates(c, windowId, m_x.root(), 0, 0);
    XcbPropertyRequest shadow(m_x, windowId, m_x.atom("_GTK_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 4);
    XcbPropertyRequest state(m_x, windowId, m_x.atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 64);
    const auto attributes = xcbAnswer(c, xcb_get_window_attributes_reply, attributesCookie);
    const auto geometry = xcbAnswer(c, xcb_get_geometry_reply, geometryCookie);
    const auto position = xcbAnswer(c, xcb_translate_coordinates_reply, positionCookie);
    const qint32 owner = windowProcess(m_x, windowId);
    const std::vector<quint32> margins = shadow.values();
    const std::vector<quint32> states = state.values();
    const quint32 hidden = m_x.atom("_NET_WM_STATE_HIDDEN");

    // Destroyed, minimised (or on its way there), withdrawn, or a reused id of another process.
    if (!attributes || !geometry || !position || attributes->map_state != XCB_MAP_STATE_VIEWABLE
        || std::find(states.begin(), states.end(), hidden) != states.end() || owner != pid)
        return unexpected(vanishedWindow());

    Area area{QRect(position->dst_x, position->dst_y, geometry->width, geometry->height), QPoint(0, 0)};
    if (const auto shadowMargins = usableFrameExtents(margins, geometry->width, geometry->height)) {
        area.offset = QPoint(shadowMargins->left(), shadowMargins->top());
        area.frame = area.frame.marginsRemoved(*shadowMargins);
    }

    // The picture keeps every pixel; the frame is in points, where the window is for the rest of the app.
    const QRectF frame = ScreenSpace::latest().windowListFromRoot(QRectF(area.frame));
    if (m_composite) {
        if (std::optional<QImage> image = grabFromWindowPixmap(windowId, area))
            return WindowScreenshot{std::move(*image), frame};
    }
    Result<QImage> image = grabFromScreen(area);
    if (!image)
        return unexpected(image.error());
    return WindowScreenshot{std::move(*image), frame};
}

std::optional<QImage> XcbWindowGrabber::grabFromWindowPixmap(quint32 window, const Area& area)
{
    xcb_connection_t* c = m_x.get();
    // The redirected window is the top-level that holds the client: the window manager's frame.
    quint32 topLevel = window;
    for (int level = 0;; ++level) {
        const auto tree = xcbAnswer(c, xcb_query_tree_reply, xcb_query_tree(c, topLevel));
        if (!tree || level == maximumNesting)
            return std::nullopt;
        if (tree->parent == m_x.root() || tree->parent == XCB_WINDOW_NONE)
            break;
        topLevel = tree->parent;
    }
    const auto topAttributesCookie = xcb_get_window_attributes(c, topLevel);
    const auto topGeometryCookie = xcb_get_geometry(c, topLevel);
    const auto offsetCookie = xcb_translate_coordinates(c, window, topLevel, 0, 0);
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    const auto nameCookie = xcb_composite_name_window_pixmap_checked(c, topLevel, pixmap);
    const auto topAttributes = xcbAnswer(c, xcb_get_window_attributes_reply, topAttributesCookie);
    const auto topGeometry = xcbAnswer(c, xcb_get_geometry_reply, topGeometryCookie);
    const auto offset = xcbAnswer(c, xcb_translate_coordinates_reply, offsetCookie);
    if (xcb_generic_error_t* error = xcb_request_check(c, nameCookie)) {
        // Not redirected: nobody keeps its contents off-screen.
        std::free(error);
        return std::nullopt;
    }
    std::optional<QImage> image;
    if (topAttributes && topGeometry && offset) {
        // The pixmap includes the top-level's border.
        const int border = topGeometry->border_width;
        Result<QImage> pixels
            = readPixels(pixmap, topAttributes->visual, border + offset->dst_x + area.offset.x(),
                         border + offset->dst_y + area.offset.y(), area.frame.width(), area.frame.height());
        if (pixels)
            image = std::move(*pixels);
    }
    xcb_free_pixmap(c, pixmap);
    return image;
}

Result<QImage> XcbWindowGrabber::grabFromScreen(const Area& area)
{
    const QRect visible = area.frame & QRect(0, 0, m_x.screenWidth(), m_x.screenHeight());
    if (visible.isEmpty())
        return unexpected(offScreenWindow());
    return readPixels(m_x.root(), m_rootVisual, visible.x(), visible.y(), visible.width(), visible.height());
}

namespace {

void unmapPixels(void* info)
{
    auto* pages = static_cast<LargePages*>(info);
    LargePages::unmap(*pages);
    delete pages;
}

// A new image of `width` × `height` 32-bit pixels. A screenshot-sized buffer is a fresh mapping each
// time (the application keeps large allocations out of the heap), so it goes into huge pages: faulted
// in page by page it costs more than the read and the conversion together. An image so held keeps at
// most 2 MiB it does not use, for as long as it lives. It owns its mapping: copies share it, writes to
// a shared copy detach, the last one unmaps it.
QImage newScreenshotImage(int width, int height, QImage::Format format)
{
    const size_t bytes = size_t(width) * 4 * size_t(height);
    if (bytes < LargePages::hugePageSize)
        return QImage(width, height, format);
    const LargePages pages = LargePages::map(bytes);
    if (!pages.data)
        return QImage(width, height, format);
    auto* owned = new LargePages(pages);
    QImage image(pages.data, width, height, qsizetype(width) * 4, format, unmapPixels, owned);
    if (image.isNull())
        unmapPixels(owned);
    return image;
}

// The server's rows of pixels as the image the PNG encoder reads, in one pass. The common 32-bit layout is
// copied: opaque where the window has no alpha, straight (not premultiplied) alpha where it has. Any other
// TrueColor layout (16 or 30 bits, another byte order) is converted colour by colour, opaque.
template <class Format>
QImage imageFromRows(const uchar* data, qsizetype stride, const Format& format, int width, int height)
{
    const bool alpha = format.isPlain32 && format.depth == 32;
    QImage image = newScreenshotImage(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull())
        return image;
    for (int row = 0; row < height; ++row) {
        const uchar* line = data + row * stride;
        auto* target = reinterpret_cast<quint32*>(image.scanLine(row));
        if (!format.isPlain32) {
            format.converter->convertRow(line, target, width);
            continue;
        }
        const auto* source = reinterpret_cast<const quint32*>(line);
        if (alpha) {
            // The server's pixels are premultiplied; most are opaque or clear, which need no division.
            for (int column = 0; column < width; ++column) {
                const quint32 pixel = source[column];
                const quint32 pixelAlpha = pixel >> 24;
                target[column] = pixelAlpha == 255 || pixelAlpha == 0 ? pixel : qUnpremultiply(pixel);
            }
        } else {
            // The padding byte of a depth-24 pixel is undefined; Qt expects it to be opaque.
            for (int column = 0; column < width; ++column)
                target[column] = source[column] | 0xFF000000u;
        }
    }
    return image;
}

}  // namespace

// A private System V segment attached to this process (read-only), and to the server once `name` is
// set. It is marked for removal as soon as the server holds it, so that it cannot outlive both; until
// then it is removed here.
struct XcbWindowGrabber::SharedSegment {
    explicit SharedSegment(size_t size)
        : size(size)
    {
        id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
        if (id < 0)
            return;
        void* attached = shmat(id, nullptr, SHM_RDONLY);
        if (attached == reinterpret_cast<void*>(-1)) {
            shmctl(id, IPC_RMID, nullptr);
            id = -1;
            return;
        }
        memory = static_cast<const uchar*>(attached);
    }
    ~SharedSegment()
    {
        if (memory)
            shmdt(memory);
        if (id >= 0)
            shmctl(id, IPC_RMID, nullptr);
    }
    SharedSegment(const SharedSegment&) = delete;
    SharedSegment& operator=(const SharedSegment&) = delete;

    size_t size = 0;
    int id = -1;  // until marked for removal
    const uchar* memory = nullptr;
    xcb_shm_seg_t name = 0;
};

XcbWindowGrabber::~XcbWindowGrabber()
{
    const std::lock_guard lock(m_segmentMutex);
    releaseSegment();
}

qsizetype XcbWindowGrabber::sharedSegmentSize() const
{
    const std::lock_guard lock(m_segmentMutex);
    return m_segment ? qsizetype(m_segment->size) : 0;
}

// A new segment the server has attached, or none (and, when the server refuses it, no more shared
// memory from now on).
std::unique_ptr<XcbWindowGrabber::SharedSegment> XcbWindowGrabber::attachSegment(size_t size)
{
    auto segment = std::make_unique<SharedSegment>(size);
    if (!segment->memory)
        return nullptr;
    xcb_connection_t* c = m_x.get();
    const xcb_shm_seg_t name = xcb_generate_id(c);
    // The check waits for the server's answer: the segment must not be marked for removal before the
    // server has attached it, or the server could no longer find it.
    if (xcb_generic_error_t* error = xcb_request_check(c, xcb_shm_attach_checked(c, name, segment->id, 0))) {
        // The server cannot reach this machine's memory (a remote display, another IPC namespace): every
        // later read goes through the socket.
        qCInfo(lcX11) << "shared memory refused, error" << error->error_code << "- reading pixels through the socket";
        std::free(error);
        m_sharedMemory = false;
        return nullptr;
    }
    shmctl(segment->id, IPC_RMID, nullptr);
    segment->id = -1;
    segment->name = name;
    return segment;
}

// Call with m_segmentMutex held.
void XcbWindowGrabber::releaseSegment()
{
    if (!m_segment)
        return;
    xcb_connection_t* c = m_x.get();
    // A closed connection has already detached the server.
    if (c && !xcb_connection_has_error(c)) {
        xcb_shm_detach(c, m_segment->name);
        xcb_flush(c);
    }
    m_segment.reset();
}

void XcbWindowGrabber::releaseIdleSegment(quint64 uses)
{
    // A grab holding the lock is using the segment, and will ask for its own release later.
    const std::unique_lock lock(m_segmentMutex, std::try_to_lock);
    if (lock.owns_lock() && m_segmentUses == uses)
        releaseSegment();
}

std::optional<QImage> XcbWindowGrabber::readSharedPixels(quint32 drawable, const PixelFormat& format, int x, int y,
                                                         int width, int height)
{
    if (width <= 0 || height <= 0)
        return std::nullopt;
    const int padBytes = std::max(format.scanlinePad / 8, 1);
    const qsizetype stride = (qsizetype(width) * format.bytesPerPixel() + padBytes - 1) / padBytes * padBytes;
    const qsizetype size = stride * height;
    xcb_connection_t* c = m_x.get();

    const std::lock_guard lock(m_segmentMutex);
    if (xcb_connection_has_error(c)) {
        releaseSegment();
        return std::nullopt;
    }
    std::unique_ptr<SharedSegment> oneRead;
    const SharedSegment* segment = nullptr;
    if (size_t(size) <= m_segmentLimit) {
        // Reserved at once for the largest window that is kept: pages become resident only as windows
        // are written into them.
        if (!m_segment)
            m_segment = attachSegment(m_segmentLimit);
        segment = m_segment.get();
    } else {
        oneRead = attachSegment(size_t(size));
        segment = oneRead.get();
    }
    if (!segment)
        return std::nullopt;

    const auto reply
        = xcbAnswer(c, xcb_shm_get_image_reply,
                 xcb_shm_get_image(c, drawable, static_cast<int16_t>(x), static_cast<int16_t>(y),
                                   static_cast<uint16_t>(width), static_cast<uint16_t>(height), ~0u,
                                   XCB_IMAGE_FORMAT_Z_PIXMAP, segment->name, 0));
    std::optional<QImage> image;
    if (reply && reply->depth == format.depth && qsizetype(reply->size) >= size)
        image = imageFromRows(segment->memory, stride, format, width, height);
    if (oneRead) {
        xcb_shm_detach(c, oneRead->name);
        xcb_flush(c);
    } else if (m_scheduler) {
        m_scheduler->after(segmentIdleRelease,
                           m_lifetime.guard([this, uses = ++m_segmentUses] { releaseIdleSegment(uses); }));
    }
    return image;
}

Result<QImage> XcbWindowGrabber::readPixels(quint32 drawable, quint32 visual, int x, int y, int width, int height)
{
    const PixelFormat format = m_visuals.value(visual);
    if (!format.readable()) {
        qCWarning(lcX11) << "unreadable pixels: depth" << format.depth << "bits" << format.bitsPerPixel;
        return unexpected(unreadablePixels());
    }
    if (m_sharedMemory.load(std::memory_order_relaxed)) {
        // A failed read is asked again through the socket, whose answer says what went wrong.
        if (std::optional<QImage> image = readSharedPixels(drawable, format, x, y, width, height);
            image && !image->isNull())
            return std::move(*image);
    }

    xcb_connection_t* c = m_x.get();
    const auto reply = xcbAnswer(c, xcb_get_image_reply,
                              xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, static_cast<int16_t>(x),
                                            static_cast<int16_t>(y), static_cast<uint16_t>(width),
                                            static_cast<uint16_t>(height), ~0u));
    if (!reply)
        return unexpected(vanishedWindow());
    const int length = xcb_get_image_data_length(reply.get());
    const qsizetype stride = height > 0 ? length / height : 0;
    if (reply->depth != format.depth || stride < qsizetype(width) * format.bytesPerPixel()) {
        qCWarning(lcX11) << "unreadable pixels: depth" << reply->depth << "bits" << format.bitsPerPixel;
        return unexpected(unreadablePixels());
    }
    QImage image = imageFromRows(xcb_get_image_data(reply.get()), stride, format, width, height);
    if (image.isNull())
        return unexpected(unreadablePixels());
    return image;
}

}  // namespace corvalume
