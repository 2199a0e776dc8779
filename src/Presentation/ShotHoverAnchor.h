#pragma once

#include "Models/CaptureResult.h"
#include "Support/Scheduler.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QUuid>

#include <functional>
#include <optional>

namespace corvalume {

class ShotHoverPreviewController;
class ShotHoverWindow;

// Where an anchor sits: the thumbnail cell's widget answers for it. Main thread only.
class ShotHoverAnchorHost {
public:
    virtual ~ShotHoverAnchorHost() = default;
    // The window the cell is in; null when it is in none.
    virtual ShotHoverWindow* hoverWindow() const = 0;
    // The cell's bounds in its window's coordinates.
    virtual QRect boundsInWindow() const = 0;
    // The cell's bounds on screen, in the layout space.
    virtual QRectF boundsOnScreen() const = 0;
    // The pointer really rests on the visible part of the cell: its window is shown and visible, the cell
    // is shown and not clipped away, the pointer lies inside (left and top edges inside, right and bottom
    // outside) and no other window covers that point.
    virtual bool isPointerInside() const = 0;
};

// Turns the pointer resting on one shelf thumbnail into hover reports to the shelf, a preview request to
// the shelf's preview controller, and a guarded copy action: Ctrl+C copies for this thumbnail only while
// the pointer still rests on it. Pointer events are not trusted alone: every decision re-tests the
// pointer through the host. Main thread only.
class ShotHoverAnchor final : public QObject {
    Q_OBJECT

public:
    ShotHoverAnchor(Scheduler& scheduler, ShotHoverAnchorHost& host, QObject* parent = nullptr);
    ~ShotHoverAnchor() override;

    struct Configuration {
        CaptureResult capture;
        ShotHoverPreviewController* controller = nullptr;
        bool isEnabled = false;
        bool isCopyEnabled = true;
        QString copyLabel = QStringLiteral("Copy shot");
        QString clickLabel = QStringLiteral("Click shot to open");
        std::function<bool()> copyShot;
        std::function<void(bool hovering)> onHover;
    };
    // Takes the shelf's current arguments: another shot or disabling stops the hover; new labels pass on to
    // an open preview; becoming enabled re-checks the pointer on the next turn.
    void configure(Configuration configuration);
    // Ends the hover and this anchor's preview; reports only through the controller's dismissal.
    void stop();

    // Pointer and geometry events of the cell.
    void pointerEntered() { reconcileHover(); }
    void pointerMoved() { reconcileHover(); }
    void pointerExited() { exitHover(false); }
    // The cell moved, resized, was shown or hidden.
    void geometryChanged();
    // The cell entered a window (true) or left every window (false).
    void windowChanged(bool inWindow);

    // The controller dismissed this anchor's preview.
    void previewDidDismiss(bool recheckPointer);

    const QUuid& owner() const { return m_owner; }
    bool isPreviewEnabled() const { return m_isPreviewEnabled; }
    bool isHovering() const { return m_hovering; }
    const std::optional<CaptureResult>& capture() const { return m_capture; }
    ShotHoverAnchorHost& host() const { return m_host; }
    bool isPointerInside() const { return m_host.isPointerInside(); }

private:
    void reconcileHover();
    void exitHover(bool deferNotification);
    void schedulePointerRefresh();
    void report(bool hovering);

    Scheduler& m_scheduler;
    ShotHoverAnchorHost& m_host;
    const QUuid m_owner = QUuid::createUuid();
    bool m_isPreviewEnabled = false;
    std::optional<CaptureResult> m_capture;
    QPointer<ShotHoverPreviewController> m_controller;
    std::function<void(bool)> m_onHover;
    std::function<bool()> m_copyShot;
    bool m_isCopyEnabled = true;
    QString m_copyLabel = QStringLiteral("Copy shot");
    QString m_clickLabel = QStringLiteral("Click shot to open");
    bool m_hovering = false;
    std::optional<QRect> m_hoverFrame;
    TaskHandle m_pointerRefresh;
    std::vector<TaskHandle> m_deferredReports;
};

}  // namespace corvalume
