/*
 * Runs one thumbnail's hover state. Pointer events reconcile at once. Geometry, window and
 * configuration changes end a hover that no longer holds, then schedule reconcileHover for the
 * scheduler's next turn. reconcileHover re-tests the pointer through the host and either starts a
 * hover or ends one. Starting a hover records the cell's frame, reports true and asks the
 * controller for a preview. A later change of frame ends that hover. After a dismissal, the
 * hover-off report is posted so that a hover resumed in the meantime suppresses it.
 */
#include "Presentation/ShotHoverAnchor.h"

#include "Presentation/ShotHoverPreviewController.h"
#include "Presentation/ShotHoverWindow.h"

namespace corvalume {

ShotHoverAnchor::ShotHoverAnchor(Scheduler& scheduler, ShotHoverAnchorHost& host, QObject* parent)
    : QObject(parent), m_scheduler(scheduler), m_host(host)
{
}

ShotHoverAnchor::~ShotHoverAnchor()
{
    // Pending tasks hold only guarded pointers, but cancelling them keeps them from running at
    // all.
    m_pointerRefresh.cancel();
    for (TaskHandle& report : m_deferredReports)
        report.cancel();
}

void ShotHoverAnchor::configure(Configuration c)
{
    // Computed before stop, because stop clears m_isPreviewEnabled.
    const bool sameShot = m_capture && m_capture->id == c.capture.id;
    const bool refreshNeeded = c.isEnabled && (!m_isPreviewEnabled || !sameShot);
    if (!sameShot || !c.isEnabled)
        stop();
    m_capture = std::move(c.capture);
    m_controller = c.controller;
    m_onHover = std::move(c.onHover);
    m_copyShot = std::move(c.copyShot);
    m_isCopyEnabled = c.isCopyEnabled;
    m_copyLabel = std::move(c.copyLabel);
    m_clickLabel = std::move(c.clickLabel);
    m_isPreviewEnabled = c.isEnabled;
    // An open preview takes the new copy state and labels.
    if (m_hovering && m_controller)
        m_controller->updateHints(m_owner, m_isCopyEnabled, m_copyLabel, m_clickLabel);
    if (refreshNeeded)
        schedulePointerRefresh();
}

void ShotHoverAnchor::stop()
{
    m_pointerRefresh.cancel();
    m_pointerRefresh = {};
    m_isPreviewEnabled = false;
    m_hovering = false;
    m_hoverFrame.reset();
    if (m_controller)
        m_controller->dismiss(m_owner, false);
}

void ShotHoverAnchor::geometryChanged()
{
    // The hover-off report is deferred here; the refresh scheduled next may start the hover again
    // at once.
    if (m_hovering && (!m_host.isPointerInside() || m_hoverFrame != m_host.boundsInWindow()))
        exitHover(true);
    schedulePointerRefresh();
}

void ShotHoverAnchor::windowChanged(bool inWindow)
{
    if (!inWindow)
        stop();
    else
        schedulePointerRefresh();
}

void ShotHoverAnchor::reconcileHover()
{
    if (m_isPreviewEnabled && m_capture && m_host.isPointerInside()) {
        const QRect frame = m_host.boundsInWindow();
        // A moved cell ends the old hover and starts a new one for the new frame, reporting false,
        // then true.
        if (m_hovering && m_hoverFrame != frame)
            exitHover(false);
        if (!m_hovering) {
            m_hovering = true;
            m_hoverFrame = frame;
            report(true);
            if (m_controller && m_capture) {
                // Holds the anchor weakly and the shot it was built for.
                auto guarded = [self = QPointer(this), builtFor = m_capture->id]() -> bool {
                    if (!self || !self->m_isPreviewEnabled || !self->m_host.isPointerInside() || !self->m_capture
                        || self->m_capture->id != builtFor)
                        return false;
                    // Copied before the call, so a configure during the call cannot destroy the
                    // running function.
                    const std::function<bool()> copy = self->m_copyShot;
                    return copy ? copy() : false;
                };
                m_controller->request(*m_capture, *this, m_isCopyEnabled, m_copyLabel, m_clickLabel,
                                      std::move(guarded));
            }
        }
        return;
    }
    if (m_hovering)
        exitHover(false);
}

void ShotHoverAnchor::exitHover(bool deferNotification)
{
    m_hovering = false;
    m_hoverFrame.reset();
    if (m_controller)
        m_controller->dismiss(m_owner, false);
    if (!deferNotification)
        report(false);
}

void ShotHoverAnchor::previewDidDismiss(bool recheckPointer)
{
    m_hovering = false;
    m_hoverFrame.reset();
    // Finished handles are pruned, so the list holds only reports still pending.
    std::erase_if(m_deferredReports, [](const TaskHandle& handle) { return !handle.isPending(); });
    m_deferredReports.push_back(m_scheduler.post([self = QPointer(this)] {
        // Skipped when a hover resumed before this turn.
        if (self && !self->m_hovering)
            self->report(false);
    }));
    if (recheckPointer)
        schedulePointerRefresh();
}

void ShotHoverAnchor::schedulePointerRefresh()
{
    m_pointerRefresh.cancel();
    m_pointerRefresh = {};
    if (!m_isPreviewEnabled)
        return;
    // At most one refresh is pending: each call cancels the previous one first.
    m_pointerRefresh = m_scheduler.post([self = QPointer(this)] {
        if (!self)
            return;
        // Cleared first, so the handle no longer refers to this running task.
        self->m_pointerRefresh = {};
        self->reconcileHover();
    });
}

void ShotHoverAnchor::report(bool hovering)
{
    // A copy, so the callback may reconfigure this anchor while it runs.
    if (const std::function<void(bool)> onHover = m_onHover)
        onHover(hovering);
}

}  // namespace corvalume
