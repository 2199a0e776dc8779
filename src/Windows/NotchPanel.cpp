#include "Windows/NotchPanel.h"

#include "Presentation/NotchGeometry.h"
#include "Support/ScreenSpace.h"
#include "Views/NotchSurface.h"
#include "Windows/PanelEscape.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QRegion>
#include <QWindow>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace corvalume {

NotchPanel::NotchPanel(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    // The panel never becomes the active window, and Qt shows tooltips only over the active one unless
    // a window asks for them always.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setWindowTitle(u"Corvalume"_s);
    setFocusPolicy(Qt::ClickFocus);
    updateMask();
}

void NotchPanel::setNotchAnchor(const std::optional<QRectF>& anchor)
{
    m_notchAnchor = anchor;
    restoreAnchor();
}

QRectF NotchPanel::anchoredFrame(const QRectF& frame) const
{
    if (!m_notchAnchor)
        return frame;
    return NotchGeometry::frameAnchoredTo(*m_notchAnchor, frame.size());
}

void NotchPanel::setFrame(const QRectF& frame)
{
    const QRect area = ScreenSpace::current().toQtWindow(anchoredFrame(frame));
    const QRect window = windowGeometryFor(area);
    m_frameArea = area.translated(-window.topLeft());
    if (window != geometry()) {
        const bool restoring = m_isRestoringAnchor;
        m_isRestoringAnchor = true;  // placed exactly here: nothing to restore
        setGeometry(window);
        m_isRestoringAnchor = restoring;
    }
    if (m_content)
        m_content->setGeometry(m_frameArea);
    updateMask();
}

QRectF NotchPanel::frame() const
{
    return ScreenSpace::current().fromQt(QRectF(m_frameArea.translated(geometry().topLeft())));
}

QRect NotchPanel::windowGeometryFor(const QRect& area) const
{
    const QSize size = m_maximumFrameSize.expandedTo(area.size());
    QRect window;
    if (m_notchAnchor)
        window = ScreenSpace::current().toQtWindow(anchoredFrame(QRectF(QPointF(), QSizeF(size))));
    else
        window = QRect(area.x() - (size.width() - area.width()) / 2, area.y(), size.width(), size.height());
    // Rounding may leave the two centres a pixel apart; the frame always stays inside the window.
    window.moveLeft(std::clamp(window.left(), area.right() + 1 - window.width(), area.left()));
    window.moveTop(std::clamp(window.top(), area.bottom() + 1 - window.height(), area.top()));
    return window;
}

void NotchPanel::setMaximumFrameSize(const QSizeF& size)
{
    const QSize whole(int(std::ceil(size.width())), int(std::ceil(size.height())));
    if (whole == m_maximumFrameSize)
        return;
    m_maximumFrameSize = whole;
    setFrame(frame());
}

void NotchPanel::setContentWidget(QWidget* content)
{
    m_content = content;
    if (!content)
        return;
    content->setParent(this);
    content->setGeometry(m_frameArea);
    content->show();
}

void NotchPanel::paintFrame()
{
    if (m_content) {
        if (QLayout* layout = m_content->layout())
            layout->activate();
    }
    if (isVisible())
        repaint(m_frameArea);
}

void NotchPanel::restoreAnchor()
{
    if (!m_notchAnchor || m_isRestoringAnchor)
        return;
    // Placing the frame again puts the window back under the anchor, in whole pixels, where it lives.
    m_isRestoringAnchor = true;
    setFrame(frame());
    m_isRestoringAnchor = false;
}

void NotchPanel::setCompositing(bool compositing)
{
    if (compositing == m_compositing)
        return;
    m_compositing = compositing;
    updateMask();
    update();
}

void NotchPanel::updateMask()
{
    // Only X11 shapes windows; other platforms (offscreen tests) have no masks.
    if (QGuiApplication::platformName() != "xcb"_L1)
        return;
    // Outside the frame the window neither shows nor takes the pointer; a compositor smooths the outline
    // inside the frame's rectangle, without one the outline itself is the shape. A compositor is told of each
    // new shape, as some show a window through the shape they read when it last mapped or moved.
    const QRegion shape = m_compositing ? QRegion(frameOrWindow()) : outline();
    const bool changed = shape != mask();
    setMask(shape);
    updateInputRegion();
    if (changed && m_compositing && announceShape && windowHandle() && isVisible())
        announceShape(*windowHandle());
}

QRect NotchPanel::frameOrWindow() const
{
    return m_frameArea.isEmpty() ? rect() : m_frameArea;
}

QRegion NotchPanel::outline() const
{
    return QRegion(NotchSurface::path(QRectF(frameOrWindow())).toFillPolygon().toPolygon());
}

void NotchPanel::setVisible(bool visible)
{
    if (visible && !isVisible() && QGuiApplication::platformName() == "xcb"_L1) {
        winId();  // the native window, to hold this state before it maps
        QWindow* window = windowHandle();
        window->removeEventFilter(this);
        window->installEventFilter(this);
        m_isRevealing = true;
        window->setOpacity(0);
        updateInputRegion();
    }
    QWidget::setVisible(visible);
    if (!visible)
        m_isRevealing = false;  // hidden before its first frame: the next show starts over
}

bool NotchPanel::eventFilter(QObject* watched, QEvent* event)
{
    // The window draws and flushes its first frame while it handles the expose; the reveal comes after.
    if (m_isRevealing && event->type() == QEvent::Expose && watched == windowHandle() && windowHandle()->isExposed())
        QMetaObject::invokeMethod(this, &NotchPanel::reveal, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

void NotchPanel::reveal()
{
    QWindow* window = windowHandle();
    if (!m_isRevealing || !window || !isVisible())
        return;
    m_isRevealing = false;
    // The same shape once more, now that the window is mapped, so that a compositor reads it; the widget
    // would skip a mask it already holds. Then the pointer, then the pixels.
    window->setMask(mask());
    if (m_compositing && announceShape)
        announceShape(*window);
    updateInputRegion();
    window->setOpacity(1);
}

void NotchPanel::updateInputRegion()
{
    QWindow* window = windowHandle();
    if (!setInputRegion || !window)
        return;
    // While it is not yet shown, it takes no pointer at all.
    setInputRegion(*window, m_isRevealing ? QRegion() : outline());
}

void NotchPanel::keyPressEvent(QKeyEvent* event)
{
    if (!takePanelEscape(*event, onEscape))
        QWidget::keyPressEvent(event);
}

void NotchPanel::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    restoreAnchor();
}

void NotchPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateMask();
    restoreAnchor();
}

}  // namespace corvalume
