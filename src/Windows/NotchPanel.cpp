#include "Windows/NotchPanel.h"

#include "Support/NotchGeometry.h"
#include "Support/ScreenSpace.h"
#include "Views/NotchSurface.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QRegion>


using namespace Qt::StringLiterals;

namespace corvalume {

NotchPanel::NotchPanel(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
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
    setGeometry(ScreenSpace::current().toQtWindow(anchoredFrame(frame)));
}

QRectF NotchPanel::frame() const
{
    return ScreenSpace::current().fromQt(QRectF(geometry()));
}

void NotchPanel::restoreAnchor()
{
    if (!m_notchAnchor || m_isRestoringAnchor)
        return;
    // Compared in whole pixels, where the window lives.
    const QPoint target = ScreenSpace::current().toQtWindow(anchoredFrame(frame())).topLeft();
    if (target == geometry().topLeft())
        return;
    m_isRestoringAnchor = true;
    move(target);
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
    if (m_compositing)
        clearMask();
    else
        setMask(QRegion(NotchSurface::path(QRectF(rect())).toFillPolygon().toPolygon()));
}

void NotchPanel::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // Escape stops here, with or without a handler, whatever modifiers are held.
        if (onEscape)
            onEscape();
        event->accept();
        return;
    }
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
