#pragma once

#include "Models/BatchContextStyle.h"
#include "Models/CaptureBatch.h"
#include "Models/CaptureResult.h"
#include "Models/CaptureShortcut.h"
#include "Models/CaptureShutterSound.h"
#include "Models/CaptureTarget.h"
#include "Models/NotchPage.h"
#include "Models/ShelfSelection.h"
#include "Models/StatusNotice.h"
#include "Platform/RunningApplication.h"
#include "Platform/UserDefaults.h"
#include "Services/CaptureClipboardItems.h"
#include "Services/CaptureExporter.h"
#include "Services/PermissionServing.h"
#include "Services/RegistrationResult.h"
#include "Support/Scheduler.h"

#include <QObject>
#include <QRectF>
#include <QSet>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMimeData;

namespace corvalume {

class AssistedPasteResult;
class AssistedPasteServing;
class CaptureBatchPreparer;
class CaptureImporting;
class CaptureServing;
class CaptureSoundPlaying;
class CopySoundPlaying;
class FileRevealer;
class FolderChooser;
class FrontApplicationTracker;
class KeyboardLayout;
class LocalFileSystem;
class NotchIdleTimer;
class Pasteboard;
class ScreenLock;

// The collaborators the store works through; each must outlive the store.
struct CaptureStoreServices {
    UserDefaults& preferences;
    Scheduler& scheduler;
    Pasteboard& clipboard;
    AssistedPasteServing& assistedPaste;
    std::shared_ptr<CaptureSoundPlaying> captureSound;  // never null
    std::shared_ptr<CopySoundPlaying> copySound;        // never null
    PermissionServing& permissions;
    FrontApplicationTracker& frontApplications;
    CaptureServing& captureService;
    CaptureImporting& importer;
    CaptureBatchPreparer& batchPreparer;  // prepares the selection's batch when it is heavy
    FolderChooser& folderChooser;         // where an export goes
    FileRevealer& fileRevealer;           // shows an exported folder
    const LocalFileSystem& localFiles;    // where an export is written
    // The session's keyboard layout, which shortcut names are read from; none: the US key names.
    const KeyboardLayout* keyboardLayout = nullptr;
    // Whether the screen is locked, when nothing is captured or shown; none: never locked.
    ScreenLock* screenLock = nullptr;
};

// The store's fixed delays.
struct CaptureStoreTiming {
    Duration landingPreviewDelay = std::chrono::milliseconds(550);    // the card's preview before it lands
    Duration shelfPreparationDelay = std::chrono::milliseconds(280);  // lets the shelf lay out its incoming shot
    Duration copyCollapseDelay = std::chrono::milliseconds(180);      // from a confirmed copy to the collapse
};

// The one object that holds the application's state: the notch panel's presentation, the capture in
// flight and its card, the shelf, permissions and shortcut status, the status line and the user's
// preferences. Views and window controllers hold it by reference, read its properties (each notifies
// through its own signal) and change state only through its operations; it reports to the application
// and the window controllers through the hook callbacks below. Main thread only.
//
// Notification: a property notifies after a write only when its value changed, except pendingCapture,
// captures, the shelf selection and selectedBatch, which notify on every write. A property with a change step runs that step after
// every assignment, also of an unchanged value, and notifies after the step. Construction runs no step.
//
// Preferences are read once, in the constructor, and written back at every assignment (also of an
// unchanged value); invalid stored values fall back to their defaults. What the settings file reports
// becomes a notice: a file that could not be read and was moved aside once the store has started (with the
// panel opened); every change that could not be saved, at once on the opened panel, and on a collapsed one
// when it next opens. That notice waits its turn after another live one, and comes back when another
// replaces it before its lifetime ran out.
//
// Every property can be read through the meta-object (QObject::property) except captureShortcut and
// captureShutterSound, whose types have no default value for a QVariant; read those with their getters.
class CaptureStore : public QObject {
    Q_OBJECT

