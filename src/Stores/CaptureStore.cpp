// The store's state: construction, preferences, the writers of its properties with their notification
// rules, and the status line.
#include "Stores/CaptureStore.h"

#include "Platform/UserDefaults.h"
#include "Services/AssistedPasteServing.h"
#include "Services/CaptureSoundPlaying.h"
#include "Services/CopySoundPlaying.h"
#include "Stores/NotchIdleTimer.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace corvalume {

namespace {

namespace keys {
// Preference keys: loadPreferences reads each one, and the setters write it through
// writePreference with the value they stored, so a key holds what the property last showed.
const QString bothShiftEnabled = u"bothShiftEnabled"_s;
// Older names of the both-Shift preference, read only as fallbacks.
const QString doubleShiftEnabled = u"doubleShiftEnabled"_s;
// The last fallback for the both-Shift preference: loadPreferences tries the current key, then
// doubleShiftEnabled, then this one, and the first that holds a value wins.
const QString doubleCommandEnabled = u"doubleCommandEnabled"_s;
const QString captureSoundEnabled = u"captureSoundEnabled"_s;
const QString copySoundEnabled = u"copySoundEnabled"_s;
const QString collapseAfterCopy = u"collapseAfterCopy"_s;
const QString autoCollapseEnabled = u"autoCollapseEnabled"_s;
const QString autoCollapseDelay = u"autoCollapseDelay"_s;
const QString autoCopyCapture = u"autoCopyCapture"_s;
const QString pasteImageThenText = u"pasteImageThenText"_s;
const QString openShelfAfterCapture = u"openShelfAfterCapture"_s;
// One stored volume serves both the capture sound and the copy sound.
const QString captureSoundVolume = u"captureSoundVolume"_s;
const QString captureShutterSound = u"captureShutterSound"_s;
const QString batchContextStyle = u"batchContextStyle"_s;
}  // namespace keys

// The delay, in seconds, used when none is stored or the stored one is not among the choices 2, 3,
// 5 and 10.
constexpr double defaultAutoCollapseDelay = 3;
// The volume used when none is stored or the stored one is not finite; a finite value is clamped
// to 0 to 1 instead.
constexpr double defaultSoundVolume = 0.65;

// Stores `value` and tells whether it differs from what was there.
template <class T>
bool assign(T& field, const T& value)
{
    // Needs only operator== on T; the field is written even when equal, so a caller can store and
    // test in one step.
    const bool changed = !(field == value);
    field = value;
    return changed;
}

}  // namespace

CaptureStore::CaptureStore(Services services, Timing timing, QObject* parent)
    : QObject(parent),
      m_preferences(services.preferences),
      m_scheduler(services.scheduler),
      m_clipboard(services.clipboard),
      m_assistedPaste(services.assistedPaste),
      m_captureSound(std::move(services.captureSound)),
      m_copySound(std::move(services.copySound)),
      m_permissions(services.permissions),
      m_frontApplications(services.frontApplications),
      m_captureService(services.captureService),
      m_importer(services.importer),
      m_batchPreparer(services.batchPreparer),
      m_folderChooser(services.folderChooser),
      m_fileRevealer(services.fileRevealer),
      m_keyboardLayout(services.keyboardLayout),
      m_screenLock(services.screenLock),
      m_timing(timing),
      m_exporter(m_scheduler, services.localFiles)
{
    // Both sound players are moved in and used unchecked by the setters below, so each must be
    // present.
    Q_ASSERT(m_captureSound && m_copySound);
    // Must come first: the migration below writes m_bothShiftEnabled, which, with the current key
    // unset, holds the value of doubleShiftEnabled if stored, else that of doubleCommandEnabled.
    loadPreferences();
    // Carries a value found under an older key over to the current one, once.
    if (!m_preferences.boolValue(keys::bothShiftEnabled)
        && (m_preferences.boolValue(keys::doubleShiftEnabled) || m_preferences.boolValue(keys::doubleCommandEnabled)))
        m_preferences.setBool(keys::bothShiftEnabled, m_bothShiftEnabled);

    // The players start from the loaded preferences; setCaptureSoundVolume and
    // setCaptureShutterSound keep them in step afterwards.
    m_captureSound->select(m_captureShutterSound);
    m_captureSound->setVolume(float(m_soundVolume));
    m_copySound->setVolume(float(m_soundVolume));
    m_clipboardItems.onReady = [this](const QUuid& id) { shotItemReady(id); };

    // The callbacks handed out below hold this guarded pointer, which Qt clears when the store is
    // destroyed, so one that runs later does nothing.
    const QPointer<CaptureStore> self(this);
    // The idle timer gets two callbacks: the first asks the notch to refresh its attention, if a
    // listener is set; the second collapses the panel.
    m_idleTimer = std::make_unique<NotchIdleTimer>(
        NotchIdleTimer::scheduleTask(m_scheduler),
        [self] {
            if (self && self->onRefreshNotchAttention)
                self->onRefreshNotchAttention();
        },
        [self] {
            if (self)
                self->collapse();
        });
    // Set back to null in the destructor, so no result reaches a store that is being destroyed.
    m_assistedPaste.onResult = [self](const AssistedPasteResult& result) {
        if (self)
            self->handleAssistedPasteResult(result);
    };
}

