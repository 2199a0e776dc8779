/*
 * A frameless, non-activating tool window that places itself beside an anchor and closes on Escape
 * or on a press outside both itself and the anchor. open() finds the arrow edge, sets the margins
 * from it, sizes and positions the window, then installs the application event filter, starts the
 * optional desktop press watch and shows the auto-collapse guard; hideEvent undoes all of these
 * and emits closed. Presses from both the filter and the monitor go through handleGlobalPress.
 * paintEvent draws the body and arrow from m_edge and the anchor rectangle.
 */
#include "Views/Popover.h"

#include "Platform/GlobalInputMonitor.h"
#include "Views/AutoCollapseGuard.h"
#include "Views/ContinuousCorners.h"
#include "Views/NotchStyle.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace corvalume {

Popover::Popover(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint
                          | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Showing does not take the keyboard from the current window; only setTakesKeyboard makes
    // open() activate it.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_AlwaysShowToolTips);  // it is not activated either
    auto* layout = new QVBoxLayout(this);
    // The window's size follows the content and margins, so adjustSize in open() fits both.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Margins for the default edge, below the anchor.
    updateMargins();
}

Popover::~Popover()
{
    // Stops the monitor and removes the filter should the popover be destroyed while still running
    // them.
    stopPressWatch();
    if (m_filtering)
        qApp->removeEventFilter(this);
}

void Popover::setContent(QWidget* content)
{
    // The old content is deleted later; m_content is a QPointer, so it never dangles.
    if (m_content)
        m_content->deleteLater();
    m_content = content;
    if (content)
        layout()->addWidget(content);
}

void Popover::setProtection(CaptureStore* store)
{
    // The old guard is released first; a new one is shown at once when the popover is already
    // open, as open() would.
    m_guard.reset();
    if (store) {
        m_guard = std::make_unique<AutoCollapseGuard>(*store);
        if (isVisible())
            m_guard->show();
    }
}

void Popover::setPressWatch(std::unique_ptr<GlobalInputMonitor> monitor)
{
    // Stopped before replacement, since stop is called on whatever m_pressWatch holds.
    stopPressWatch();
    m_pressWatch = std::move(monitor);
    if (isVisible())
        startPressWatch();
}

void Popover::startPressWatch()
{
    // Without a monitor nothing is watched; a second start while running is skipped.
    if (!m_pressWatch || m_watchingPresses)
        return;
    // The stream carries every press of the session, this application's own included; only where a
    // button went down matters, and it is not kept.
    m_watchingPresses = m_pressWatch->start([this](const GlobalInputMonitor::Event& event) {
        // A press with no position cannot be placed, so it is ignored.
        if (event.kind == GlobalInputMonitor::Event::Kind::buttonDown && event.position)
            handleGlobalPress(*event.position);
    });
}

void Popover::stopPressWatch()
{
    if (!m_watchingPresses)
        return;
    m_watchingPresses = false;
    m_pressWatch->stop();
}

void Popover::open(QWidget* anchor)
{
    m_anchor = anchor;
    // The anchor widget's rectangle in global coordinates.
    const QRect rect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    const QScreen* screen = anchor->screen();
    // With no screen the rectangle is invalid, and the other overload bounds the placement
    // loosely.
    open(rect, screen ? screen->availableGeometry() : QRect());
    m_anchor = anchor;
}

void Popover::open(const QRect& anchor, const QRect& screen)
{
    m_anchorRect = anchor;
    // An invalid screen gives bounds 10000 pixels past the anchor each way, which hardly ever
    // clamp.
    const QRect bounds = screen.isValid() ? screen : anchor.adjusted(-10000, -10000, 10000, 10000);
    // The arrow side decides the margins, which decide the size: place once to know the side.
    placement(anchor, sizeHint(), bounds, &m_edge);
    updateMargins();
    adjustSize();
    // Placed again with the size that includes the new margins.
    setGeometry(placement(anchor, sizeHint(), bounds, &m_edge));
    // Installs the filter once, even if open() is called while already shown.
    if (!m_filtering) {
        qApp->installEventFilter(this);
        m_filtering = true;
    }
    show();
    raise();
    if (m_takesKeyboard)
        activateWindow();
    startPressWatch();
    if (m_guard)
        m_guard->show();
    update();
}

QRect Popover::placement(const QRect& anchor, const QSize& size, const QRect& screen, Edge* edge)
{
    // QRect::bottom() is the last row, so +1 is the first row under it: an anchor at y 0, height
    // 20 gives below = 22.
    const int below = anchor.bottom() + 1 + gap;
    const bool fitsBelow = below + size.height() <= screen.bottom() + 1 - screenMargin;
    const int above = anchor.top() - gap - size.height();
    // Above only if below does not fit and above does; if neither fits it stays below.
    const bool useAbove = !fitsBelow && above >= screen.top() + screenMargin;
    if (edge)
        *edge = useAbove ? Edge::above : Edge::below;
    // QRect::center() rounds down; anchor x 100 width 40 gives 119, +1 makes 120, so a 200-wide
    // popover starts at x 20.
    int x = anchor.center().x() + 1 - size.width() / 2;
    // The std::max keeps the upper bound not below the lower, so a popover wider than the screen
    // sits at the left margin.
    x = std::clamp(x, screen.left() + screenMargin,
                   std::max(screen.left() + screenMargin, screen.right() + 1 - screenMargin - size.width()));
    return {QPoint(x, useAbove ? above : below), size};
}