    // Presentation
    Q_PROPERTY(bool isExpanded READ isExpanded NOTIFY isExpandedChanged)
    Q_PROPERTY(corvalume::NotchPage page READ page NOTIFY pageChanged)
    Q_PROPERTY(bool showingSettings READ showingSettings WRITE setShowingSettings NOTIFY pageChanged)
    Q_PROPERTY(double notchHeight READ notchHeight WRITE setNotchHeight NOTIFY notchHeightChanged)
    Q_PROPERTY(double notchWidth READ notchWidth WRITE setNotchWidth NOTIFY notchWidthChanged)
    // Shortcut
    Q_PROPERTY(corvalume::CaptureShortcut captureShortcut READ captureShortcut NOTIFY captureShortcutChanged)
    Q_PROPERTY(std::optional<QString> shortcutError READ shortcutError WRITE setShortcutError NOTIFY shortcutErrorChanged)
    Q_PROPERTY(bool isRecordingShortcut READ isRecordingShortcut WRITE setRecordingShortcut NOTIFY isRecordingShortcutChanged)
    Q_PROPERTY(bool shortcutAvailable READ shortcutAvailable WRITE setShortcutAvailable NOTIFY shortcutAvailableChanged)
    Q_PROPERTY(bool bothShiftAvailable READ bothShiftAvailable WRITE setBothShiftAvailable NOTIFY bothShiftAvailableChanged)
    Q_PROPERTY(QString bothShiftUnavailableReason READ bothShiftUnavailableReason WRITE setBothShiftUnavailableReason
                   NOTIFY bothShiftUnavailableReasonChanged)
    Q_PROPERTY(QString captureShortcutLabel READ captureShortcutLabel NOTIFY captureHintsChanged)
    Q_PROPERTY(bool usesBothShiftForCaptureHint READ usesBothShiftForCaptureHint NOTIFY captureHintsChanged)
    Q_PROPERTY(QString captureHintLabel READ captureHintLabel NOTIFY captureHintsChanged)
    Q_PROPERTY(QString captureHintHelp READ captureHintHelp NOTIFY captureHintsChanged)
    Q_PROPERTY(bool hasAvailableCaptureShortcut READ hasAvailableCaptureShortcut NOTIFY captureHintsChanged)
    // Work in progress
    Q_PROPERTY(bool isCapturing READ isCapturing NOTIFY isCapturingChanged)
    Q_PROPERTY(bool isImporting READ isImporting NOTIFY isImportingChanged)
    Q_PROPERTY(bool isDropTargeted READ isDropTargeted WRITE setDropTargeted NOTIFY isDropTargetedChanged)
    Q_PROPERTY(std::optional<corvalume::CaptureResult> pendingCapture READ pendingCapture NOTIFY pendingCaptureChanged)
    Q_PROPERTY(bool isLandingCapture READ isLandingCapture NOTIFY isLandingCaptureChanged)
    Q_PROPERTY(bool isDraggingCard READ isDraggingCard NOTIFY isDraggingCardChanged)
    Q_PROPERTY(bool isPresentingExport READ isPresentingExport NOTIFY isPresentingExportChanged)
    Q_PROPERTY(bool isPreparingBatch READ isPreparingBatch NOTIFY isPreparingBatchChanged)
    Q_PROPERTY(bool autoCollectCaptures READ autoCollectCaptures CONSTANT)
    // Shelf
    Q_PROPERTY(std::vector<corvalume::CaptureResult> captures READ captures NOTIFY capturesChanged)
    Q_PROPERTY(std::optional<QUuid> selectedID READ selectedID NOTIFY selectedIDChanged)
    Q_PROPERTY(std::optional<corvalume::CaptureResult> selectedCapture READ selectedCapture NOTIFY selectedCaptureChanged)
    Q_PROPERTY(bool isSelectingShots READ isSelectingShots NOTIFY shelfSelectionChanged)
    Q_PROPERTY(QSet<QUuid> selectedShotIDs READ selectedShotIDs NOTIFY shelfSelectionChanged)
    Q_PROPERTY(qsizetype selectedShotCount READ selectedShotCount NOTIFY shelfSelectionChanged)
    Q_PROPERTY(std::vector<corvalume::CaptureResult> selectedShelfCaptures READ selectedShelfCaptures NOTIFY shelfSelectionChanged)
    Q_PROPERTY(std::optional<corvalume::CaptureBatch> selectedBatch READ selectedBatch NOTIFY selectedBatchChanged)
    // Preferences
    Q_PROPERTY(bool bothShiftEnabled READ bothShiftEnabled WRITE setBothShiftEnabled NOTIFY bothShiftEnabledChanged)
    Q_PROPERTY(bool captureSoundEnabled READ captureSoundEnabled WRITE setCaptureSoundEnabled NOTIFY captureSoundEnabledChanged)
    Q_PROPERTY(bool copySoundEnabled READ copySoundEnabled WRITE setCopySoundEnabled NOTIFY copySoundEnabledChanged)
    Q_PROPERTY(bool collapseAfterCopy READ collapseAfterCopy WRITE setCollapseAfterCopy NOTIFY collapseAfterCopyChanged)
    Q_PROPERTY(bool autoCollapseEnabled READ autoCollapseEnabled WRITE setAutoCollapseEnabled NOTIFY autoCollapseEnabledChanged)
    Q_PROPERTY(double autoCollapseDelay READ autoCollapseDelay WRITE setAutoCollapseDelay NOTIFY autoCollapseDelayChanged)
    Q_PROPERTY(bool autoCopyCapture READ autoCopyCapture WRITE setAutoCopyCapture NOTIFY autoCopyCaptureChanged)
    Q_PROPERTY(bool pasteImageThenText READ pasteImageThenText WRITE setPasteImageThenText NOTIFY pasteImageThenTextChanged)
    Q_PROPERTY(bool openShelfAfterCapture READ openShelfAfterCapture WRITE setOpenShelfAfterCapture NOTIFY openShelfAfterCaptureChanged)
    Q_PROPERTY(double captureSoundVolume READ captureSoundVolume WRITE setCaptureSoundVolume NOTIFY captureSoundVolumeChanged)
    Q_PROPERTY(corvalume::CaptureShutterSound captureShutterSound READ captureShutterSound WRITE setCaptureShutterSound NOTIFY captureShutterSoundChanged)
    Q_PROPERTY(corvalume::BatchContextStyle batchContextStyle READ batchContextStyle WRITE setBatchContextStyle NOTIFY batchContextStyleChanged)
    // Status and permissions
    Q_PROPERTY(std::optional<QString> statusMessage READ statusMessage WRITE setStatusMessage NOTIFY statusMessageChanged)
    Q_PROPERTY(std::optional<corvalume::StatusNotice> statusNotice READ statusNotice NOTIFY statusNoticeChanged)
    Q_PROPERTY(bool accessibilityGranted READ accessibilityGranted NOTIFY accessibilityGrantedChanged)
    Q_PROPERTY(bool screenRecordingGranted READ screenRecordingGranted NOTIFY screenRecordingGrantedChanged)

public:
    using Services = CaptureStoreServices;
    using Timing = CaptureStoreTiming;