// Unhooks each source of calls back into the store before its members go: the paste callback, both
// observers, the scheduled tasks and, last, the idle timer.
CaptureStore::~CaptureStore()
{
    m_assistedPaste.onResult = nullptr;
    QObject::disconnect(m_activationObserver);
    QObject::disconnect(m_screenLockObserver);
    for (TaskHandle& task : m_activationTasks)
        task.cancel();
    m_permissionTimer.cancel();
    m_unansweredPermissionRetry.cancel();
    m_landingTask.cancel();
    m_copyCollapseTask.cancel();
    m_batchPreparationTask.cancel();
    m_owedNoticeTask.cancel();
    m_idleTimer.reset();  // cancels its deadline
}

// --- Preferences

void CaptureStore::loadPreferences()
{
    const UserDefaults& p = m_preferences;
    // A missing or unrecognised stored style reads as compact.
    m_batchContextStyle = batchContextStyleFromRawValue(p.stringValue(keys::batchContextStyle).value_or(QString()))
                              .value_or(BatchContextStyle::compact);
    m_captureShortcut = CaptureShortcut::load(p);
    // Stays true only when none of the three keys holds a value; the loop stops at the first that
    // does, so the current key outranks both older ones.
    m_bothShiftEnabled = true;
    for (const QString& key : {keys::bothShiftEnabled, keys::doubleShiftEnabled, keys::doubleCommandEnabled}) {
        if (const auto stored = p.boolValue(key)) {
            m_bothShiftEnabled = *stored;
            break;
        }
    }
    m_captureSoundEnabled = p.boolValue(keys::captureSoundEnabled).value_or(true);
    m_copySoundEnabled = p.boolValue(keys::copySoundEnabled).value_or(true);
    m_collapseAfterCopy = p.boolValue(keys::collapseAfterCopy).value_or(true);
    m_autoCollapseEnabled = p.boolValue(keys::autoCollapseEnabled).value_or(true);
    // A stored delay outside the choices, for example 4, reads as 3.
    m_idleDelaySeconds
        = validAutoCollapseDelay(p.numberValue(keys::autoCollapseDelay).value_or(defaultAutoCollapseDelay));
    m_autoCopyCapture = p.boolValue(keys::autoCopyCapture).value_or(false);
    m_pasteImageThenText = p.boolValue(keys::pasteImageThenText).value_or(false);
    m_openShelfAfterCapture = p.boolValue(keys::openShelfAfterCapture).value_or(true);
    // For example, a stored 1.4 reads as 1.0 and a stored NaN as 0.65.
    m_soundVolume = validSoundVolume(p.numberValue(keys::captureSoundVolume).value_or(defaultSoundVolume));
    m_captureShutterSound
        = CaptureShutterSound::fromRawValue(p.stringValue(keys::captureShutterSound).value_or(QString()))
              .value_or(CaptureShutterSound::defaultSound());
}

// Problems are taken after every write, so each failing write is reported as it happens.
void CaptureStore::writePreference(const QString& key, const UserDefaults::Value& value)
{
    m_preferences.setValue(key, value);
    reportPreferenceProblems(m_preferences.takeProblems());
}

