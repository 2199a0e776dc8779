#include "Platform/Linux/XcbDropWhereLetGo.h"

#include "Platform/Linux/XcbConnection.h"
#include "Support/Logging.h"

#include <QAbstractNativeEventFilter>
#include <QDrag>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <QtGui/private/qhighdpiscaling_p.h>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace corvalume {

namespace {

xcb_atom_t internAtom(xcb_connection_t* c, const char* name)
{
    const XcbReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, quint16(qstrlen(name)), name), nullptr));
    return reply ? reply->atom : XCB_ATOM_NONE;
}

// Holds the release of a drag let go over another application until that application has answered about
// the place of the release (see the header). It sees the pointer's events before Qt's drag does, as the
// application-wide event filter installed last, and the answers (XdndStatus) as they come from the X
// server, before Qt's drag takes them.
//
// Qt's drag tells the window of a place only while no answer of that window is outstanding. So once the
// release is held, the drag is moved to the release's place; whenever an answer comes, Qt has none
// outstanding any more, and the drag is moved there again, which Qt now surely tells: the answer after that
// one is about the place of the release, and the release goes on to Qt's drag.
//
// A window that does not answer in time gets no drop: the drag is cancelled. Qt's drag, handed the release,
// would decide by the last answer it has, which may be that of a window the drag passed over before.
class ReleaseHold final : public QObject, public QAbstractNativeEventFilter {
public:
    ReleaseHold(xcb_connection_t* c, std::chrono::milliseconds patience)
        : m_c(c), m_statusAtom(internAtom(c, "XdndStatus")), m_awareAtom(internAtom(c, "XdndAware"))
    {
        m_patience.setSingleShot(true);
        m_patience.setInterval(patience);
        connect(&m_patience, &QTimer::timeout, this, [this] {
            qCDebug(lcX11) << "drop: no answer from window" << m_target << "in time, giving up";
            m_holding = false;
            QDrag::cancel();
        });
        QCoreApplication::instance()->installNativeEventFilter(this);
        // Qt's drag installs its own filter as the drag starts, and filters installed later see the events
        // first: this one goes in from inside the drag's event loop, before it reads the pointer's events.
        QMetaObject::invokeMethod(this, [this] {
            QCoreApplication::instance()->installEventFilter(this);
            m_watching = true;
        }, Qt::QueuedConnection);
    }
    ~ReleaseHold() override
    {
        QCoreApplication::instance()->removeNativeEventFilter(this);
        if (m_watching)
            QCoreApplication::instance()->removeEventFilter(this);
    }
    ReleaseHold(const ReleaseHold&) = delete;
    ReleaseHold& operator=(const ReleaseHold&) = delete;