    static constexpr Duration permissionRefreshInterval = std::chrono::seconds(2);
    // How soon an accessibility switch that did not answer is asked again, expanded or not: after a second
    // at first, then twice as long each time it still does not answer, up to the limit, since each question
    // holds the main thread for its bound.
    static constexpr Duration unansweredPermissionRetry = std::chrono::seconds(1);
    static constexpr Duration unansweredPermissionRetryLimit = std::chrono::seconds(30);

    // Reads the preferences (writing "bothShiftEnabled" only when its value came from an older key),
    // configures the sound players and the assisted-paste result handler, and creates the idle timer.
    // Starts nothing: see start().
    explicit CaptureStore(Services services, Timing timing = {}, QObject* parent = nullptr);
    // Cancels the store's pending work: nothing scheduled by it runs afterwards.
    ~CaptureStore() override;

    // --- Hooks: set by the application and the window controllers; an absent hook is skipped unless noted.

    // Registers the capture hot key. Absent: setCaptureShortcut() refuses with "setup is not ready".
    std::function<RegistrationResult(const CaptureShortcut&)> onRegisterShortcut;
    // Shortcut recording turned on (true) or off (false).
    std::function<void(bool recording)> onShortcutRecordingChanged;
    // reopenForPermissions() was asked for.
    std::function<void()> onReopen;
    // Shows the card of a capture, or refreshes it when it already shows that capture.
    std::function<void(const CaptureResult&)> onPresentCard;
    // Hides the card.
    std::function<void()> onDismissCard;
    // Flies the card into the shelf and calls the completion when it has landed. Absent: the store runs the
    // completion itself at once.
    std::function<void(std::function<void()> completion)> onLandCard;
    // After each assignment of bothShiftEnabled and each permission refresh.
    std::function<void()> onShortcutSettingsChanged;
    // The idle countdown ran out: refresh the attention report (synchronously) before the store decides.
    std::function<void()> onRefreshNotchAttention;
    // The export folder chooser opens (true) or closes (false).
    std::function<void(bool presented)> onExportPresentationChange;

    // --- Presentation

    bool isExpanded() const { return m_isExpanded; }
    NotchPage page() const { return m_page; }
    bool showingSettings() const { return m_page == NotchPage::settings; }
    // True: suppresses an arriving card, then shows the settings page; false: shows the shelf page. Neither
    // expands or collapses the panel.
    void setShowingSettings(bool showing);
    double notchHeight() const { return m_notchHeight; }
    void setNotchHeight(double points);
    double notchWidth() const { return m_notchWidth; }
    void setNotchWidth(double points);

    // Collapses the panel (ending a shortcut recording and suppressing an arriving card, even when it
    // already is collapsed).
    void collapse();
    // Collapses an expanded panel; opens a collapsed one on the shelf.
    void toggleExpanded();
    void showShelf();
    void showCaptureSettings();