void CaptureStore::reportPreferenceProblems(const std::vector<UserDefaultsProblem>& problems)
{
    for (const UserDefaultsProblem& problem : problems) {
        switch (problem.kind) {
        case UserDefaultsProblem::Kind::movedAside:
            // The panel opens, so that the user learns of it as the application starts.
            setStatusMessage(u"Could not read your settings, so they were reset. The old file is now %1."_s.arg(
                problem.path));
            showShelf();
            break;
        case UserDefaultsProblem::Kind::notSaved:
            // Every change that fails is said: the opened panel answers it at once, a collapsed one when it
            // next opens (a change made from the menu), so that the notice does not run out unseen.
            owe(OwedNotice::unsavedSettings,
                u"Could not save your settings in %1: %2 Changes last until Corvalume quits."_s.arg(problem.path,
                                                                                                  problem.reason));
            break;
        }
    }
}

// Keeps at most one owed notice per topic, with the newest at the front: an older one on the same
// topic is dropped first, and the new one shows at once on an open panel.
void CaptureStore::owe(OwedNotice topic, const QString& message)
{
    forgetOwed(topic);
    m_owedNotices.insert(m_owedNotices.begin(), Owed{topic, message});
    // Example: A is on screen when B is owed; the list becomes B, A, and B shows now. Once B has
    // stayed its full lifetime, A is said again from the start.
    if (m_isExpanded)
        showOwedNotice();
}

void CaptureStore::forgetOwed(OwedNotice topic)
{
    // owe keeps one entry per topic, so the first match is the only one.
    const auto owed = std::ranges::find(m_owedNotices, topic, &Owed::topic);
    if (owed == m_owedNotices.end())
        return;
    if (owed == m_owedNotices.begin() && m_owedNoticeID) {
        // Its notice stays until another replaces it; it is just no longer waited for.
        m_owedNoticeID.reset();
        m_owedNoticeTask.cancel();
        m_owedNoticeTask = {};
    }
    m_owedNotices.erase(owed);
}

// Shows the front owed notice when the panel is open and no owed notice is already on screen; if
// another operation's notice is still live, it tries again once that notice's time runs out.
void CaptureStore::tellOwed()
{
    m_owedNoticeTask.cancel();
    m_owedNoticeTask = {};
    if (m_owedNotices.empty() || !m_isExpanded || m_owedNoticeID)
        return;
    const QDateTime now = m_scheduler.wallNow();
    // True when the text on screen is one still owed, as after a collapse cut it short; such a
    // notice is shown again rather than waited for.
    const bool ownNotice = m_statusNotice
        && std::ranges::find(m_owedNotices, m_statusNotice->message(), &Owed::message) != m_owedNotices.end();
    if (m_statusNotice && !m_statusNotice->isExpired(now) && !ownNotice) {
        // The panel opened with a notice of its own (an operation's outcome): that one keeps its time, and
        // what is owed follows it.
        const QPointer<CaptureStore> self(this);
        m_owedNoticeTask = m_scheduler.after(lifetimeLeft(*m_statusNotice, now), [self] {
            if (self)
                self->tellOwed();
        });
        return;
    }
    // Nothing live, or the owed notice a collapse cut short: said anew, with its whole lifetime.
    showOwedNotice();
}

void CaptureStore::showOwedNotice()
{
    Q_ASSERT(!m_owedNotices.empty());
    m_owedNoticeTask.cancel();
    m_owedNoticeTask = {};
    m_owedNoticeID.reset();
    setStatusMessage(m_owedNotices.front().message);
    // setStatusMessage makes no notice for an empty or whitespace-only message, so that entry is
    // dropped instead of waited on.
    if (!m_statusNotice) {
        m_owedNotices.erase(m_owedNotices.begin());  // nothing to say
        return;
    }
    // The id lets setStatusNotice tell when another notice has replaced this one before its time.
    m_owedNoticeID = m_statusNotice->id();
    // Told once its notice has stayed for its whole lifetime; a notice that replaces it sooner, or a collapse,
    // leaves it owed.
    const QPointer<CaptureStore> self(this);
    m_owedNoticeTask = m_scheduler.after(lifetimeLeft(*m_statusNotice, m_scheduler.wallNow()), [self] {
        if (!self)
            return;
        self->m_owedNoticeTask = {};
        self->m_owedNoticeID.reset();
        // Collapsing, forgetting the front entry and owing a new one on an open panel each cancel
        // this task first, so when it runs the front is still the entry it showed.
        self->m_owedNotices.erase(self->m_owedNotices.begin());
        self->tellOwed();
    });
}

