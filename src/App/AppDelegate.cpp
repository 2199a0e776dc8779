/*
 * Connects the capture store to the rest of the program once launching has finished.
 * applicationDidFinishLaunching starts the store, builds the panel and card controllers from the
 * environment's factories, and fills the store's hooks with lambdas that reach back through a
 * QPointer. After that the store's hooks drive the hot key and both-Shift chord through
 * configureCaptureShortcut and configureBothShift, which read the store's current settings each
 * time they run. A reopen releases both shortcuts, waits for the relauncher's report, and then
 * either terminates or restores them. applicationWillTerminate undoes what launching started.
 */
#include "App/AppDelegate.h"

#include "Services/BothShiftShortcutService.h"
#include "Services/GlobalShortcutService.h"
#include "Stores/CaptureStore.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace corvalume {

// Only keeps references and moves the environment in; nothing is registered or started until
// applicationDidFinishLaunching.
AppDelegate::AppDelegate(CaptureStore& store, GlobalShortcutService& shortcut, BothShiftShortcutService& bothShift,
                         AppDelegateEnvironment environment, QObject* parent)
    : QObject(parent),
      m_store(store),
      m_shortcut(shortcut),
      m_bothShift(bothShift),
      m_environment(std::move(environment))
{
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching()
{
    // No taskbar entry and no window of its own: the panel and card windows keep off the taskbar
    // themselves, and closing a window never ends the program (see main).

    // The store's hooks are still unset here, so whatever it would report while starting is skipped.
    m_store.start();

    // Built after the store has started, so the panel factory receives a running store.
    m_panelController = m_environment.makePanelController(m_store);
    m_panelController->show();

    m_cardController = m_environment.makeCardController(m_store);

    // Every hook below checks this guard, so a hook the store fires after the delegate is
    // destroyed does nothing instead of touching freed members.
    const QPointer<AppDelegate> self(this);
    m_store.onPresentCard = [self](const CaptureResult& capture) {
        if (self && self->m_cardController)
            self->m_cardController->present(capture);
    };
    m_store.onDismissCard = [self] {
        if (self && self->m_cardController)
            self->m_cardController->dismiss();
    };
    // Calls the completion itself when there is no card or no delegate, so whoever waits on a
    // landing still continues.
    m_store.onLandCard = [self](std::function<void()> completion) {
        if (self && self->m_cardController)
            self->m_cardController->landInShelf(std::move(completion));
        else if (completion)
            completion();
    };

    m_bothShift.setOnTrigger([self] {
        if (self)
            self->m_store.captureFrontmost();
    });
    m_store.onShortcutSettingsChanged = [self] {
        if (self)
            self->configureBothShift();
    };
    // Set before configureBothShift runs, so the store already holds the chord's unavailability
    // reason when availability is first decided.
    m_store.setBothShiftUnavailableReason(m_bothShift.unavailableReason());
    configureBothShift();

    m_shortcut.setOnCapture([self] {
        if (self)
            self->m_store.captureFrontmost();
    });
    // Without a delegate the registration reports failure with parameterErrorStatus rather than
    // leaving the store without an answer.
    m_store.onRegisterShortcut = [self](const CaptureShortcut& shortcut) {
        if (!self)
            return RegistrationResult::failure(RegistrationResult::parameterErrorStatus);
        return self->registerShortcut(shortcut);
    };
    m_store.onShortcutRecordingChanged = [self](bool recording) {
        if (self)
            self->shortcutRecordingChanged(recording);
    };
    configureCaptureShortcut();

    m_store.onReopen = [self] {
        if (self)
            self->reopenForPermissions();
    };
}

// Stops the store first, then releases the hot key and stops the chord; the hot key and chord
// handlers only call captureFrontmost on the store.
void AppDelegate::applicationWillTerminate()
{
    m_store.stop();
    m_shortcut.unregister();
    m_bothShift.stop();
}

RegistrationResult AppDelegate::registerShortcut(const CaptureShortcut& shortcut)
{
    // Availability follows whatever shortcut the service still holds after the attempt, not the
    // attempt's own result.
    const RegistrationResult result = m_shortcut.registerShortcut(shortcut);
    // A failed attempt leaves the previous hot key in force, and with it the store's availability.
    m_store.setShortcutAvailable(m_shortcut.registeredShortcut().has_value());
    return result;
}

void AppDelegate::shortcutRecordingChanged(bool recording)
{
    // While recording, the hot key is released, and configureBothShift sees isRecordingShortcut
    // and stops the chord; when recording ends, both are set up again from the store's current
    // settings.
    if (recording) {
        m_shortcut.unregister();
        configureBothShift();
    } else {
        configureCaptureShortcut();
        configureBothShift();
    }
}

void AppDelegate::configureBothShift()
{
    // The chord runs only when all three hold; turning any one off stops it and marks it
    // unavailable.
    const bool shouldRun = m_store.bothShiftEnabled() && m_store.accessibilityGranted() && !m_store.isRecordingShortcut();
    if (shouldRun) {
        // Availability is whatever start() returns, so a start that fails leaves the chord marked
        // unavailable.
        m_store.setBothShiftAvailable(m_bothShift.start());
    } else {
        m_bothShift.stop();
        m_store.setBothShiftAvailable(false);
    }
}

void AppDelegate::configureCaptureShortcut()
{
    // While a shortcut is being recorded nothing is registered; shortcutRecordingChanged calls
    // this again once recording ends.
    if (m_store.isRecordingShortcut())
        return;
    const RegistrationResult result = m_shortcut.registerShortcut(m_store.captureShortcut());
    m_store.setShortcutAvailable(result.isSuccess());
    if (result.isSuccess())
        return;
    // On failure the store receives the diagnostic and a status message naming the shortcut's
    // label.
    m_store.setShortcutError(result.diagnostic());
    m_store.setStatusMessage(m_store.captureShortcutLabel() + u" is unavailable. Choose another shortcut in settings."_s);
}

void AppDelegate::reopenForPermissions()
{
    // Both shortcuts are free before the new instance starts, so it can take them.
    m_shortcut.unregister();
    m_bothShift.stop();
    m_store.setBothShiftAvailable(false);

    const QPointer<AppDelegate> self(this);
    // The relauncher reports later on the main thread, never inside this call, so the delegate may
    // be gone by then; the guard covers that.
    m_environment.relauncher.relaunch([self](std::optional<QString> error) {
        if (self)
            self->finishReopen(error);
    });
}

void AppDelegate::finishReopen(const std::optional<QString>& error)
{
    // No error means the new instance started, so this one ends; otherwise both shortcuts released
    // in reopenForPermissions are set up again.
    if (!error) {
        m_environment.terminate();
        return;
    }
    m_store.setStatusMessage(u"Could not reopen: "_s + *error);
    configureCaptureShortcut();
    configureBothShift();
}

}  // namespace corvalume
