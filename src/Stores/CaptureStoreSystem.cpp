// What ties the store to the running desktop: start and stop, the front application a capture aims at,
// the two permissions, and the capture shortcut setting.
#include "Stores/CaptureStore.h"

#include "Platform/FrontApplicationTracker.h"
#include "Platform/ScreenLock.h"
#include "Platform/UserDefaults.h"
#include "Services/AssistedPasteServing.h"
#include "Stores/NotchIdleTimer.h"

#include <QCoreApplication>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace corvalume {

void CaptureStore::start()
{
    m_idleTimerStopped = false;
    refreshAutoCollapse(false);
    updateTarget(m_frontApplications.frontmostApplication());
    m_permissionsWatched = true;
    m_unansweredPermissionDelay = unansweredPermissionRetry;
    refreshPermissions();

    const QPointer<CaptureStore> self(this);
    m_activationObserver = connect(&m_frontApplications, &FrontApplicationTracker::applicationActivated, this,
                                   [this, self](const std::optional<RunningApplication>& application) {
                                       std::erase_if(m_activationTasks, [](const TaskHandle& t) { return !t.isPending(); });
                                       m_activationTasks.push_back(m_scheduler.post([self, application] {
                                           if (!self)
                                               return;
                                           // Another application in front ends a shortcut recording, as the
                                           // panel no longer being the key window does: a keyboard grab
                                           // keeps the panel from hearing of the focus change itself.
                                           if (self->m_isRecordingShortcut && application
                                               && application->pid != QCoreApplication::applicationPid())
                                               self->setRecordingShortcut(false);
                                           self->updateTarget(application);
                                           self->refreshPermissions();
                                       }));
                                   });
    // A locked screen shows nothing of this application: the panel closes, and a card on screen or on its
    // way goes onto the shelf without showing (posted: never from inside the lock's notification).
    if (m_screenLock) {
        m_screenLockObserver = connect(m_screenLock, &ScreenLock::lockedChanged, this, [this, self](bool locked) {
            if (!locked)
                return;
            std::erase_if(m_activationTasks, [](const TaskHandle& t) { return !t.isPending(); });
            m_activationTasks.push_back(m_scheduler.post([self] {
                if (self)
                    self->collapse();
            }));
        });
    }
    // Collapsed, the ticks do nothing; expanded, a permission granted meanwhile shows within one interval.
    m_permissionTimer = m_scheduler.every(permissionRefreshInterval, [self] {
        if (self && self->m_isExpanded)
            self->refreshPermissions();
    });
    // What the settings file met while loading (a file moved aside) is told once the application is up.
    if (std::vector<UserDefaultsProblem> problems = m_preferences.takeProblems(); !problems.empty()) {
        m_scheduler.post([self, problems = std::move(problems)] {
            if (self)
                self->reportPreferenceProblems(problems);
        });
    }
}

void CaptureStore::stop()
{
    m_idleTimerStopped = true;
    if (m_idleTimer)
        m_idleTimer->stop();

    ++m_batchPreparationRevision;
    m_batchPreparationTask.cancel();
    m_batchPreparationTask = {};
    setPreparingBatch(false);

    dropWaitingCopy();
    m_assistedPaste.stop();
    cancelCopyCollapse();
    // The recording ends without its hook: answering it would register the capture hot key again in a
    // process that is about to end, possibly after a new instance has taken it.
    assignRecordingShortcut(false, false);
    cancelLanding();

    m_permissionsWatched = false;
    m_permissionTimer.cancel();
    m_unansweredPermissionRetry.cancel();
    m_owedNoticeTask.cancel();
    QObject::disconnect(m_activationObserver);
    QObject::disconnect(m_screenLockObserver);
    for (TaskHandle& task : m_activationTasks)
        task.cancel();
    m_activationTasks.clear();
}

