#pragma once

#include "Models/CaptureResult.h"
#include "Support/Scheduler.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace corvalume {

class HoverCopyShortcutService;
class ShotHoverAnchor;
class ShotHoverWindow;

// Shows and hides the hover preview card's window. Main thread only.
class ShotHoverPreviewPresenter {
public:
    virtual ~ShotHoverPreviewPresenter() = default;
    struct Card {
        CaptureResult capture;
        bool canCopy = false;
        QString copyLabel;
        QString clickLabel;
    };
    // Shows the card at `frame` (layout space) above `parent`, fading in unless Reduce Motion is on.
    virtual void show(const Card& card, const QRectF& frame, ShotHoverWindow& parent) = 0;
    // Replaces the shown card's content in place: no new window, no fade.
    virtual void update(const Card& card) = 0;
    // Hides the window at once, also in the middle of its fade.
    virtual void close() = 0;
    virtual bool isShown() const = 0;
};

// The shelf's one hover preview: when an anchor reports the pointer resting on a thumbnail it claims
// Ctrl+C at once and, after the delay, shows the preview card just below the notch panel. It drops the
// preview, the pending presentation and the claim as soon as anything about the hover is stale: another
// request, the anchor leaving, the panel moving, resizing, closing or being hidden. Main thread only.
class ShotHoverPreviewController final : public QObject {
    Q_OBJECT

public:
    static constexpr Duration defaultDelay = std::chrono::milliseconds(120);
    static constexpr QSizeF cardSize{320, 264};

    ShotHoverPreviewController(Scheduler& scheduler, HoverCopyShortcutService& hoverCopy,
                               ShotHoverPreviewPresenter& presenter, Duration previewDelay = defaultDelay,
                               QObject* parent = nullptr);
    ~ShotHoverPreviewController() override;

    void request(const CaptureResult& capture, ShotHoverAnchor& anchor, bool isCopyEnabled, const QString& copyLabel,
                 const QString& clickLabel, std::function<bool()> copyShot);
    // Ends what `owner` requested; with no owner, whatever is pending or shown.
    void dismiss(const std::optional<QUuid>& owner = std::nullopt, bool recheckPointer = false);
    void updateHints(const QUuid& owner, bool isCopyEnabled, const QString& copyLabel, const QString& clickLabel);

    // Where the card goes, in the layout space (y up): centred under the thumbnail, its top 8 below the
    // panel's bottom, kept 8 inside the screen's usable area (and shrunk to it).
    static QRectF previewFrame(const QRectF& thumbnail, const QRectF& shelf, const QRectF& screen, const QSizeF& size);

    const std::optional<QUuid>& owner() const { return m_owner; }
    bool isPending() const { return m_pending.isPending(); }
    bool isShown() const { return m_presenter.isShown(); }

private:
    void configureCopyShortcut();
    void observeInvalidation(ShotHoverWindow& window);
    void removeObservers();
    void presentationDue(QPointer<ShotHoverAnchor> anchor, QRectF windowSnapshot, QRect anchorSnapshot);
    void present(const CaptureResult& capture, ShotHoverAnchor& anchor, ShotHoverWindow& parent);
    ShotHoverPreviewPresenter::Card card() const;

    Scheduler& m_scheduler;
    HoverCopyShortcutService& m_hoverCopy;
    ShotHoverPreviewPresenter& m_presenter;
    const Duration m_previewDelay;

    TaskHandle m_pending;
    std::optional<QUuid> m_owner;
    QPointer<ShotHoverAnchor> m_activeAnchor;
    std::vector<QMetaObject::Connection> m_observers;
    std::optional<CaptureResult> m_activeCapture;
    std::function<bool()> m_activeCopyAction;
    bool m_isCopyEnabled = true;
    QString m_copyLabel = QStringLiteral("Copy shot");
    QString m_clickLabel = QStringLiteral("Click shot to open");
};

}  // namespace corvalume