    // Once the drag is over, a release it did not take (the drag was given up, or cancelled with Escape,
    // while the release waited) goes to the window it came to, as Qt's drag hands on the release it ends
    // with.
    void finish()
    {
        m_holding = false;
        m_patience.stop();
        if (m_release && m_receiver)
            QCoreApplication::postEvent(m_receiver, m_release.release());
        m_release.reset();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (m_forwarding)
            return false;
        switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // Let go already: the drag stays where it was let go.
            return m_holding;
        case QEvent::MouseButtonRelease:
            if (m_holding)
                return true;
            return hold(watched, *static_cast<QMouseEvent*>(event));
        default:
            return false;
        }
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t"_ba || !m_statusAtom)
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return false;
        const auto* status = reinterpret_cast<const xcb_client_message_event_t*>(event);
        if (status->type != m_statusAtom || status->format != 32)
            return false;
        const quint32* data = status->data.data32;
        // The rectangle within which the window's answer stands, unless it asks to hear of every move.
        const QRect sameAnswer = data[1] & 2 ? QRect()
                                             : QRect(QPoint(int(data[2] >> 16), int(data[2] & 0xffff)),
                                                     QSize(int(data[3] >> 16), int(data[3] & 0xffff)));
        // Qt's drag takes the answer as soon as this returns: what follows it is done after.
        if (m_holding) {
            QMetaObject::invokeMethod(this, [this, from = xcb_window_t(data[0]), sameAnswer] {
                answered(from, sameAnswer);
            }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    // Holds `release` when it lets the drag go over another application's window that takes drops.
    bool hold(QObject* watched, const QMouseEvent& release)
    {
        if (release.button() != Qt::LeftButton)
            return false;
        const auto* window = qobject_cast<const QWindow*>(watched);
        // In the X server's pixels, as Qt's drag finds the window it tells.
        const QPoint at = QHighDpi::toNativePixels(release.globalPosition().toPoint(), window);
        const std::optional<xcb_window_t> target = dropTargetAt(window, at);
        if (!target || isOurs(*target))
            return false;
        qCDebug(lcX11) << "drop: holding the release over window" << *target << "until it answers about" << at;
        m_holding = true;
        m_sure = false;
        m_target = *target;
        m_at = at;
        m_receiver = watched;
        m_release.reset(release.clone());
        moveToRelease();
        m_patience.start();
        return true;
    }

    void answered(xcb_window_t from, const QRect& sameAnswer)
    {
        if (!m_holding)
            return;
        if (from == m_target && (m_sure || (sameAnswer.isValid() && sameAnswer.contains(m_at)))) {
            letGo();
            return;
        }
        moveToRelease();
        m_sure = true;
        m_patience.start();
    }

    // Moves the drag to the release's place, with the button still down as it was there.
    void moveToRelease()
    {
        if (!m_receiver)
            return letGo();
        QMouseEvent move(QEvent::MouseMove, m_release->position(), m_release->scenePosition(),
                         m_release->globalPosition(), Qt::NoButton, Qt::LeftButton, m_release->modifiers(),
                         m_release->pointingDevice());
        m_forwarding = true;
        QCoreApplication::sendEvent(m_receiver, &move);
        m_forwarding = false;
    }

    void letGo()
    {
        if (!m_holding)
            return;
        m_holding = false;
        m_patience.stop();
        const std::unique_ptr<QMouseEvent> release = std::move(m_release);
        if (!m_receiver)
            return;
        m_forwarding = true;
        QCoreApplication::sendEvent(m_receiver, release.get());
        m_forwarding = false;
    }

    // The window that takes drops (XdndAware) under `at` on the root, found as Qt's drag finds it, past
    // `image` (the drag's own image under the pointer): the top-level window under the point, then down
    // through the windows under it to the first that takes drops.
    std::optional<xcb_window_t> dropTargetAt(const QWindow* image, QPoint at) const
    {
        if (!m_awareAtom || !image || !image->handle())
            return std::nullopt;
        const auto imageWindow = xcb_window_t(image->winId());
        const XcbReply<xcb_get_geometry_reply_t> imageGeometry(
            xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, imageWindow), nullptr));
        if (!imageGeometry)
            return std::nullopt;
        const xcb_window_t root = imageGeometry->root;
        const XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(m_c, xcb_query_tree(m_c, root), nullptr));
        if (!tree)
            return std::nullopt;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        const int count = xcb_query_tree_children_length(tree.get());
        std::vector<xcb_get_window_attributes_cookie_t> attributes(size_t(std::max(count, 0)));
        std::vector<xcb_get_geometry_cookie_t> geometries(size_t(std::max(count, 0)));
        for (int i = 0; i < count; ++i) {
            attributes[size_t(i)] = xcb_get_window_attributes(m_c, children[i]);
            geometries[size_t(i)] = xcb_get_geometry(m_c, children[i]);
        }
        // From the top of the stack down.
        xcb_window_t under = XCB_NONE;
        for (int i = count - 1; i >= 0; --i) {
            const XcbReply<xcb_get_window_attributes_reply_t> attribute(
                xcb_get_window_attributes_reply(m_c, attributes[size_t(i)], nullptr));
            const XcbReply<xcb_get_geometry_reply_t> geometry(
                xcb_get_geometry_reply(m_c, geometries[size_t(i)], nullptr));
            if (under || children[i] == imageWindow || !attribute || !geometry
                || attribute->map_state != XCB_MAP_STATE_VIEWABLE
                || attribute->_class == XCB_WINDOW_CLASS_INPUT_ONLY)
                continue;
            const int border = geometry->border_width;
            const QRect frame(geometry->x, geometry->y, geometry->width + 2 * border, geometry->height + 2 * border);
            if (frame.contains(at) && takesPointerAt(children[i], at - frame.topLeft()))
                under = children[i];
        }
        xcb_window_t from = root;
        QPoint point = at;
        for (int depth = 0; under && depth < 16; ++depth) {
            const XcbReply<xcb_translate_coordinates_reply_t> step(xcb_translate_coordinates_reply(
                m_c, xcb_translate_coordinates(m_c, from, under, qint16(point.x()), qint16(point.y())), nullptr));
            if (!step)
                return std::nullopt;
            point = QPoint(step->dst_x, step->dst_y);
            from = under;
            const XcbReply<xcb_get_property_reply_t> aware(xcb_get_property_reply(
                m_c, xcb_get_property(m_c, 0, under, m_awareAtom, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr));
            if (aware && aware->type != XCB_NONE)
                return under;
            under = step->child;
        }
        return std::nullopt;
    }

