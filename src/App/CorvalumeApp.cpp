#include "App/CorvalumeApp.h"

#include "App/TrayIcon.h"
#include "Platform/KeyboardLayout.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

namespace corvalume {

namespace {

// Until the window classes are wired in: no panel, and a card that lands at once.
class NoPanel final : public NotchPanelShowing {
public:
    void show() override {}
};

class NoCard final : public CaptureCardPresenting {
public:
    void present(const CaptureResult&) override {}
    void dismiss() override {}
    void landInShelf(std::function<void()> completion) override
    {
        if (completion)
            completion();
    }
};

}  // namespace

CorvalumeApp::CorvalumeApp()
    : m_store(m_services.storeServices()),
      m_relauncher(ProcessRelauncher::forThisProcess(m_services.scheduler)),
      m_delegate(m_store, m_services.captureShortcut, m_services.bothShift,
                 AppDelegateEnvironment{
                     .makePanelController = [this](CaptureStore& store) { return makePanelController(store); },
                     .makeCardController = [this](CaptureStore& store) { return makeCardController(store); },
                     .relauncher = m_relauncher,
                     .terminate = [this] { quit(); },
                 }),
      m_menu(m_store, m_services.permissions, [this] { quit(); }),
      m_tray(std::make_unique<QSystemTrayIcon>()),
      m_panelMenu(m_menu.menu(), [] { return QSystemTrayIcon::isSystemTrayAvailable(); }),
      m_signals([this](int) { quit(); })
{
    // Shortcut names read the session's layout ("Ctrl+Shift+É" under a French one).
    if (m_services.keyboardLayout.isAvailable())
        KeyboardLayout::setSystem(&m_services.keyboardLayout);
    m_tray->setIcon(trayIcon());
    m_tray->setToolTip(QStringLiteral("Corvalume"));
    m_tray->setContextMenu(&m_menu.menu());
    // A left click opens the same menu, as a menu-bar item does.
    connect(m_tray.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            m_menu.menu().popup(QCursor::pos());
    });
    qApp->installEventFilter(&m_panelMenu);
}

CorvalumeApp::~CorvalumeApp()
{
    if (KeyboardLayout::system() == &m_services.keyboardLayout)
        KeyboardLayout::setSystem(nullptr);
    qApp->removeEventFilter(&m_panelMenu);
}

int CorvalumeApp::exec()
{
    // Shown even without a tray: Qt embeds the icon as soon as a tray appears.
    m_tray->show();
    QTimer::singleShot(0, &m_delegate, &AppDelegate::applicationDidFinishLaunching);
    const int status = QApplication::exec();
    m_delegate.applicationWillTerminate();
    m_tray->hide();
    return status;
}

std::unique_ptr<NotchPanelShowing> CorvalumeApp::makePanelController(CaptureStore&)
{
    return std::make_unique<NoPanel>();
}

std::unique_ptr<CaptureCardPresenting> CorvalumeApp::makeCardController(CaptureStore&)
{
    return std::make_unique<NoCard>();
}

void CorvalumeApp::quit()
{
    // A second request while ending (the menu, a relaunch, another signal) changes nothing.
    QCoreApplication::exit(0);
}

}  // namespace corvalume
