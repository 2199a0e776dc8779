/*
 * An invisible, click-through widget that reports its on-screen rectangle to the store as the
 * shelf's landing frame for one capture. After configure, it reports again whenever it or any
 * ancestor moves, resizes or is reparented, and whenever it is shown. Hiding or stopReporting
 * withdraws the frame. Ancestors get event filters because moving a parent sends no Move event to
 * its children.
 */
#include "Views/ShelfLandingTargetView.h"

#include "Stores/CaptureStore.h"
#include "Support/ScreenSpace.h"

#include <QEvent>

namespace corvalume {

ShelfLandingTargetView::ShelfLandingTargetView(QWidget* parent)
    : QWidget(parent), AccessibleControl(this, AccessibleRole::ignored)
{
    setObjectName(QStringLiteral("shelf.landingTarget"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    // Filters go on from construction, so ancestor moves are already watched when configure starts
    // reporting.
    watchAncestors();
}

// Nothing is sent to the store here: whoever takes the target down calls stopReporting() first.
ShelfLandingTargetView::~ShelfLandingTargetView() = default;

void ShelfLandingTargetView::configure(CaptureStore& store, const QUuid& captureID)
{
    m_store = &store;
    m_captureID = captureID;
    m_isReporting = true;
    report();
    // Reports once now, and again after pending events have been processed, when the widget's
    // position may have settled.
    QMetaObject::invokeMethod(
        this, [this] { report(); }, Qt::QueuedConnection);
}

void ShelfLandingTargetView::stopReporting()
{
    // Cleared first, so later events report nothing.
    m_isReporting = false;
    withdraw();
}

std::optional<QRectF> ShelfLandingTargetView::screenFrame() const
{
    // A hidden target reports nothing.
    if (!isVisible())
        return std::nullopt;
    // Maps the top-left corner to global coordinates, then converts the rectangle to the store's
    // screen space.
    return ScreenSpace::current().fromQt(QRectF(QPointF(mapToGlobal(QPoint(0, 0))), QSizeF(size())));
}

void ShelfLandingTargetView::report()
{
    // Sends nothing before configure or after stopReporting.
    if (!m_isReporting || !m_captureID || !m_store)
        return;
    if (const std::optional<QRectF> frame = screenFrame())
        m_store->reportShelfLandingFrame(*frame, *m_captureID, m_owner);
}

void ShelfLandingTargetView::withdraw()
{
    if (m_store)
        m_store->clearShelfLandingFrame(m_owner);
}

void ShelfLandingTargetView::watchAncestors()
{
    // Removes the old filters first, so a reparent leaves none on former ancestors. QPointer skips
    // ancestors that have been deleted.
    for (const QPointer<QWidget>& ancestor : std::as_const(m_ancestors)) {
        if (ancestor)
            ancestor->removeEventFilter(this);
    }
    m_ancestors.clear();
    for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        ancestor->installEventFilter(this);
        m_ancestors.append(ancestor);
    }
}

bool ShelfLandingTargetView::event(QEvent* event)
{
    // The base class handles the event first, so position and visibility are up to date before any
    // report.
    const bool result = QWidget::event(event);
    switch (event->type()) {
    case QEvent::ParentChange:
        watchAncestors();
        report();
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
        report();
        break;
    case QEvent::Hide:
        withdraw();
        break;
    default:
        break;
    }
    return result;
}

bool ShelfLandingTargetView::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
        report();
        break;
    case QEvent::ParentChange:
        watchAncestors();
        report();
        break;
    default:
        break;
    }
    // Never consumes the ancestor's event; it only observes it.
    return QWidget::eventFilter(watched, event);
}

}  // namespace corvalume