    // Whether the input shape of `window` takes in `at` (in the window): a compositor's overlay, for one,
    // covers the screen and takes in nothing.
    bool takesPointerAt(xcb_window_t window, QPoint at) const
    {
        const xcb_query_extension_reply_t* shape = xcb_get_extension_data(m_c, &xcb_shape_id);
        if (!shape || !shape->present)
            return true;
        const XcbReply<xcb_shape_get_rectangles_reply_t> input(xcb_shape_get_rectangles_reply(
            m_c, xcb_shape_get_rectangles(m_c, window, XCB_SHAPE_SK_INPUT), nullptr));
        if (!input)
            return true;
        const xcb_rectangle_t* rectangles = xcb_shape_get_rectangles_rectangles(input.get());
        const int count = xcb_shape_get_rectangles_rectangles_length(input.get());
        return std::any_of(rectangles, rectangles + count, [at](const xcb_rectangle_t& r) {
            return QRect(r.x, r.y, r.width, r.height).contains(at);
        });
    }

    static bool isOurs(xcb_window_t window)
    {
        const QWindowList windows = QGuiApplication::allWindows();
        return std::ranges::any_of(windows, [window](const QWindow* w) {
            return w->handle() && xcb_window_t(w->winId()) == window;
        });
    }

    xcb_connection_t* m_c;
    xcb_atom_t m_statusAtom;
    xcb_atom_t m_awareAtom;
    bool m_watching = false;
    bool m_forwarding = false;
    bool m_holding = false;
    bool m_sure = false;  // the drag was moved to the release's place with no answer outstanding
    xcb_window_t m_target = 0;
    QPoint m_at;
    QPointer<QObject> m_receiver;
    std::unique_ptr<QMouseEvent> m_release;
    QTimer m_patience;
};

}  // namespace

Qt::DropAction XcbDropWhereLetGo::operator()(QDrag& drag, Qt::DropActions actions,
                                             Qt::DropAction defaultAction) const
{
    auto* x11 = QGuiApplication::platformName() == "xcb"_L1
        ? qApp->nativeInterface<QNativeInterface::QX11Application>()
        : nullptr;
    if (!x11 || !x11->connection())
        return drag.exec(actions, defaultAction);
    ReleaseHold hold(x11->connection(), answerPatience);
    const Qt::DropAction action = drag.exec(actions, defaultAction);
    hold.finish();
    return action;
}

}  // namespace corvalume