    // The attention monitor's latest snapshot; re-evaluates auto-collapse without restarting the countdown.
    void updateNotchAttention(bool pointerInside, bool keyboardFocused, bool menuTracking, bool mouseButtonDown,
                              bool surfaceVisible);
    // User activity in the panel: restarts the countdown.
    void noteNotchActivity();
    // A transient surface (popover) forbids auto-collapse while it is on screen.
    void setAutoCollapseProtection(const QUuid& owner, bool active);

    // --- Shortcut and hints

    const CaptureShortcut& captureShortcut() const { return m_captureShortcut; }
    const std::optional<QString>& shortcutError() const { return m_shortcutError; }
    void setShortcutError(const std::optional<QString>& error);
    bool isRecordingShortcut() const { return m_isRecordingShortcut; }
    void setRecordingShortcut(bool recording);
    bool shortcutAvailable() const { return m_shortcutAvailable; }
    void setShortcutAvailable(bool available);
    bool bothShiftAvailable() const { return m_bothShiftAvailable; }
    void setBothShiftAvailable(bool available);
    // Why the both-Shift chord cannot work on this display whatever the user allows, as a sentence; empty
    // when it can. Written by the application delegate.
    const QString& bothShiftUnavailableReason() const { return m_bothShiftUnavailableReason; }
    void setBothShiftUnavailableReason(const QString& reason);

    QString captureShortcutLabel() const;
    // The layout shortcut names are read from (none: the US key names); read afresh on every use.
    const KeyboardLayout* keyboardLayout() const { return m_keyboardLayout; }
    bool usesBothShiftForCaptureHint() const;
    QString captureHintLabel() const;
    QString captureHintHelp() const;
    bool hasAvailableCaptureShortcut() const;

    // Registers `shortcut` through onRegisterShortcut and, only when that succeeds, makes it the capture
    // shortcut and saves it.
    void setCaptureShortcut(const CaptureShortcut& shortcut);
    // Ends a recording, then sets the default shortcut.
    void resetCaptureShortcut();

    // --- Work in progress (written by the capture pipeline, the drop host and the export)

    bool isCapturing() const { return m_isCapturing; }
    bool isImporting() const { return m_isImporting; }
    bool isDropTargeted() const { return m_isDropTargeted; }
    void setDropTargeted(bool targeted);
    const std::optional<CaptureResult>& pendingCapture() const { return m_pendingCapture; }
    bool isLandingCapture() const { return m_isLandingCapture; }
    bool isDraggingCard() const { return m_isDraggingCard; }
    bool isPresentingExport() const { return m_isPresentingExport; }
    bool isPreparingBatch() const { return m_isPreparingBatch; }
    bool autoCollectCaptures() const { return m_autoCollectCaptures; }
    // Where the incoming shelf thumbnail sits, for the card's flight.
    const std::optional<QRectF>& shelfLandingFrame() const { return m_shelfLandingFrame; }

    // Cancels a pending collapse after a copy and re-evaluates auto-collapse with a restart.
    void cancelCopyCollapse();

    // --- Capture pipeline: from the request to the shelf

    // Captures the focused window of the last application other than this one that was in front. Does
    // nothing at all while a capture, import, export, card drag or shortcut recording is under way. The
    // screenshot shows on the card at once; the completed capture replaces it and, after a short preview,
    // the card flies into the shelf.
    void captureFrontmost();
    // Puts the card's capture on the shelf now and opens the shelf on it (not while its capture runs).
    void acceptPendingCapture();
    // Discards the card's capture; later results of its request are dropped.
    void dismissPendingCapture();
    // Removes a shot from the shelf; the focus moves to its older neighbour, else its newer one.
    void removeCapture(const QUuid& id);
    // Empties the shelf and discards the card; a capture or import still running is dropped when it ends.
    void clearHistory();

    // The user starts dragging the card: its landing stops and the shelf opens as the destination.
    void beginCardDrag();
    // The drag ended; `accepted`: a destination took it (the capture goes onto the shelf), otherwise the
    // card lands by itself again after the preview.
    void endCardDrag(bool accepted);
    // Where the incoming thumbnail of `captureID` sits; taken only while that capture is landing and for a
    // finite, non-empty rectangle. The last report wins, whoever made it.
    void reportShelfLandingFrame(const QRectF& frame, const QUuid& captureID, const QUuid& owner);
    // Forgets the landing frame, but only when `owner` reported it.
    void clearShelfLandingFrame(const QUuid& owner);

    // Whether the panel takes this drag: the card or a shelf shot dragged back, or something to import;
    // nothing while importing, capturing or exporting.
    bool canReceiveDrop(const QMimeData& drop) const;
    // Takes the drop: the card lands, a shelf shot gets the focus, or an image or text is imported in the
    // background. False when the drop was refused or could not be read.
    bool receiveDrop(const QMimeData& drop);