// told says whether the notice had already stayed its whole lifetime: only then is it dropped;
// otherwise it stays at the front to be said again.
void CaptureStore::owedNoticeCutShort(bool told)
{
    m_owedNoticeID.reset();
    m_owedNoticeTask.cancel();
    m_owedNoticeTask = {};
    if (told)
        m_owedNotices.erase(m_owedNotices.begin());
}

// Treats the remaining duration as seconds and truncates it toward zero in Duration's unit.
Duration CaptureStore::lifetimeLeft(const StatusNotice& notice, const QDateTime& now)
{
    return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(notice.remainingDuration(now)));
}

// Only the four offered delays pass; any other value, NaN included, becomes 3.
double CaptureStore::validAutoCollapseDelay(double seconds)
{
    return seconds == 2 || seconds == 3 || seconds == 5 || seconds == 10 ? seconds : defaultAutoCollapseDelay;
}

double CaptureStore::validSoundVolume(double volume)
{
    // A non-finite volume takes the default instead of being clamped, because std::clamp returns
    // NaN unchanged.
    return std::isfinite(volume) ? std::clamp(volume, 0.0, 1.0) : defaultSoundVolume;
}

void CaptureStore::setBothShiftEnabled(bool enabled)
{
    // Like the setters below, it writes the preference on every call but signals only on a change.
    const bool changed = assign(m_bothShiftEnabled, enabled);
    writePreference(keys::bothShiftEnabled, enabled);
    // The shortcut listener hears every call, changed or not.
    if (onShortcutSettingsChanged)
        onShortcutSettingsChanged();
    if (changed) {
        Q_EMIT bothShiftEnabledChanged();
        Q_EMIT captureHintsChanged();
    }
}

void CaptureStore::setCaptureSoundEnabled(bool enabled)
{
    const bool changed = assign(m_captureSoundEnabled, enabled);
    writePreference(keys::captureSoundEnabled, enabled);
    if (changed)
        Q_EMIT captureSoundEnabledChanged();
}

void CaptureStore::setCopySoundEnabled(bool enabled)
{
    const bool changed = assign(m_copySoundEnabled, enabled);
    writePreference(keys::copySoundEnabled, enabled);
    if (changed)
        Q_EMIT copySoundEnabledChanged();
}

void CaptureStore::setCollapseAfterCopy(bool enabled)
{
    const bool changed = assign(m_collapseAfterCopy, enabled);
    writePreference(keys::collapseAfterCopy, enabled);
    // Turning it off also cancels a collapse already scheduled after a copy.
    if (!enabled)
        cancelCopyCollapse();
    if (changed)
        Q_EMIT collapseAfterCopyChanged();
}

void CaptureStore::setAutoCollapseEnabled(bool enabled)
{
    const bool changed = assign(m_autoCollapseEnabled, enabled);
    writePreference(keys::autoCollapseEnabled, enabled);
    refreshAutoCollapse(true);
    if (changed)
        Q_EMIT autoCollapseEnabledChanged();
}

void CaptureStore::setAutoCollapseDelay(double seconds)
{
    // The validated value is what gets stored and signalled; for example, a request for 7 seconds
    // writes 3.
    const double valid = validAutoCollapseDelay(seconds);
    const bool changed = assign(m_idleDelaySeconds, valid);
    writePreference(keys::autoCollapseDelay, valid);
    refreshAutoCollapse(true);
    if (changed)
        Q_EMIT autoCollapseDelayChanged();
}

void CaptureStore::setAutoCopyCapture(bool enabled)
{
    const bool changed = assign(m_autoCopyCapture, enabled);
    writePreference(keys::autoCopyCapture, enabled);
    if (changed)
        Q_EMIT autoCopyCaptureChanged();
}