void Popover::handleGlobalPress(const QPoint& globalPosition)
{
    // A press on the anchor is left to it, so the anchor's button can toggle the popover instead
    // of it closing and reopening.
    if (!isVisible() || isInside(globalPosition) || isOnAnchor(globalPosition))
        return;
    close();
}

bool Popover::isInside(const QPoint& globalPosition) const
{
    // The frame geometry covers the arrow strip too.
    return frameGeometry().contains(globalPosition);
}

bool Popover::isOnAnchor(const QPoint& globalPosition) const
{
    // A visible anchor widget is tested in its own coordinates, following it if it moved;
    // otherwise the rectangle saved at open.
    if (m_anchor && m_anchor->isVisible())
        return m_anchor->rect().contains(m_anchor->mapFromGlobal(globalPosition));
    return m_anchorRect.contains(globalPosition);
}

bool Popover::eventFilter(QObject* watched, QEvent* event)
{
    // The filter does nothing while hidden.
    if (!isVisible())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        // Seen by each widget the press propagates to; the first sighting decides.
        auto* widget = qobject_cast<QWidget*>(watched);
        // Presses inside the popover's own window, its content included, never close it.
        if (!widget || widget->window() == this)
            break;
        // Later sightings of the same press find the popover hidden and stop at isVisible.
        handleGlobalPress(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
        break;
    }
    case QEvent::KeyPress:
        // Escape anywhere in the application closes it, since the keyboard usually stays with
        // another window.
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            close();
            return true;  // Escape closes the popover only, not the window behind it
        }
        break;
    default:
        break;
    }
    return false;
}

void Popover::keyPressEvent(QKeyEvent* event)
{
    // Reached when the popover itself has the keyboard.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Popover::hideEvent(QHideEvent* event)
{
    // Every way of closing ends here, so all cleanup and closed() live in this one place.
    QWidget::hideEvent(event);
    stopPressWatch();
    if (m_filtering) {
        qApp->removeEventFilter(this);
        m_filtering = false;
    }
    if (m_guard)
        m_guard->hide();
    Q_EMIT closed();
}

void Popover::changeEvent(QEvent* event)
{
    // Closes on losing activation only when it took the keyboard; otherwise it is never active.
    QWidget::changeEvent(event);
    // Given the keyboard and then losing it: the user went elsewhere.
    if (event->type() == QEvent::ActivationChange && m_takesKeyboard && isVisible() && !isActiveWindow())
        close();
}

void Popover::updateMargins()
{
    // A 1-pixel border on every side, plus arrowHeight on the arrow's side: below gives top 8,
    // bottom 1.
    const int padding = 1;  // the border
    const int top = padding + (m_edge == Edge::below ? arrowHeight : 0);
    const int bottom = padding + (m_edge == Edge::above ? arrowHeight : 0);
    layout()->setContentsMargins(padding, top, padding, bottom);
}

void Popover::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF all = QRectF(rect());
    // The body leaves the arrow's strip free on the edge side.
    const QRectF body = m_edge == Edge::below ? all.adjusted(0, arrowHeight, 0, 0) : all.adjusted(0, 0, 0, -arrowHeight);
    QPainterPath shape = ContinuousCorners::roundedRect(body, cornerRadius);

    // The arrow points at the anchor's centre, kept clear of the rounded corners.
    const qreal anchorX = m_anchorRect.isValid() ? m_anchorRect.center().x() + 0.5 - mapToGlobal(QPoint(0, 0)).x()
                                                 : all.center().x();
    // With radius 10 and arrow 16 the tip stays between x 24 and width - 24, clear of the rounded
    // corners; anchorX is the anchor's centre in the popover's own coordinates.
    const qreal tipX = std::clamp(anchorX, cornerRadius * 1.6 + arrowWidth / 2.0,
                                  all.width() - cornerRadius * 1.6 - arrowWidth / 2.0);
    QPainterPath arrow;
    if (m_edge == Edge::below) {
        // The base sits half a pixel inside the body, so the two shapes overlap with no seam.
        arrow.moveTo(tipX - arrowWidth / 2.0, body.top() + 0.5);
        arrow.lineTo(tipX, all.top());
        arrow.lineTo(tipX + arrowWidth / 2.0, body.top() + 0.5);
    } else {
        arrow.moveTo(tipX - arrowWidth / 2.0, body.bottom() - 0.5);
        arrow.lineTo(tipX, all.bottom());
        arrow.lineTo(tipX + arrowWidth / 2.0, body.bottom() - 0.5);
    }
    arrow.closeSubpath();
    // Uniting them gives one outline, so the border is not stroked across the arrow's base.
    shape = shape.united(arrow);

    // Opaque, as every surface of the application: under a compositor nothing behind it shows through.
    painter.fillPath(shape, NotchStyle::floating());
    painter.setPen(QPen(NotchStyle::border(), 1));
    painter.drawPath(shape);
}

}  // namespace corvalume