    // --- Shelf: selection, detail, copy and export

    // Newest first, in memory only; at most 8 shots and, while more than one remains, 64 MiB of PNG.
    const std::vector<CaptureResult>& captures() const { return m_captures; }
    // The shot shown on the detail page.
    const std::optional<QUuid>& selectedID() const { return m_selectedID; }
    // The shot with selectedID, else the newest; absent on an empty shelf. Notified with
    // selectedCaptureChanged after each write of captures or change of selectedID.
    std::optional<CaptureResult> selectedCapture() const;
    bool isSelectingShots() const { return m_shelfSelection.isActive; }
    const QSet<QUuid>& selectedShotIDs() const { return m_shelfSelection.ids; }
    qsizetype selectedShotCount() const { return m_shelfSelection.ids.size(); }
    // The selected shots in shelf order.
    std::vector<CaptureResult> selectedShelfCaptures() const;
    // The batch of the current selection once it is prepared; absent while preparing or when nothing is
    // selected.
    const std::optional<CaptureBatch>& selectedBatch() const { return m_selectedBatch; }

    void beginShelfSelection();
    void endShelfSelection();
    void selectAllShelfShots();
    // A click on a thumbnail: Shift extends the selection from its anchor, Ctrl or selection mode toggles
    // the shot, a plain click opens its detail page. An id not on the shelf changes nothing.
    void handleShelfClick(const QUuid& id, bool commandPressed = false, bool shiftPressed = false);
    // Opens the detail page of a shelf shot (a card waiting to land joins the shelf first).
    void showCaptureDetail(const QUuid& id);

    // Copies of a shot with a screenshot wait for its rich item, made once per shot on a worker: a copy whose
    // item is ready is written at once; otherwise it completes (written, announced, confirmed) when the item
    // arrives. Every later copy takes the place of one still waiting; a waiting copy of a shot that left the
    // shelf is dropped.

    // Ctrl+C over a thumbnail: the whole selection in selection mode, else that shot. True when copied (or,
    // for a single shot, when its copy is under way).
    bool copyShelfShot(const QUuid& id);
    // Copies the prepared batch of the selection; false (and nothing written) unless it is ready.
    bool copyShelfSelection();
    // Copies one shelf shot as a rich shot; true when the clipboard took it or the copy waits for its item.
    bool copyCapture(const QUuid& id);
    // A copy of one shot is waiting for its rich item.
    bool isCopyWaiting() const { return m_waitingCopy.has_value(); }
    // The selected shot's screenshot, its texts with their source labels, its tree, or all of it.
    void copyImage();
    void copyText();
    void copyTree();
    void copyContext();
    // Exports the selected shot into a folder the user chooses, then shows the new folder.
    void exportSelected();
    // Plays the shutter sound, also when capture sounds are off.
    void previewCaptureSound();

    // --- Preferences

    bool bothShiftEnabled() const { return m_bothShiftEnabled; }
    void setBothShiftEnabled(bool enabled);
    bool captureSoundEnabled() const { return m_captureSoundEnabled; }
    void setCaptureSoundEnabled(bool enabled);
    bool copySoundEnabled() const { return m_copySoundEnabled; }
    void setCopySoundEnabled(bool enabled);
    bool collapseAfterCopy() const { return m_collapseAfterCopy; }
    void setCollapseAfterCopy(bool enabled);
    bool autoCollapseEnabled() const { return m_autoCollapseEnabled; }
    void setAutoCollapseEnabled(bool enabled);
    // Seconds: 2, 3, 5 or 10; any other value becomes 3.
    double autoCollapseDelay() const { return m_idleDelaySeconds; }
    void setAutoCollapseDelay(double seconds);
    bool autoCopyCapture() const { return m_autoCopyCapture; }
    void setAutoCopyCapture(bool enabled);
    bool pasteImageThenText() const { return m_pasteImageThenText; }
    void setPasteImageThenText(bool enabled);
    bool openShelfAfterCapture() const { return m_openShelfAfterCapture; }
    void setOpenShelfAfterCapture(bool enabled);
    // 0 to 1; values outside are clamped, and a value that is not finite becomes 0.65.
    double captureSoundVolume() const { return m_soundVolume; }
    void setCaptureSoundVolume(double volume);
    CaptureShutterSound captureShutterSound() const { return m_captureShutterSound; }
    void setCaptureShutterSound(CaptureShutterSound sound);
    BatchContextStyle batchContextStyle() const { return m_batchContextStyle; }
    void setBatchContextStyle(BatchContextStyle style);

    // --- Status