void CaptureStore::updateTarget(const std::optional<RunningApplication>& application)
{
    if (!application || application->pid == QCoreApplication::applicationPid() || !application->isRegular)
        return;
    // A window whose process cannot be told is aimed at by itself.
    if (application->pid <= 0 && !application->window)
        return;
    const QString name = application->localizedName.value_or(QString());
    m_lastExternalTarget = CaptureTarget{application->pid, name.isEmpty() ? u"Application"_s : name,
                                         application->bundleIdentifier.value_or(QString()),
                                         application->pid > 0 ? 0 : application->window};
}

void CaptureStore::refreshPermissions()
{
    const PermissionStatus status = m_permissions.status();
    if (status.accessibilityAnswered) {
        m_accessibilityAnswered = true;
        m_unansweredPermissionRetry.cancel();
        m_unansweredPermissionDelay = unansweredPermissionRetry;
        setAccessibilityGranted(status.accessibility);
    } else {
        // A session bus too busy to answer in time (at login, on a loaded machine) has not switched
        // accessibility off. Before the first answer it counts as granted: the both-Shift chord the user
        // turned on works from the start, and no warning shows on a guess. An answer of off, once it comes,
        // takes effect as any answer does.
        if (!m_accessibilityAnswered)
            setAccessibilityGranted(true);
        if (m_permissionsWatched && !m_unansweredPermissionRetry.isPending()) {
            const QPointer<CaptureStore> self(this);
            m_unansweredPermissionRetry = m_scheduler.after(m_unansweredPermissionDelay, [self] {
                if (!self)
                    return;
                self->m_unansweredPermissionRetry = {};
                self->refreshPermissions();
            });
            m_unansweredPermissionDelay = std::min(m_unansweredPermissionDelay * 2, unansweredPermissionRetryLimit);
        }
    }
    setScreenRecordingGranted(status.screenRecording);
    if (onShortcutSettingsChanged)
        onShortcutSettingsChanged();
}

void CaptureStore::requestAccessibility()
{
    collapse();
    const Result<void> opened = m_permissions.requestAccessibility();
    refreshPermissions();
    reportSettingsNotOpened(u"Accessibility settings"_s, opened);
}

void CaptureStore::requestScreenRecording()
{
    collapse();
    const Result<void> opened = m_permissions.requestScreenRecording();
    refreshPermissions();
    reportSettingsNotOpened(u"Screen Recording settings"_s, opened);
}

void CaptureStore::openAccessibilitySettings()
{
    reportSettingsNotOpened(u"Accessibility settings"_s, m_permissions.openAccessibilitySettings());
}

void CaptureStore::openScreenRecordingSettings()
{
    reportSettingsNotOpened(u"Screen Recording settings"_s, m_permissions.openScreenRecordingSettings());
}

void CaptureStore::reportSettingsNotOpened(const QString& what, const Result<void>& opened)
{
    if (opened)
        return;
    setStatusMessage(u"Could not open %1: %2"_s.arg(what, opened.error()));
    if (!isExpanded())
        showShelf();
}

void CaptureStore::reopenForPermissions()
{
    if (onReopen)
        onReopen();
}

void CaptureStore::setCaptureShortcut(const CaptureShortcut& shortcut)
{
    if (!onRegisterShortcut) {
        setShortcutError(u"Shortcut setup is not ready. Reopen Corvalume and try again."_s);
        return;
    }
    const RegistrationResult result = onRegisterShortcut(shortcut);
    if (!result.isSuccess()) {
        setShortcutError(result.diagnostic().value_or(u"That shortcut is unavailable. Try another combination."_s));
        return;
    }
    assignCaptureShortcut(shortcut);
    shortcut.save(m_preferences);
    reportPreferenceProblems(m_preferences.takeProblems());
    setShortcutAvailable(true);
    setShortcutError(std::nullopt);
    setStatusMessage(u"Capture shortcut set to "_s + shortcut.displayString(m_keyboardLayout) + u"."_s);
}

void CaptureStore::resetCaptureShortcut()
{
    setRecordingShortcut(false);
    setCaptureShortcut(CaptureShortcut::defaultShortcut());
}

}  // namespace corvalume