void CaptureStore::setPasteImageThenText(bool enabled)
{
    const bool changed = assign(m_pasteImageThenText, enabled);
    writePreference(keys::pasteImageThenText, enabled);
    // Turning it off stops any assisted paste in progress and drops an owed notice that the
    // display cannot paste.
    if (!enabled) {
        m_assistedPaste.cancel();
        forgetOwed(OwedNotice::displayCannotPaste);
    }
    if (changed)
        Q_EMIT pasteImageThenTextChanged();
}

void CaptureStore::setOpenShelfAfterCapture(bool enabled)
{
    const bool changed = assign(m_openShelfAfterCapture, enabled);
    writePreference(keys::openShelfAfterCapture, enabled);
    if (changed)
        Q_EMIT openShelfAfterCaptureChanged();
}

void CaptureStore::setCaptureSoundVolume(double volume)
{
    // Both sounds take the one validated volume; for example, 1.5 is stored and played as 1.0.
    const double valid = validSoundVolume(volume);
    const bool changed = assign(m_soundVolume, valid);
    writePreference(keys::captureSoundVolume, valid);
    m_captureSound->setVolume(float(valid));
    m_copySound->setVolume(float(valid));
    if (changed)
        Q_EMIT captureSoundVolumeChanged();
}

void CaptureStore::setCaptureShutterSound(CaptureShutterSound sound)
{
    const bool changed = assign(m_captureShutterSound, sound);
    // Stored as its raw value, which loadPreferences maps back through fromRawValue.
    writePreference(keys::captureShutterSound, sound.rawValue());
    m_captureSound->select(sound);
    if (changed)
        Q_EMIT captureShutterSoundChanged();
}

void CaptureStore::setBatchContextStyle(BatchContextStyle style)
{
    const bool changed = assign(m_batchContextStyle, style);
    writePreference(keys::batchContextStyle, rawValue(style));
    // The selected batch is rebuilt at once so that it follows the new style.
    rebuildSelectedBatch();
    cancelCopyCollapse();
    if (changed)
        Q_EMIT batchContextStyleChanged();
}

// --- Writers of other properties

void CaptureStore::setExpanded(bool expanded)
{
    const bool changed = assign(m_isExpanded, expanded);
    cancelCopyCollapse();
    // Collapsing ends shortcut recording and the capture arrival, and stops any wait on an owed
    // notice below.
    if (!expanded) {
        setRecordingShortcut(false);
        suppressCaptureArrival();
        // Example: collapsed two seconds into a five-second owed notice, it stays owed; collapsed
        // after the notice expired, it counts as told and is dropped.
        if (changed && m_owedNoticeID) {
            // Collapsed under the owed notice: it is said again, whole, once the panel opens.
            owedNoticeCutShort(m_statusNotice && m_statusNotice->isExpired(m_scheduler.wallNow()));
        }
        // Also cancelled when the panel was already collapsed, so nothing owed is shown on a
        // closed panel.
        m_owedNoticeTask.cancel();
        m_owedNoticeTask = {};
    } else if (changed && !m_owedNotices.empty() && !m_owedNoticeID) {
        // Posted: the operation that opened the panel sets its own notice first.
        const QPointer<CaptureStore> self(this);
        m_owedNoticeTask.cancel();
        m_owedNoticeTask = m_scheduler.post([self] {
            if (self)
                self->tellOwed();
        });
    }
    if (changed)
        Q_EMIT isExpandedChanged();
}

void CaptureStore::setPage(NotchPage page)
{
    const bool changed = assign(m_page, page);
    cancelCopyCollapse();
    // Leaving the settings page ends shortcut recording.
    if (page != NotchPage::settings)
        setRecordingShortcut(false);
    if (changed)
        Q_EMIT pageChanged();
}

void CaptureStore::setNotchHeight(double points)
{
    if (assign(m_notchHeight, points))
        Q_EMIT notchHeightChanged();
}

void CaptureStore::setNotchWidth(double points)
{
    if (assign(m_notchWidth, points))
        Q_EMIT notchWidthChanged();
}

void CaptureStore::assignCaptureShortcut(const CaptureShortcut& shortcut)
{
    // The capture hints depend on the shortcut, so they are signalled along with it.
    if (assign(m_captureShortcut, shortcut)) {
        Q_EMIT captureShortcutChanged();
        Q_EMIT captureHintsChanged();
    }
}