    const std::optional<QString>& statusMessage() const { return m_statusMessage; }
    // A present, non-blank message raises a notice whose kind follows from its wording; an absent or blank
    // one removes the notice. Each assignment makes a new notice, so the same sentence shows again.
    void setStatusMessage(const std::optional<QString>& message);
    const std::optional<StatusNotice>& statusNotice() const { return m_statusNotice; }
    // Shows `message` as an error notice, whatever its wording.
    void reportError(const QString& message);

    // --- System: start, stop, front application, permissions

    // Begins the running phase: auto-collapse, the front application, the permissions and their refresh.
    void start();
    // Ends it, at termination: nothing the store started keeps running.
    void stop();
    // Makes `application` the capture target, unless it is absent, this process, or not a regular
    // application.
    void updateTarget(const std::optional<RunningApplication>& application);
    // The last regular application other than this one that came to the front.
    const std::optional<CaptureTarget>& lastExternalTarget() const { return m_lastExternalTarget; }
    // As the switch last answered; granted while it has never answered (see refreshPermissions()).
    bool accessibilityGranted() const { return m_accessibilityGranted; }
    bool screenRecordingGranted() const { return m_screenRecordingGranted; }
    // Reads both permissions. An accessibility switch that does not answer in time is no answer: the last
    // one stands, and before any, accessibility counts as granted. Between start() and stop() it is asked
    // again, from unansweredPermissionRetry on and less and less often, until it answers.
    void refreshPermissions();
    // The permissions card's "Enable" and the detail page's offer: collapse, ask, refresh. Settings this
    // desktop cannot show are said as openAccessibilitySettings() says them.
    void requestAccessibility();
    void requestScreenRecording();
    // The menu's settings items. What this desktop could not open is said in a notice, on the panel
    // opened to show it.
    void openAccessibilitySettings();
    void openScreenRecordingSettings();
    void reopenForPermissions();

Q_SIGNALS:
    void isExpandedChanged();
    void pageChanged();
    void notchHeightChanged();
    void notchWidthChanged();
    void captureShortcutChanged();
    void shortcutErrorChanged();
    void isRecordingShortcutChanged();
    void shortcutAvailableChanged();
    void bothShiftAvailableChanged();
    void bothShiftUnavailableReasonChanged();
    // Any input of the capture hints changed.
    void captureHintsChanged();
    void isCapturingChanged();
    void isImportingChanged();
    void isDropTargetedChanged();
    void pendingCaptureChanged();
    void isLandingCaptureChanged();
    void isDraggingCardChanged();
    void isPresentingExportChanged();
    void isPreparingBatchChanged();
    void capturesChanged();
    void selectedIDChanged();
    // captures was written or selectedID changed.
    void selectedCaptureChanged();
    // The selection was written (also each time captures is written, which reconciles it).
    void shelfSelectionChanged();
    void selectedBatchChanged();
    void bothShiftEnabledChanged();
    void captureSoundEnabledChanged();
    void copySoundEnabledChanged();
    void collapseAfterCopyChanged();
    void autoCollapseEnabledChanged();
    void autoCollapseDelayChanged();
    void autoCopyCaptureChanged();
    void pasteImageThenTextChanged();
    void openShelfAfterCaptureChanged();
    void captureSoundVolumeChanged();
    void captureShutterSoundChanged();
    void batchContextStyleChanged();
    void statusMessageChanged();
    void statusNoticeChanged();
    void accessibilityGrantedChanged();
    void screenRecordingGrantedChanged();

private:
    // Preferences: reading once, validation.
    void loadPreferences();
    // Writes one preference, then tells the user of what went wrong with the settings file.
    void writePreference(const QString& key, const UserDefaults::Value& value);
    void reportPreferenceProblems(const std::vector<UserDefaultsProblem>& problems);
    // What the user is owed a notice of until one has stayed on the opened panel for its whole lifetime.
    enum class OwedNotice { unsavedSettings, displayCannotPaste };
    // Owes the user `message` about `topic`, in place of what was owed about it: said on the opened panel at
    // once, on a collapsed one when it next opens.
    void owe(OwedNotice topic, const QString& message);
    // Owes nothing about `topic` any more.
    void forgetOwed(OwedNotice topic);
    // Shows the first owed notice on the opened panel, after a live notice of another kind.
    void tellOwed();
    // Shows it now, over whatever notice is there.
    void showOwedNotice();
    // The owed notice on the panel gave way before its time ran out: it is owed again. `told`: its time had
    // run out after all.
    void owedNoticeCutShort(bool told);
    static Duration lifetimeLeft(const StatusNotice& notice, const QDateTime& now);
    void reportSettingsNotOpened(const QString& what, const Result<void>& opened);
    static double validAutoCollapseDelay(double seconds);
    static double validSoundVolume(double volume);

