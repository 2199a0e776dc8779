/*
 * Runs the single hover preview. request clears any earlier state and records the capture, anchor,
 * labels and copy action. It then claims the copy shortcut at once and schedules presentationDue
 * after the delay. presentationDue compares the window frame and anchor bounds with snapshots
 * taken at request time, so a panel that moved or resized meanwhile shows no card. dismiss cancels
 * the pending task, stops the shortcut claim, clears all recorded state and closes the presenter;
 * the window signals wired in observeInvalidation call it whenever the hover goes stale.
 */
#include "Presentation/ShotHoverPreviewController.h"

#include "Presentation/ShotHoverAnchor.h"
#include "Presentation/ShotHoverWindow.h"
#include "Services/HoverCopyShortcutService.h"

#include <algorithm>

namespace corvalume {

ShotHoverPreviewController::ShotHoverPreviewController(Scheduler& scheduler, HoverCopyShortcutService& hoverCopy,
                                                       ShotHoverPreviewPresenter& presenter, Duration previewDelay,
                                                       QObject* parent)
    : QObject(parent), m_scheduler(scheduler), m_hoverCopy(hoverCopy), m_presenter(presenter),
      m_previewDelay(previewDelay)
{
}

ShotHoverPreviewController::~ShotHoverPreviewController()
{
    // Drops the pending presentation and the window connections. The presenter and the shortcut
    // claim are left as they are.
    m_pending.cancel();
    removeObservers();
}

void ShotHoverPreviewController::request(const CaptureResult& capture, ShotHoverAnchor& anchor, bool isCopyEnabled,
                                         const QString& copyLabel, const QString& clickLabel,
                                         std::function<bool()> copyShot)
{
    // Dismissing with no owner ends whatever an earlier request left, so at most one preview is
    // pending or shown. The old anchor is not asked to recheck the pointer.
    dismiss(std::nullopt, false);
    ShotHoverWindow* window = anchor.host().hoverWindow();
    // With no hover window the request ends here, after the earlier state is already cleared.
    if (!window)
        return;
    m_owner = anchor.owner();
    m_activeAnchor = &anchor;
    m_activeCapture = capture;
    m_activeCopyAction = std::move(copyShot);
    m_isCopyEnabled = isCopyEnabled;
    m_copyLabel = copyLabel;
    m_clickLabel = clickLabel;

    // These snapshots are what presentationDue compares against; a move or resize during the delay
    // makes them differ.
    const QRectF windowSnapshot = window->frame();
    const QRect anchorSnapshot = anchor.host().boundsInWindow();
    // The shortcut is claimed before the delay, so copying works while the card is still pending.
    configureCopyShortcut();
    observeInvalidation(*window);
    // The lambda holds QPointers, so it does nothing if the controller or the anchor is destroyed
    // before it fires.
    m_pending = m_scheduler.after(m_previewDelay, [self = QPointer(this), anchor = QPointer(&anchor), windowSnapshot,
                                                   anchorSnapshot] {
        if (self)
            self->presentationDue(anchor, windowSnapshot, anchorSnapshot);
    });
}

void ShotHoverPreviewController::presentationDue(QPointer<ShotHoverAnchor> anchor, QRectF windowSnapshot,
                                                 QRect anchorSnapshot)
{
    // The task has fired, so its handle is cleared first.
    m_pending = {};
    // Skips a stale callback: the anchor is gone, another owner's hover has taken over, or dismiss
    // cleared the capture.
    if (!anchor || m_owner != anchor->owner() || !m_activeCapture)
        return;
    ShotHoverWindow* parent = anchor->host().hoverWindow();
    if (anchor->isPreviewEnabled() && anchor->isPointerInside() && parent && parent->isVisible()
        && parent->frame() == windowSnapshot && anchor->host().boundsInWindow() == anchorSnapshot) {
        present(*m_activeCapture, *anchor, *parent);
        return;
    }
    // Any failed check dismisses with recheckPointer true, so the anchor can look at the pointer
    // again.
    dismiss(anchor->owner(), true);
}

void ShotHoverPreviewController::dismiss(const std::optional<QUuid>& owner, bool recheckPointer)
{
    // A dismiss naming another owner is ignored, so a late dismiss from an older cell cannot end a
    // newer preview.
    if (owner && owner != m_owner)
        return;
    m_pending.cancel();
    m_pending = {};
    m_hoverCopy.stop();
    m_owner.reset();
    // The anchor is told before its pointer and the capture are cleared.
    if (const QPointer<ShotHoverAnchor> anchor = m_activeAnchor)
        anchor->previewDidDismiss(recheckPointer);
    m_activeAnchor.clear();
    m_activeCapture.reset();
    m_activeCopyAction = {};
    removeObservers();
    if (m_presenter.isShown())
        m_presenter.close();
}

void ShotHoverPreviewController::configureCopyShortcut()
{
    // Stopping first means that turning copy off also drops an earlier claim.
    m_hoverCopy.stop();
    ShotHoverWindow* window = m_activeAnchor ? m_activeAnchor->host().hoverWindow() : nullptr;
    if (!m_isCopyEnabled || !window || !m_activeCapture || !m_activeCopyAction)
        return;
    const QRectF windowSnapshot = window->frame();
    const QRect anchorSnapshot = m_activeAnchor->host().boundsInWindow();
    // Repeats presentationDue's checks against fresh snapshots, and also requires that the anchor
    // is still hosted by the same window. The service gets this check together with the owner and
    // the capture id.
    auto isValid = [anchor = m_activeAnchor, window = QPointer(window), windowSnapshot, anchorSnapshot] {
        return anchor && window && anchor->isPreviewEnabled() && anchor->isPointerInside() && window->isVisible()
            && anchor->host().hoverWindow() == window.data() && window->frame() == windowSnapshot
            && anchor->host().boundsInWindow() == anchorSnapshot;
    };
    m_hoverCopy.begin(m_activeAnchor->owner(), m_activeCapture->id, std::move(isValid), m_activeCopyAction);
}

void ShotHoverPreviewController::observeInvalidation(ShotHoverWindow& window)
{
    removeObservers();
    // Moving and resizing dismiss with a pointer recheck; closing, hiding and destruction dismiss
    // without one.
    m_observers.push_back(connect(&window, &ShotHoverWindow::moved, this, [this] { dismiss(std::nullopt, true); }));
    m_observers.push_back(connect(&window, &ShotHoverWindow::resized, this, [this] { dismiss(std::nullopt, true); }));
    m_observers.push_back(connect(&window, &ShotHoverWindow::closing, this, [this] { dismiss(std::nullopt, false); }));
    // visibilityChanged also fires when the window is uncovered, so dismiss runs only when the
    // window reads as not visible.
    m_observers.push_back(connect(&window, &ShotHoverWindow::visibilityChanged, this, [this, w = QPointer(&window)] {
        if (!w || !w->isVisible())
            dismiss(std::nullopt, false);
    }));
    // A window that goes away takes its preview with it.
    m_observers.push_back(connect(&window, &QObject::destroyed, this, [this] { dismiss(std::nullopt, false); }));
}

void ShotHoverPreviewController::removeObservers()
{
    for (const QMetaObject::Connection& observer : m_observers)
        disconnect(observer);
    m_observers.clear();
}

ShotHoverPreviewPresenter::Card ShotHoverPreviewController::card() const
{
    // Dereferences m_activeCapture, so callers check it first. canCopy is whether the service
    // holds the claim.
    return {*m_activeCapture, m_hoverCopy.isRegistered(), m_copyLabel, m_clickLabel};
}

void ShotHoverPreviewController::present(const CaptureResult&, ShotHoverAnchor& anchor, ShotHoverWindow& parent)
{
    const std::optional<QRectF> screen = parent.screenArea();
    // With no screen area the card is not shown, but the claim and the observers stay until a
    // dismiss.
    if (!screen)
        return;
    const QRectF frame = previewFrame(anchor.host().boundsOnScreen(), parent.shownFrame(), *screen, cardSize);
    m_presenter.show(card(), frame, parent);
}

void ShotHoverPreviewController::updateHints(const QUuid& owner, bool isCopyEnabled, const QString& copyLabel,
                                             const QString& clickLabel)
{
    // Hints from another owner, or when no owner is active, are ignored.
    if (owner != m_owner)
        return;
    if (isCopyEnabled == m_isCopyEnabled && copyLabel == m_copyLabel && clickLabel == m_clickLabel)
        return;
    const bool copyChanged = isCopyEnabled != m_isCopyEnabled;
    m_isCopyEnabled = isCopyEnabled;
    m_copyLabel = copyLabel;
    m_clickLabel = clickLabel;
    // Only a change of isCopyEnabled claims the shortcut again; label changes just refresh a shown
    // card.
    if (copyChanged)
        configureCopyShortcut();
    if (m_activeCapture && m_presenter.isShown())
        m_presenter.update(card());
}

QRectF ShotHoverPreviewController::previewFrame(const QRectF& thumbnail, const QRectF& shelf, const QRectF& screen,
                                                const QSizeF& size)
{
    // Example: screen (0,0,1440,900) gives area x 8…1432 and y 8…892. A thumbnail centred at x=100
    // gives x=max(-60,8)=8. A shelf top of 700 gives y=min(max(428,8),628)=428.
    const QRectF area = screen.adjusted(8, 8, -8, -8);
    const double width = std::min(size.width(), area.width());
    const double height = std::min(size.height(), area.height());
    // y grows upwards: the rectangle's top() is its lowest edge.
    const double x = std::min(std::max(thumbnail.center().x() - width / 2, area.left()), area.right() - width);
    const double y = std::min(std::max(shelf.top() - height - 8, area.top()), area.bottom() - height);
    return {x, y, width, height};
}

}  // namespace corvalume
