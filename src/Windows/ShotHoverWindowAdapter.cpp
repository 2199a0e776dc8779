/*
 * Wraps a top-level widget for the hover preview: it reports the widget's frame and its screen's
 * available area, converted from Qt geometry into layout space. An event filter turns the widget's
 * move, resize, close, show, hide and expose events into the adapter's signals. The widget is held
 * through a guarding pointer, so once it is destroyed, frame is empty and screenArea gives
 * nothing.
 */
#include "Windows/ShotHoverWindowAdapter.h"

#include "Windows/NotchPanel.h"

#include "Support/ScreenSpace.h"

#include <QEvent>
#include <QScreen>
#include <QWindow>

namespace corvalume {

ShotHoverWindowAdapter::ShotHoverWindowAdapter(QWidget& window, QObject* parent)
    : ShotHoverWindow(parent), m_window(&window)
{
    window.installEventFilter(this);
    // A widget deleted without a close event still announces closing.
    connect(&window, &QObject::destroyed, this, [this] { Q_EMIT closing(); });
}

ShotHoverWindowAdapter::~ShotHoverWindowAdapter()
{
    if (m_window)
        m_window->removeEventFilter(this);
}

QRectF ShotHoverWindowAdapter::frame() const
{
    if (!m_window)
        return {};
    return ScreenSpace::current().fromQt(QRectF(m_window->geometry()));
}

QRectF ShotHoverWindowAdapter::shownFrame() const
{
    // The notch panel's X window keeps its largest size while its frame springs inside it: the preview
    // hangs under the frame the panel shows, not under the window around it.
    if (const auto* panel = qobject_cast<const NotchPanel*>(m_window.data()))
        return panel->frame();
    return frame();
}

bool ShotHoverWindowAdapter::isVisible() const
{
    if (!m_window || !m_window->isVisible())
        return false;
    const QWindow* handle = m_window->windowHandle();
    // A widget Qt calls visible may still be unmapped; it counts only when its native window is
    // exposed.
    return handle && handle->isExposed();
}

std::optional<QRectF> ShotHoverWindowAdapter::screenArea() const
{
    if (!m_window)
        return std::nullopt;
    const QScreen* screen = m_window->screen();
    // A window lying wholly off its screen's geometry has no area to place the preview in.
    if (!screen || !screen->geometry().intersects(m_window->geometry()))
        return std::nullopt;
    return ScreenSpace::current().fromQt(QRectF(screen->availableGeometry()));
}

bool ShotHoverWindowAdapter::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Move:
            Q_EMIT moved();
            break;
        case QEvent::Resize:
            Q_EMIT resized();
            break;
        case QEvent::Close:
            Q_EMIT closing();
            break;
        case QEvent::Hide:
        case QEvent::Show:
        case QEvent::Expose:
            Q_EMIT visibilityChanged();
            break;
        default:
            break;
        }
    }
    // Returns false so that the widget still receives and handles every event itself.
    return false;
}

}  // namespace corvalume