    // Writers of properties that only the store assigns; each runs its change step.
    void setExpanded(bool expanded);
    void setPage(NotchPage page);
    void setCapturing(bool capturing);
    void setImporting(bool importing);
    void setPendingCapture(std::optional<CaptureResult> capture);
    void setLandingCapture(bool landing);
    void setDraggingCard(bool dragging);
    void setPresentingExport(bool presenting);
    void setPreparingBatch(bool preparing);
    void setAccessibilityGranted(bool granted);
    void setScreenRecordingGranted(bool granted);
    void assignCaptureShortcut(const CaptureShortcut& shortcut);
    void setStatusNotice(std::optional<StatusNotice> notice);
    // isRecordingShortcut's writer; `notify` false leaves out the recording hook.
    void assignRecordingShortcut(bool recording, bool notify);

    void handleAssistedPasteResult(const AssistedPasteResult& result);

    // Auto-collapse.
    void refreshAutoCollapse(bool restart);
    bool isEligibleForAutoCollapse() const;

    void setCaptures(std::vector<CaptureResult> captures);
    void setShelfSelection(ShelfSelection selection);
    void setSelectedBatch(std::optional<CaptureBatch> batch);
    void setSelectedID(const std::optional<QUuid>& id);

    // Capture pipeline.
    bool isScreenLocked() const;
    void suppressCaptureArrival();
    void acceptPendingCapture(bool expandShelf, bool preserveNavigation);
    void collect(const CaptureResult& capture, bool expandShelf = true, bool preserveNavigation = false);
    void autoCopyCompletedCapture(const CaptureResult& capture);
    void playCaptureSound();
    void scheduleLanding();
    void cancelLanding();
    // The landing's two steps after its waits, and the check that its schedule still holds.
    void beginLanding(const QUuid& id, qint64 revision);
    void flyCardToShelf(const QUuid& id, qint64 revision, bool openShelf);
    bool landingStillHolds(const QUuid& id, qint64 revision) const;
    // The capture id a drag carries under the card's private type, when it is a UUID.
    static std::optional<QUuid> draggedCaptureID(const QMimeData& drop);
    bool isOnShelf(const QUuid& id) const;

    // Shelf selection and copy.
    QList<QUuid> shelfOrder() const;
    void rebuildSelectedBatch();
    // How a copy of one shot's screenshot goes onto the clipboard, and what confirms it.
    enum class ShotCopy { rich, automatic, image };
    // Ends assisted paste and any waiting copy, then writes the copy now when its item is ready, otherwise
    // starts the item and leaves the copy waiting. False when a write failed.
    bool requestShotCopy(const CaptureResult& capture, ShotCopy kind);
    // Writes the copy from its item and confirms it; false (with the failure in the status) when the
    // clipboard refused it.
    bool completeShotCopy(const CaptureResult& capture, ShotCopy kind,
                          const CaptureClipboardItems::Prepared& prepared);
    void shotItemReady(const QUuid& id);
    // Ends a copy still waiting for its item.
    void dropWaitingCopy();
    // Forgets the items of shots no longer on the shelf or the card, and a copy waiting for one.
    void releaseGoneShots();
    void armAssistedPaste(const CaptureResult& capture, const std::optional<PreparedScreenshot>& screenshot);
    void copy(const QString& text, const QString& message);
    void confirmManualCopy();
    void playCopySound();
    bool canCollapseAfterCopy() const;
    bool captureShortcutIsPaste() const;
    void finishExport(const CaptureResult& capture, const std::optional<QUrl>& folder);
    void reportExport(const Result<QUrl>& exported);

    // Collaborators and constants.
    UserDefaults& m_preferences;
    Scheduler& m_scheduler;
    Pasteboard& m_clipboard;
    AssistedPasteServing& m_assistedPaste;
    std::shared_ptr<CaptureSoundPlaying> m_captureSound;
    std::shared_ptr<CopySoundPlaying> m_copySound;
    PermissionServing& m_permissions;
    FrontApplicationTracker& m_frontApplications;
    CaptureServing& m_captureService;
    CaptureImporting& m_importer;
    CaptureBatchPreparer& m_batchPreparer;
    FolderChooser& m_folderChooser;
    FileRevealer& m_fileRevealer;
    const KeyboardLayout* const m_keyboardLayout;
    ScreenLock* const m_screenLock;
    const Timing m_timing;
    CaptureExporter m_exporter;  // writes exports off the main thread
    CaptureClipboardItems m_clipboardItems{m_scheduler};  // each shot's rich item, made off the main thread