void CaptureStore::setShortcutError(const std::optional<QString>& error)
{
    if (assign(m_shortcutError, error))
        Q_EMIT shortcutErrorChanged();
}

void CaptureStore::setRecordingShortcut(bool recording)
{
    assignRecordingShortcut(recording, true);
}

void CaptureStore::assignRecordingShortcut(bool recording, bool notify)
{
    // Nothing happens when the state is unchanged, not even a copy-collapse cancel.
    if (!assign(m_isRecordingShortcut, recording))
        return;
    cancelCopyCollapse();
    // Starting to record cancels any assisted paste and clears the last shortcut error.
    if (recording) {
        m_assistedPaste.cancel();
        setShortcutError(std::nullopt);
    }
    // With notify false, only the listener callback is skipped; the property signal still fires.
    if (notify && onShortcutRecordingChanged)
        onShortcutRecordingChanged(recording);
    Q_EMIT isRecordingShortcutChanged();
}

void CaptureStore::setShortcutAvailable(bool available)
{
    if (assign(m_shortcutAvailable, available)) {
        Q_EMIT shortcutAvailableChanged();
        Q_EMIT captureHintsChanged();
    }
}

void CaptureStore::setBothShiftUnavailableReason(const QString& reason)
{
    if (assign(m_bothShiftUnavailableReason, reason))
        Q_EMIT bothShiftUnavailableReasonChanged();
}

void CaptureStore::setBothShiftAvailable(bool available)
{
    if (assign(m_bothShiftAvailable, available)) {
        Q_EMIT bothShiftAvailableChanged();
        Q_EMIT captureHintsChanged();
    }
}

void CaptureStore::setCapturing(bool capturing)
{
    const bool changed = assign(m_isCapturing, capturing);
    cancelCopyCollapse();
    if (changed)
        Q_EMIT isCapturingChanged();
}

void CaptureStore::setImporting(bool importing)
{
    const bool changed = assign(m_isImporting, importing);
    cancelCopyCollapse();
    if (changed)
        Q_EMIT isImportingChanged();
}

void CaptureStore::setDropTargeted(bool targeted)
{
    const bool changed = assign(m_isDropTargeted, targeted);
    cancelCopyCollapse();
    if (changed)
        Q_EMIT isDropTargetedChanged();
}

void CaptureStore::setPendingCapture(std::optional<CaptureResult> capture)
{
    const std::optional<QUuid> previousID = m_pendingCapture ? std::optional(m_pendingCapture->id) : std::nullopt;
    m_pendingCapture = std::move(capture);
    const std::optional<QUuid> newID = m_pendingCapture ? std::optional(m_pendingCapture->id) : std::nullopt;
    cancelCopyCollapse();
    // The completed result replaces the early one under the same id and leaves its landing alone.
    if (previousID != newID)
        cancelLanding();
    // Emitted on every call, since the same id may come back with new content.
    Q_EMIT pendingCaptureChanged();
}

void CaptureStore::setLandingCapture(bool landing)
{
    const bool changed = assign(m_isLandingCapture, landing);
    cancelCopyCollapse();
    if (changed)
        Q_EMIT isLandingCaptureChanged();
}

void CaptureStore::setDraggingCard(bool dragging)
{
    const bool changed = assign(m_isDraggingCard, dragging);
    cancelCopyCollapse();
    if (changed)
        Q_EMIT isDraggingCardChanged();
}

void CaptureStore::setPresentingExport(bool presenting)
{
    const bool changed = assign(m_isPresentingExport, presenting);
    cancelCopyCollapse();
    if (changed)
        Q_EMIT isPresentingExportChanged();
}

void CaptureStore::setPreparingBatch(bool preparing)
{
    const bool changed = assign(m_isPreparingBatch, preparing);
    cancelCopyCollapse();
    if (changed)
        Q_EMIT isPreparingBatchChanged();
}

