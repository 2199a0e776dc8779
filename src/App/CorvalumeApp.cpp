/*
 * Builds and runs the application around the store: it wraps the notch panel and capture card
 * controllers behind the interfaces the delegate expects, ties the tray icon and the panel's
 * right-click to the one menu, and drives launch, handover and shutdown. Control enters through
 * exec(), which queues launch() so that launching finishes inside the running event loop; a
 * handover that arrives earlier is held in m_activationPending and replayed. The menu, the
 * delegate's terminate hook and termination signals all end the application through quit().
 */
#include "App/CorvalumeApp.h"

#include "App/SingleInstance.h"
#include "App/TrayIcon.h"
#include "Platform/Linux/XcbDropWhereLetGo.h"
#include "Platform/Linux/XcbInputShape.h"
#include "Views/ExpandedNotchView.h"
#include "Views/ToolTipStyle.h"
#include "Windows/CaptureCardController.h"
#include "Windows/CaptureCardSurface.h"
#include "Windows/CaptureCardWindow.h"
#include "Windows/NotchPanel.h"
#include "Windows/NotchPanelController.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

namespace corvalume {

namespace {

// The notch panel, as the delegate shows it.
class NotchPanelWindows final : public NotchPanelShowing {
public:
    // Owns the controller, so the panel lives as long as this wrapper; show() only forwards.
    explicit NotchPanelWindows(std::unique_ptr<NotchPanelController> controller) : m_controller(std::move(controller))
    {
    }
    void show() override { m_controller->show(); }

private:
    std::unique_ptr<NotchPanelController> m_controller;
};

// The capture card, as the store's card hooks drive it. The capture service makes the card's pictures
// beside each screenshot's PNG and hands them to the card's window, so presenting a capture decodes nothing.
class CaptureCardWindows final : public CaptureCardPresenting {
public:
    // Installs the capture service's picture hooks: the service asks pictureSizes for what to
    // render and delivers the pictures straight to the card's surface, keyed by capture id.
    CaptureCardWindows(std::unique_ptr<CaptureCardController> controller, CaptureService& captures)
        : m_controller(std::move(controller)), m_captures(captures)
    {
        m_captures.pictureSizes = &CaptureCardWindow::pictureSizes;
        m_captures.onPictures = [&surface = m_controller->surface()](const QUuid& id, const CapturePictures& pictures) {
            surface.setPictures(id, pictures);
        };
    }
    // The service outlives this wrapper, so its hooks are emptied here, before m_controller and
    // its surface are destroyed; otherwise a later capture would call into a dead surface.
    ~CaptureCardWindows() override
    {
        m_captures.pictureSizes = {};
        m_captures.onPictures = {};
    }
    void present(const CaptureResult& capture) override { m_controller->present(capture); }
    void dismiss() override { m_controller->dismiss(); }
    void landInShelf(std::function<void()> completion) override { m_controller->landInShelf(std::move(completion)); }

private:
    std::unique_ptr<CaptureCardController> m_controller;
    CaptureService& m_captures;
};

}  // namespace

// Initialisation follows member order: the services exist before the store is given their
// references, and the store before the delegate and the menu that drive it. The panel menu is
// given a way to ask whether a system tray exists, not a fixed answer.
CorvalumeApp::CorvalumeApp(SingleInstance& instance)
    : m_instance(instance),
      m_signals([this](int) { quit(); }, TerminationSignals::Afterwards::ignored),
      m_store(m_services.storeServices()),
      m_relauncher(ProcessRelauncher::forThisProcess(m_services.scheduler, &instance)),
      m_delegate(m_store, m_services.captureShortcut, m_services.bothShift,
                 AppDelegateEnvironment{
                     .makePanelController = [this](CaptureStore& store) { return makePanelController(store); },
                     .makeCardController = [this](CaptureStore& store) { return makeCardController(store); },
                     .relauncher = m_relauncher,
                     .terminate = [this] { quit(); },
                 }),
      m_menu(m_store, [this] { quit(); }),
      m_tray(std::make_unique<QSystemTrayIcon>()),
      m_panelMenu(m_menu.menu(), [] { return QSystemTrayIcon::isSystemTrayAvailable(); })
{
    ToolTipStyle::apply();
    // Both panel tickers pace themselves to the panel's screen, which is the primary screen until
    // the panel window exists.
    for (QtFrameTicker* ticker : {&m_panelTicker, &m_panelViewTicker})
        ticker->setScreenSource([this] { return panelScreen(); });
    m_tray->setIcon(trayIcon());
    m_tray->setToolTip(QStringLiteral("Corvalume"));
    m_tray->setContextMenu(&m_menu.menu());
    // A left click opens the same menu, as a menu-bar item does.
    connect(m_tray.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Other activation reasons, such as the context click, are left to the context menu set
        // above.
        if (reason == QSystemTrayIcon::Trigger)
            m_menu.menu().popup(QCursor::pos());
    });
    // Installed on the whole application, so the panel menu sees events for every window,
    // including the panel created later.
    qApp->installEventFilter(&m_panelMenu);
    // Set last, once everything activate() reaches is built; the destructor clears it first
    // because the SingleInstance outlives this object.
    m_instance.onActivate = [this] { activate(); };
}