    // Observable state, in the order of its meaning: presentation, shortcut, work in progress.
    bool m_isExpanded = false;
    NotchPage m_page = NotchPage::shelf;
    CaptureShortcut m_captureShortcut = CaptureShortcut::defaultShortcut();
    std::optional<QString> m_shortcutError;
    bool m_isRecordingShortcut = false;
    bool m_isCapturing = false;
    bool m_isImporting = false;
    bool m_isDropTargeted = false;
    std::optional<CaptureResult> m_pendingCapture;
    bool m_isLandingCapture = false;
    bool m_autoCollectCaptures = true;

    // Preferences.
    bool m_bothShiftEnabled = true;
    bool m_captureSoundEnabled = true;
    bool m_copySoundEnabled = true;
    bool m_collapseAfterCopy = true;
    bool m_autoCollapseEnabled = true;
    double m_idleDelaySeconds = 3;
    bool m_autoCopyCapture = false;
    bool m_pasteImageThenText = false;
    bool m_openShelfAfterCapture = true;
    double m_soundVolume = 0.65;
    CaptureShutterSound m_captureShutterSound = CaptureShutterSound::defaultSound();

    // Shelf.
    std::vector<CaptureResult> m_captures;
    ShelfSelection m_shelfSelection;
    std::optional<CaptureBatch> m_selectedBatch;
    bool m_isPreparingBatch = false;
    std::optional<QUuid> m_selectedID;
    BatchContextStyle m_batchContextStyle = BatchContextStyle::compact;
    // What the user is owed until a notice of it has stayed on the opened panel for its whole lifetime
    // (settings that could not be saved, a display that cannot take assisted paste): the sentences, first the
    // one to say next; the notice saying the first now; and the wait for the panel to have room or for that
    // notice's end.
    struct Owed {
        OwedNotice topic;
        QString message;
    };
    std::vector<Owed> m_owedNotices;
    std::optional<QUuid> m_owedNoticeID;
    TaskHandle m_owedNoticeTask;
    std::optional<QString> m_statusMessage;
    std::optional<StatusNotice> m_statusNotice;
    bool m_accessibilityGranted = false;
    bool m_screenRecordingGranted = false;
    bool m_shortcutAvailable = true;
    bool m_bothShiftAvailable = false;
    QString m_bothShiftUnavailableReason;
    double m_notchHeight = 32;
    double m_notchWidth = 190;

    // Capture pipeline and landing.
    std::optional<QRectF> m_shelfLandingFrame;
    std::optional<QUuid> m_shelfLandingFrameOwner;
    std::optional<CaptureTarget> m_lastExternalTarget;
    // The last capture auto-copy put on the clipboard: each capture is auto-copied at most once.
    std::optional<QUuid> m_lastAutoCopiedID;
    // Moves on when the shelf is cleared: captures and imports started before then are dropped.
    qint64 m_historyRevision = 0;
    qint64 m_landingRevision = 0;
    TaskHandle m_landingTask;
    TaskHandle m_copyCollapseTask;
    bool m_isDraggingCard = false;
    qint64 m_captureRevision = 0;
    // The capture request whose card was dismissed: its later results are dropped.
    std::optional<qint64> m_dismissedCaptureRevision;
    // The capture request whose card must not appear.
    std::optional<qint64> m_arrivalSuppressedRevision;
    bool m_isPresentingExport = false;

    // Front application and permissions.
    QMetaObject::Connection m_activationObserver;
    QMetaObject::Connection m_screenLockObserver;
    std::vector<TaskHandle> m_activationTasks;  // activations reported and not yet handled
    TaskHandle m_permissionTimer;
    bool m_permissionsWatched = false;     // between start() and stop()
    bool m_accessibilityAnswered = false;  // the switch has answered on or off at least once
    TaskHandle m_unansweredPermissionRetry;
    Duration m_unansweredPermissionDelay = unansweredPermissionRetry;  // before the next question

    // Auto-collapse.
    std::unique_ptr<NotchIdleTimer> m_idleTimer;
    bool m_idleTimerStopped = false;
    bool m_pointerInsideNotch = false;
    bool m_notchKeyboardFocused = false;
    bool m_notchMenuTracking = false;
    bool m_notchMouseButtonDown = false;
    bool m_notchSurfaceVisible = false;
    QSet<QUuid> m_autoCollapseProtections;

    // A copy of one shot waiting for its rich item.
    struct WaitingCopy {
        CaptureResult capture;
        ShotCopy kind;
    };
    std::optional<WaitingCopy> m_waitingCopy;

    // Batch preparation.
    TaskHandle m_batchPreparationTask;
    qint64 m_batchPreparationRevision = 0;
};

}  // namespace corvalume
