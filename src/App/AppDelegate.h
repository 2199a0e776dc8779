#pragma once

#include "Models/CaptureResult.h"
#include "Services/RegistrationResult.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace corvalume {

class BothShiftShortcutService;
class CaptureShortcut;
class CaptureStore;
class GlobalShortcutService;

// The notch panel as the application drives it: built hidden, then brought on screen once.
class NotchPanelShowing {
public:
    virtual ~NotchPanelShowing() = default;
    NotchPanelShowing() = default;
    NotchPanelShowing(const NotchPanelShowing&) = delete;
    NotchPanelShowing& operator=(const NotchPanelShowing&) = delete;

    virtual void show() = 0;
};

// The floating capture card as the store's card hooks drive it.
class CaptureCardPresenting {
public:
    virtual ~CaptureCardPresenting() = default;
    CaptureCardPresenting() = default;
    CaptureCardPresenting(const CaptureCardPresenting&) = delete;
    CaptureCardPresenting& operator=(const CaptureCardPresenting&) = delete;

    virtual void present(const CaptureResult& capture) = 0;
    virtual void dismiss() = 0;
    virtual void landInShelf(std::function<void()> completion) = 0;
};

// Starts a second, independent instance of this program.
class ApplicationRelaunching {
public:
    virtual ~ApplicationRelaunching() = default;
    ApplicationRelaunching() = default;
    ApplicationRelaunching(const ApplicationRelaunching&) = delete;
    ApplicationRelaunching& operator=(const ApplicationRelaunching&) = delete;

    // Reports once, on the main thread and never inside the call: nothing when the new instance started,
    // else the reason it did not, as the system words it.
    virtual void relaunch(std::function<void(std::optional<QString> error)> done) = 0;
};

// What the delegate builds and calls besides the store and the two shortcut services.
struct AppDelegateEnvironment {
    std::function<std::unique_ptr<NotchPanelShowing>(CaptureStore&)> makePanelController;
    std::function<std::unique_ptr<CaptureCardPresenting>(CaptureStore&)> makeCardController;
    ApplicationRelaunching& relauncher;
    // Asks the application to end; it then runs applicationWillTerminate() from its event loop.
    std::function<void()> terminate;
};

// The top of the program: when launching finishes it starts the store, builds the notch panel and the
// capture card, connects the store's hooks to them and to the capture hot key and the both-Shift chord,
// and keeps the hot key registered and the chord running as the store's state asks. It relaunches the
// program after a permission change and stops everything at termination. Every hook it installs holds it
// weakly. Main thread only.
class AppDelegate final : public QObject {
    Q_OBJECT

public:
    // The store and both services must outlive the delegate. Constructing starts nothing.
    AppDelegate(CaptureStore& store, GlobalShortcutService& shortcut, BothShiftShortcutService& bothShift,
                AppDelegateEnvironment environment, QObject* parent = nullptr);
    ~AppDelegate() override;

    CaptureStore& store() const { return m_store; }
    // Absent until launching has finished.
    NotchPanelShowing* panelController() const { return m_panelController.get(); }
    CaptureCardPresenting* cardController() const { return m_cardController.get(); }

    // Once, from the event loop after the application has started.
    void applicationDidFinishLaunching();
    // Once, as the application ends: the store stops, the hot key is released, the chord stops.
    void applicationWillTerminate();

private:
    void configureBothShift();
    void configureCaptureShortcut();
    void reopenForPermissions();
    void finishReopen(const std::optional<QString>& error);
    RegistrationResult registerShortcut(const CaptureShortcut& shortcut);
    void shortcutRecordingChanged(bool recording);

    CaptureStore& m_store;
    std::unique_ptr<NotchPanelShowing> m_panelController;
    GlobalShortcutService& m_shortcut;
    BothShiftShortcutService& m_bothShift;
    std::unique_ptr<CaptureCardPresenting> m_cardController;
    AppDelegateEnvironment m_environment;
};

}  // namespace corvalume
