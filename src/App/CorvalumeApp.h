#pragma once

#include "App/AppDelegate.h"
#include "App/AppMenu.h"
#include "App/AppServices.h"
#include "App/NotchViewParts.h"
#include "App/PanelContextMenu.h"
#include "App/ProcessRelauncher.h"
#include "App/TerminationSignals.h"
#include "Platform/Linux/PortalMotionPreference.h"
#include "Platform/Linux/XcbCompositorWatch.h"
#include "Platform/Linux/XcbFocusReturn.h"
#include "Platform/Linux/XcbHoverPointer.h"
#include "Platform/Linux/XcbStackKeeper.h"
#include "Stores/CaptureStore.h"
#include "Support/FrameClock.h"
#include "Support/FrameTicker.h"
#include "Windows/QtNotchScreenSource.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QScreen;
class QSystemTrayIcon;

namespace corvalume {

class SingleInstance;

// The running application and its composition root: it builds, in this order, every real backend and
// service (AppServices), the desktop pieces the windows work through, the store, what the views are given
// (NotchViewParts), and the delegate that builds the notch panel and the capture card with their views
// once launching has finished; then the menu in the tray (or on the panel's right-click when there is no
// tray). Members are declared in the order they are built, so each goes away before what it uses. Needs
// a QApplication on X11.
//
// It is the session's running instance: a later start that hands over opens the panel, and from the
// moment it is asked to end (or has started its successor) later starts wait for it to end instead.
class CorvalumeApp final : public QObject {
    Q_OBJECT

public:
    // `instance` has been claimed and outlives the application.
    explicit CorvalumeApp(SingleInstance& instance);
    ~CorvalumeApp() override;

    // Launches, runs the event loop until the application is asked to end, runs the termination steps
    // and returns the exit status.
    int exec();

private:
    std::unique_ptr<NotchPanelShowing> makePanelController(CaptureStore& store);
    std::unique_ptr<CaptureCardPresenting> makeCardController(CaptureStore& store);
    // The screen the notch panel is on (the primary one until the panel exists): its views' frames come at
    // that screen's rate.
    QScreen* panelScreen() const;
    std::unique_ptr<FrameTicker> makePanelTicker() const;
    void launch();
    // A later start handed over: the panel opens, once launching has finished.
    void activate();
    void quit();

    SingleInstance& m_instance;
    bool m_launched = false;
    bool m_activationPending = false;
    // Ahead of everything it ends: a second signal while the rest closes down still reaches it, and changes
    // nothing, instead of meeting the default action that would end the process mid-way. It leaves the
    // signals ignored, for what closes down after it (Qt itself) and until the process has ended.
    TerminationSignals m_signals;
    AppServices m_services;

    // What the notch panel, its views and the capture card work through, besides the store.
    XcbHoverPointer m_hoverPointer;  // the shelf's pointer and window-stack checks
    SchedulerFrameClock m_clock{m_services.scheduler};
    PortalMotionPreference m_motion;
    QtNotchScreenSource m_screens;
    XcbCompositorWatch m_compositor;
    XcbFocusReturn m_focusReturn;
    // The panel, the card and the preview above the application windows, whatever the window manager does.
    XcbStackKeeper m_stackKeeper;

    CaptureStore m_store;
    ProcessRelauncher m_relauncher;

    // The notch panel's window once it exists; before the view parts, whose tickers ask for its screen.
    QPointer<QWidget> m_panelWindow;

    NotchViewParts m_viewParts{{
        .scheduler = m_services.scheduler,
        .clock = m_clock,
        .motion = m_motion,
        .fileRevealer = m_services.fileRevealer,
        .makeTicker = [this] { return makePanelTicker(); },
        .hoverCopy = m_services.hoverCopy,
        .hoverPointer = &m_hoverPointer,
        .isCompositing = [this] { return m_compositor.isCompositing(); },
        .watchGlobalInput = [this] { return m_services.globalInput.subscriber(); },
    }};

    // The notch panel's own frames and input stream.
    QtFrameTicker m_panelTicker;
    QtFrameTicker m_panelViewTicker;
    std::unique_ptr<GlobalInputMonitor> m_panelInput;

    AppDelegate m_delegate;
    AppMenu m_menu;
    std::unique_ptr<QSystemTrayIcon> m_tray;
    PanelContextMenu m_panelMenu;
};

}  // namespace corvalume
