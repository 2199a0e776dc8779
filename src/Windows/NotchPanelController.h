#pragma once

#include "Presentation/NotchMotion.h"
#include "Presentation/NotchScreenSource.h"
#include "Support/Scheduler.h"

#include <QObject>
#include <QPointF>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace corvalume {

class CaptureStore;
class FrameClock;
class FrameTicker;
class GlobalInputMonitor;
class MotionPreference;
class NotchAttentionMonitor;
class NotchPanel;
class NotchPresentation;
class NotchRootView;
class ShotDropHostingView;

// What the panel controller works through. The references must outlive the controller. In the product:
// the application's QtScheduler, a SchedulerFrameClock over it, two QtFrameTickers, PortalMotionPreference,
// QtNotchScreenSource, a subscriber of the SharedGlobalInputMonitor that the both-Shift chord also uses,
// and XcbFocusReturn::returnFocus; the application also connects XcbCompositorWatch to
// panel().setCompositing. Tests use the manual clock and tickers and fake screens.
struct NotchPanelEnvironment {
    Scheduler& scheduler;          // deferred re-aims and the attention monitor's poll
    FrameClock& clock;             // monotonic seconds for the springs
    FrameTicker& ticker;           // frame steps while a spring moves
    FrameTicker& viewTicker;       // the root view's own animations (mascot, spinner) while they move
    MotionPreference& motion;      // Reduce Motion
    NotchScreenSource& screens;    // where the notch is
    // Clicks in other applications, for the attention monitor; absent: only this application's input.
    GlobalInputMonitor* globalInput = nullptr;
    // The pointer in the bottom-left, y-up space; absent: the system pointer.
    std::function<QPointF()> mouseLocation;
    // Whether a mouse button is held anywhere; absent: this application's buttons and the global input.
    std::function<bool()> mouseButtonDown;
    // Gives the keyboard back to the window that had it before the panel took it; absent: nothing.
    std::function<void()> returnKeyboardFocus;
};

// Owns the notch window: the panel, its presentation, the two springs, the content host that is also the
// drop target, the root view and the attention monitor. Keeps the panel's size and place in step with
// what the store requests (expanded or collapsed, which page) and with the screens; re-aims the springs
// when the request changes and steps them on the frame ticker until they settle, never shrinking from under
// a drag that came in over the panel; hides the panel while the export folder chooser is up; decides when
// the attention monitor watches; hands the keyboard back after a collapse; writes the geometry trace when
// CORVALUME_GEOMETRY_LOG names a file. Main thread only.
class NotchPanelController : public QObject {
    Q_OBJECT

public:
    NotchPanelController(CaptureStore& store, NotchPanelEnvironment environment, QObject* parent = nullptr);
    ~NotchPanelController() override;

    // Puts the panel on screen without activating anything (not while the export chooser is up, nor while
    // the screen is locked).
    void show();
    // Takes the panel off the screen while the screen is locked, and puts it back after.
    void setScreenLocked(bool locked);

    // The widget shown in the expanded layer, under the strip; the controller's root view takes it over.
    void setExpandedContent(QWidget* content);

    // Largest size the panel takes for a collapsed size: the largest page, grown to the collapsed size.
    static QSizeF maximumSize(const QSizeF& collapsedSize);

    NotchPanel& panel() const { return *m_panel; }
    NotchPresentation& presentation() const { return *m_presentation; }
    NotchRootView& rootView() const { return *m_rootView; }
    ShotDropHostingView& host() const { return *m_host; }
    NotchAttentionMonitor& attentionMonitor() const { return *m_attentionMonitor; }
    bool isExportPresented() const { return m_isExportPresented; }
    std::optional<NotchScreen> currentScreen() const { return m_currentScreen; }
    QSizeF collapsedSize() const { return m_collapsedSize; }

private:
    bool configureGeometry();
    void resynchronize(const QString& reason);
    void requestChanged();
    void animateToTarget();
    void apply(const NotchMotion::Sample& sample, const NotchSizeMotion::Sample& sizeSample, double time,
               const QString& reason);
    void tick();
    void startTicker();
    void stopTicker();
    void releaseCollapsedKeyFocus();
    void updateAttentionMonitoring();
    void setExportPresented(bool presented);
    void logGeometry(const NotchMotion::Sample& sample, const NotchSizeMotion::Sample& sizeSample, double time,
                     const QString& reason);
    QSizeF targetSize() const;
    double requestedProgress() const;

    QPointer<CaptureStore> m_store;
    NotchPanelEnvironment m_environment;
    std::unique_ptr<NotchPanel> m_panel;
    NotchPresentation* m_presentation = nullptr;  // owned by the controller (QObject child)
    NotchRootView* m_rootView = nullptr;          // owned by the host
    ShotDropHostingView* m_host = nullptr;        // owned by the panel
    std::unique_ptr<NotchAttentionMonitor> m_attentionMonitor;
    NotchMotion m_motion{0, 0};
    NotchSizeMotion m_sizeMotion{QSizeF(), QSizeF(), QSizeF(), 0};
    std::optional<NotchScreen> m_currentScreen;
    QSizeF m_collapsedSize;
    std::optional<QSizeF> m_sizeUnderDrag;  // the panel's size as the drag over it came in
    bool m_tickerRunning = false;
    bool m_isExportPresented = false;
    bool m_isScreenLocked = false;
    bool isHidden() const { return m_isExportPresented || m_isScreenLocked; }
    TaskHandle m_pendingReaim;
};

}  // namespace corvalume