void CaptureStore::setCaptures(std::vector<CaptureResult> captures)
{
    m_captures = std::move(captures);
    // Order matters: shots of captures no longer present are released, the selection is reconciled
    // with the new shelf order, then the selected batch is rebuilt from that selection.
    releaseGoneShots();
    ShelfSelection selection = m_shelfSelection;
    selection.reconcile(shelfOrder());
    setShelfSelection(std::move(selection));
    rebuildSelectedBatch();
    cancelCopyCollapse();
    // Both fire on every call, because the selected capture's content can change while its id
    // stays.
    Q_EMIT capturesChanged();
    Q_EMIT selectedCaptureChanged();
}

void CaptureStore::setShelfSelection(ShelfSelection selection)
{
    m_shelfSelection = std::move(selection);
    Q_EMIT shelfSelectionChanged();
}

void CaptureStore::setSelectedBatch(std::optional<CaptureBatch> batch)
{
    m_selectedBatch = std::move(batch);
    Q_EMIT selectedBatchChanged();
}

void CaptureStore::setSelectedID(const std::optional<QUuid>& id)
{
    // An unchanged id does nothing, not even cancel a pending copy collapse.
    if (!assign(m_selectedID, id))
        return;
    cancelCopyCollapse();
    Q_EMIT selectedIDChanged();
    Q_EMIT selectedCaptureChanged();
}

void CaptureStore::setAccessibilityGranted(bool granted)
{
    // Accessibility feeds the capture hints, so both signals go out together.
    if (assign(m_accessibilityGranted, granted)) {
        Q_EMIT accessibilityGrantedChanged();
        Q_EMIT captureHintsChanged();
    }
}

void CaptureStore::setScreenRecordingGranted(bool granted)
{
    if (assign(m_screenRecordingGranted, granted))
        Q_EMIT screenRecordingGrantedChanged();
}

// --- Status

void CaptureStore::setStatusMessage(const std::optional<QString>& message)
{
    // A blank or whitespace-only message is stored as given but clears the notice; any other
    // message gets a new plain notice stamped with the current wall time.
    const bool changed = assign(m_statusMessage, message);
    if (message && !message->trimmed().isEmpty())
        setStatusNotice(StatusNotice(*message, std::nullopt, std::nullopt, m_scheduler.wallNow()));
    else
        setStatusNotice(std::nullopt);
    if (changed)
        Q_EMIT statusMessageChanged();
}

void CaptureStore::setStatusNotice(std::optional<StatusNotice> notice)
{
    // Kept to judge whether the owed notice it replaces had already run its full lifetime.
    const std::optional<StatusNotice> previous = m_statusNotice;
    const bool changed = assign(m_statusNotice, std::move(notice));
    if (m_owedNoticeID && (!m_statusNotice || m_statusNotice->id() != *m_owedNoticeID)) {
        // The owed notice gave way before its time ran out: it is said again once the panel has room for it.
        owedNoticeCutShort(previous && previous->isExpired(m_scheduler.wallNow()));
        // Posted rather than shown at once, so the notice that displaced it, if any, keeps the
        // screen; tellOwed then waits for that notice's time to run out.
        if (!m_owedNotices.empty()) {
            const QPointer<CaptureStore> self(this);
            m_owedNoticeTask = m_scheduler.post([self] {
                if (self)
                    self->tellOwed();
            });
        }
    }
    if (changed)
        Q_EMIT statusNoticeChanged();
}

void CaptureStore::reportError(const QString& message)
{
    setStatusMessage(message);
    // Overrides the plain notice just made with one of error kind carrying the same text; the
    // message change is signalled once, by setStatusMessage.
    setStatusNotice(StatusNotice(message, StatusNotice::Kind::error, std::nullopt, m_scheduler.wallNow()));
}

void CaptureStore::handleAssistedPasteResult(const AssistedPasteResult& result)
{
    // Sent events need no word. A display limitation is owed so that a collapse cannot hide it,
    // and any other outcome replaces the status line.
    if (result.kind() == AssistedPasteResult::Kind::eventsSent)
        return;
    // What the display lacks stays true: said until the user has seen it, though the copy that found it out
    // collapses the panel a moment later.
    if (result.isAboutTheDisplay())
        owe(OwedNotice::displayCannotPaste, result.message());
    else
        setStatusMessage(result.message());
}

}  // namespace corvalume