CorvalumeApp::~CorvalumeApp()
{
    m_instance.onActivate = nullptr;
    qApp->removeEventFilter(&m_panelMenu);
}

int CorvalumeApp::exec()
{
    // Shown even without a tray: Qt embeds the icon as soon as a tray appears.
    m_tray->show();
    // A zero-delay timer runs launch() from inside the event loop once exec() has started it.
    QTimer::singleShot(0, this, &CorvalumeApp::launch);
    const int status = QApplication::exec();
    // The termination steps run after the loop has returned, whatever asked it to end.
    m_delegate.applicationWillTerminate();
    m_tray->hide();
    return status;
}

std::unique_ptr<NotchPanelShowing> CorvalumeApp::makePanelController(CaptureStore& store)
{
    // Kept in a member because the panel's environment receives only a raw pointer to the input
    // stream.
    m_panelInput = m_services.globalInput.subscriber();
    auto controller = std::make_unique<NotchPanelController>(
        store, NotchPanelEnvironment{
                   .scheduler = m_services.scheduler,
                   .clock = m_clock,
                   .ticker = m_panelTicker,
                   .viewTicker = m_panelViewTicker,
                   .motion = m_motion,
                   .screens = m_screens,
                   .globalInput = m_panelInput.get(),
                   .returnKeyboardFocus = [this] { m_focusReturn.returnFocus(); },
               });
    controller->setExpandedContent(new ExpandedNotchView(store, m_viewParts.environment()));
    // The lock state is read once and then followed, so the controller and the stack keeper are
    // right from the start even when the application launches on a locked screen.
    const bool locked = m_services.screenLock.isLocked();
    controller->setScreenLocked(locked);
    connect(&m_services.screenLock, &ScreenLock::lockedChanged, controller.get(),
            &NotchPanelController::setScreenLocked);
    m_stackKeeper.setScreenLocked(locked);
    connect(&m_services.screenLock, &ScreenLock::lockedChanged, &m_stackKeeper, &XcbStackKeeper::setScreenLocked);

    NotchPanel& panel = controller->panel();
    // A QPointer, so panelScreen() falls back to the primary screen if the panel window is
    // destroyed.
    m_panelWindow = &panel;
    panel.setInputRegion = [](QWindow& window, const QRegion& region) { setXcbInputShape(window, region); };
    panel.announceShape = [](QWindow& window) { announceXcbShape(window); };
    // The same pattern as the lock: the current compositing state now, then each change.
    panel.setCompositing(m_compositor.isCompositing());
    connect(&m_compositor, &CompositorWatch::compositingChanged, &panel, &NotchPanel::setCompositing);
    m_panelMenu.setPanelWindow(&panel);
    return std::make_unique<NotchPanelWindows>(std::move(controller));
}

std::unique_ptr<CaptureCardPresenting> CorvalumeApp::makeCardController(CaptureStore& store)
{
    // One callable shared by the controller and its environment, so both ask the motion preference
    // at the moment they animate.
    const auto reduceMotion = [this] { return m_motion.reduceMotion(); };
    auto controller = std::make_unique<CaptureCardController>(
        store, true, reduceMotion,
        CaptureCardEnvironment::standard(
            store, [this] { return m_compositor.isCompositing(); }, [this] { m_focusReturn.returnFocus(); },
            reduceMotion, XcbDropWhereLetGo{}));
    // The wrapper installs the capture service's picture hooks and removes them again, so they
    // exist exactly as long as the card.
    return std::make_unique<CaptureCardWindows>(std::move(controller), m_services.captureService);
}

QScreen* CorvalumeApp::panelScreen() const
{
    return m_panelWindow ? m_panelWindow->screen() : QGuiApplication::primaryScreen();
}

std::unique_ptr<FrameTicker> CorvalumeApp::makePanelTicker() const
{
    auto ticker = std::make_unique<QtFrameTicker>();
    // Each call makes a fresh ticker; the view parts call this for every view that animates and
    // for the preview window.
    ticker->setScreenSource([this] { return panelScreen(); });
    return ticker;
}

void CorvalumeApp::launch()
{
    m_delegate.applicationDidFinishLaunching();
    m_launched = true;
    // std::exchange both clears the flag and reports whether a handover came in before launching
    // finished, so it is answered once.
    if (std::exchange(m_activationPending, false))
        activate();
}

void CorvalumeApp::activate()
{
    // Before launch the panel does not exist yet; the request is remembered and launch() replays
    // it.
    if (!m_launched) {
        m_activationPending = true;
        return;
    }
    // An already expanded notch is left as it is; otherwise the shelf opens.
    if (!m_store.isExpanded())
        m_store.showShelf();
}

void CorvalumeApp::quit()
{
    // From now on a new start waits for this one to end. A second request while ending (the menu, a
    // relaunch, another signal) changes nothing.
    m_instance.setAnswering(false);
    // Status 0 becomes exec()'s return value once the loop unwinds; the termination steps there
    // still run.
    QCoreApplication::exit(0);
}

}  // namespace corvalume
