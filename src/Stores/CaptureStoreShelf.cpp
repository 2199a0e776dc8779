// Operations on the shots of the shelf: the multi-selection and the batch prepared ahead for it, the
// detail page, every copy to the clipboard with its confirmation (sound, assisted paste, the collapse
// shortly after), and the export of one shot.
#include "Stores/CaptureStore.h"

#include "Platform/FileRevealer.h"
#include "Platform/FolderChooser.h"
#include "Platform/Pasteboard.h"
#include "Platform/PasteboardType.h"
#include "Services/AssistedPasteServing.h"
#include "Services/CaptureBatchPreparer.h"
#include "Services/CaptureClipboardService.h"
#include "Services/CaptureSoundPlaying.h"
#include "Services/CopySoundPlaying.h"
#include "Support/PlatformWords.h"
#include "Support/UnicodeText.h"

#include <QFileInfo>
#include <QPointer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace corvalume {

namespace {

// A shot whose texts together exceed this many UTF-8 bytes makes its batch worth preparing off the main
// thread.
constexpr qint64 heavyTextBytes = 128'000;

// Checking screenshots, formatting a tree or a long text is left to the preparer's thread.
bool isHeavy(const std::vector<CaptureResult>& captures)
{
    // One shot is enough to make the batch heavy. A screenshot or a non-empty tree counts at once;
    // otherwise the three texts of that shot are summed. For example, 100,000 + 30,000 + 0 bytes
    // is 130,000, which is over the limit, while two shots of 100,000 bytes each are not, because
    // sums are never taken across shots.
    return std::ranges::any_of(captures, [](const CaptureResult& shot) {
        return shot.pngData.has_value() || !shot.axTree.empty()
            || text::utf8Length(shot.accessibilityText) + text::utf8Length(shot.ocrText) + text::utf8Length(shot.importedText)
            > heavyTextBytes;
    });
}

QString countLabel(std::size_t count)
{
    // Only a count of exactly one is singular: 1 gives "1 shot", 0 gives "0 shots" and 3 gives "3
    // shots".
    return count == 1 ? u"1 shot"_s : QString::number(count) + u" shots"_s;
}

}  // namespace

// --- Derived views of the shelf

std::optional<CaptureResult> CaptureStore::selectedCapture() const
{
    // The remembered id wins only while its shot is still in m_captures. A stale id falls through
    // to the first shot on the shelf, and an empty shelf yields no capture; the result is a copy
    // of the shot.
    if (m_selectedID) {
        const auto found = std::ranges::find(m_captures, *m_selectedID, &CaptureResult::id);
        if (found != m_captures.end())
            return *found;
    }
    if (m_captures.empty())
        return std::nullopt;
    return m_captures.front();
}

// Walks m_captures and tests each id against the selection set, so the result follows shelf order
// rather than the order of clicking, and selected ids that are no longer on the shelf are left
// out.
std::vector<CaptureResult> CaptureStore::selectedShelfCaptures() const
{
    std::vector<CaptureResult> selected;
    for (const CaptureResult& shot : m_captures) {
        if (m_shelfSelection.ids.contains(shot.id))
            selected.push_back(shot);
    }
    return selected;
}

// The ids in m_captures order. selectAll, extend and toggle take this as the reference order, for
// example to fill the range between two shots.
QList<QUuid> CaptureStore::shelfOrder() const
{
    QList<QUuid> ids;
    ids.reserve(qsizetype(m_captures.size()));
    for (const CaptureResult& shot : m_captures)
        ids.append(shot.id);
    return ids;
}

// --- Selection

void CaptureStore::beginShelfSelection()
{
    // Every selection change edits a copy and hands it whole to setShelfSelection, so the stored
    // selection is replaced in one step.
    ShelfSelection selection = m_shelfSelection;
    selection.begin();
    setShelfSelection(std::move(selection));
    // Beginning a selection does not rebuild the batch, unlike ending, selecting all or clicking.
    // Like them, it cancels a pending post-copy collapse.
    cancelCopyCollapse();
}

void CaptureStore::endShelfSelection()
{
    ShelfSelection selection = m_shelfSelection;
    selection.end();
    setShelfSelection(std::move(selection));
    // The rebuild comes after setShelfSelection because it reads m_shelfSelection through
    // selectedShelfCaptures.
    rebuildSelectedBatch();
    cancelCopyCollapse();
}

void CaptureStore::selectAllShelfShots()
{
    ShelfSelection selection = m_shelfSelection;
    selection.selectAll(shelfOrder());
    setShelfSelection(std::move(selection));
    rebuildSelectedBatch();
    cancelCopyCollapse();
}

void CaptureStore::handleShelfClick(const QUuid& id, bool commandPressed, bool shiftPressed)
{
    // Ids no longer on the shelf are ignored.
    if (!isOnShelf(id))
        return;
    // A plain click with no selection in progress opens the detail page. A modifier, or an active
    // selection, edits the selection instead: Shift extends a range, and anything else toggles the
    // one shot.
    if (!shiftPressed && !commandPressed && !m_shelfSelection.isActive) {
        showCaptureDetail(id);
        return;
    }
    ShelfSelection selection = m_shelfSelection;
    if (shiftPressed)
        selection.extend(id, shelfOrder());
    else
        selection.toggle(id, shelfOrder());
    setShelfSelection(std::move(selection));
    rebuildSelectedBatch();
    cancelCopyCollapse();
}

void CaptureStore::showCaptureDetail(const QUuid& id)
{
    if (!isOnShelf(id))
        return;
    // Suppressing the arrival can change the shelf, hence the second check below.
    suppressCaptureArrival();
    // Taking the card's capture onto the shelf may have trimmed this shot away.
    if (!isOnShelf(id))
        return;
    setSelectedID(id);
    setPage(NotchPage::detail);
    setExpanded(true);
}

void CaptureStore::rebuildSelectedBatch()
{
    // The old task is cancelled and the revision moves on, so a callback from any earlier
    // preparation finds a different revision and does nothing.
    m_batchPreparationTask.cancel();
    m_batchPreparationTask = {};
    ++m_batchPreparationRevision;
    std::vector<CaptureResult> selected = selectedShelfCaptures();
    // The previous batch is cleared before anything else, so no stale batch stays visible while a
    // new one is prepared or when the selection is empty.
    setSelectedBatch(std::nullopt);
    if (selected.empty()) {
        setPreparingBatch(false);
        return;
    }
    // A light selection is built at once on this thread, and the preparing flag drops right away.
    if (!isHeavy(selected)) {
        setSelectedBatch(CaptureBatch(std::move(selected), m_batchContextStyle));
        setPreparingBatch(false);
        return;
    }
    setPreparingBatch(true);
    // The callback checks this revision and, through the QPointer, whether the store still exists.
    const qint64 revision = m_batchPreparationRevision;
    const QPointer<CaptureStore> self(this);
    m_batchPreparationTask = m_batchPreparer.prepare(
        std::move(selected), m_batchContextStyle, [self, revision](std::optional<CaptureBatch> batch) {
            // No batch: the preparation was cancelled. A newer rebuild makes this one stale.
            if (!batch || !self || self->m_batchPreparationRevision != revision)
                return;
            self->setSelectedBatch(std::move(batch));
            self->setPreparingBatch(false);
            // Finished, so the handle is released; a later rebuild then has nothing left to
            // cancel.
            self->m_batchPreparationTask = {};
        });
}

// --- Copy

bool CaptureStore::captureShortcutIsPaste() const
{
    // True only when the capture shortcut equals this one fixed combination. Assisted paste then
    // is not armed, and the status tells the user to choose another shortcut.
    return m_captureShortcut == CaptureShortcut::fromModifierFlags(9, Qt::ControlModifier);
}

void CaptureStore::armAssistedPaste(const CaptureResult& capture, const std::optional<PreparedScreenshot>& screenshot)
{
    // Nothing is armed unless the option is on and the shot has PNG data; the caller's status
    // message then stands.
    if (!m_pasteImageThenText || !capture.pngData)
        return;
    if (captureShortcutIsPaste()) {
        setStatusMessage(u"Shot copied. Choose a capture shortcut other than %1 to use Paste image, then text."_s.arg(
            words::pasteShortcut));
        return;
    }
    // Not armed: the service tells why through its result, if at all.
    if (m_assistedPaste.arm(capture, screenshot, m_clipboard))
        setStatusMessage(u"Shot copied. Your next %1 pastes the image, then its text."_s.arg(words::pasteShortcut));
}

bool CaptureStore::copyCapture(const QUuid& id)
{
    // Looks the id up on the current shelf. An unknown id returns false and leaves the clipboard
    // alone.
    const auto found = std::ranges::find(m_captures, id, &CaptureResult::id);
    if (found == m_captures.end())
        return false;
    return requestShotCopy(*found, ShotCopy::rich);
}

bool CaptureStore::requestShotCopy(const CaptureResult& capture, ShotCopy kind)
{
    // Any earlier waiting copy and armed paste are dropped first, so only the latest request can
    // reach the clipboard.
    dropWaitingCopy();
    m_assistedPaste.cancel();
    // A new copy either says again what the display lacks, or leaves nothing for it to be about.
    forgetOwed(OwedNotice::displayCannotPaste);
    // Without a screenshot, the item is built right here, with no prepared screenshot.
    if (!capture.pngData)
        return completeShotCopy(capture, kind, {CaptureClipboardService::makeItem(capture, std::nullopt), {}});
    if (const auto prepared = m_clipboardItems.find(capture.id))
        return completeShotCopy(capture, kind, *prepared);
    // Otherwise the copy waits for the preparer, and shotItemReady finishes it. True here means
    // the copy was requested, not yet written.
    m_waitingCopy = WaitingCopy{capture, kind};
    m_clipboardItems.prepare(capture);
    return true;
}

void CaptureStore::shotItemReady(const QUuid& id)
{
    // Only the shot of the copy still waiting counts; readiness of any other shot is ignored.
    if (!m_waitingCopy || m_waitingCopy->capture.id != id)
        return;
    const auto prepared = m_clipboardItems.find(id);
    if (!prepared)
        return;
    // The waiting copy is cleared before it completes, so a second readiness signal for the same
    // id finds nothing and cannot copy twice.
    const WaitingCopy copy = *std::exchange(m_waitingCopy, std::nullopt);
    completeShotCopy(copy.capture, copy.kind, *prepared);
}

bool CaptureStore::completeShotCopy(const CaptureResult& capture, ShotCopy kind,
                                    const CaptureClipboardItems::Prepared& prepared)
{
    PasteboardItem item = prepared.item;
    // Rich and automatic copies write the prepared item as it is; an image copy replaces it with
    // the screenshot alone.
    if (kind == ShotCopy::image) {
        // The screenshot alone: its PNG bytes unchanged, and TIFF when it decoded.
        item = PasteboardItem();
        item.setData(PasteboardType::png, *capture.pngData);
        if (prepared.screenshot && !prepared.screenshot->tiff.isEmpty())
            item.setData(PasteboardType::tiff, prepared.screenshot->tiff);
    }
    m_clipboard.clearContents();
    if (!m_clipboard.write(item)) {
        setStatusMessage(kind == ShotCopy::image ? u"Could not copy the screenshot."_s
                                                 : u"Could not copy the capture."_s);
        return false;
    }
    // An automatic copy records its id and only plays the sound, so it never schedules a collapse.
    // Rich and image copies go through confirmManualCopy.
    switch (kind) {
    case ShotCopy::rich:
        setStatusMessage(capture.appName + u" shot copied."_s);
        armAssistedPaste(capture, prepared.screenshot);
        confirmManualCopy();
        break;
    case ShotCopy::automatic:
        m_lastAutoCopiedID = capture.id;
        setStatusMessage(capture.appName + u" shot copied."_s);
        armAssistedPaste(capture, prepared.screenshot);
        playCopySound();
        break;
    case ShotCopy::image:
        setStatusMessage(u"Screenshot copied."_s);
        confirmManualCopy();
        break;
    }
    return true;
}

void CaptureStore::dropWaitingCopy()
{
    m_waitingCopy.reset();
}

void CaptureStore::releaseGoneShots()
{
    // Prepared items are kept for the shelf shots and the pending capture, and dropped for
    // everything else. A waiting copy whose shot has gone is dropped too.
    QSet<QUuid> ids;
    for (const CaptureResult& shot : m_captures)
        ids.insert(shot.id);
    if (m_pendingCapture)
        ids.insert(m_pendingCapture->id);
    m_clipboardItems.keepOnly(ids);
    if (m_waitingCopy && !ids.contains(m_waitingCopy->capture.id))
        dropWaitingCopy();
}

bool CaptureStore::copyShelfShot(const QUuid& id)
{
    if (!isOnShelf(id))
        return false;
    // While selecting, copying any shelf shot copies the whole selection.
    if (m_shelfSelection.isActive)
        return copyShelfSelection();
    return copyCapture(id);
}

bool CaptureStore::copyShelfSelection()
{
    // Refuses while a batch is being prepared, or when no non-empty batch exists, returning false
    // without touching the clipboard.
    if (!m_shelfSelection.isActive || m_isPreparingBatch || !m_selectedBatch || m_selectedBatch->captures().empty())
        return false;
    const CaptureBatch batch = *m_selectedBatch;
    dropWaitingCopy();
    m_assistedPaste.cancel();
    forgetOwed(OwedNotice::displayCannotPaste);
    const PasteboardItem item = CaptureClipboardService::makeItem(batch);
    m_clipboard.clearContents();
    if (!m_clipboard.write(item)) {
        reportError(u"Could not copy the selected shots."_s);
        return false;
    }

    // For example, three shots in a shortened batch with shots 2 and 5 omitted give "3 shots
    // copied. Compact context; full text remains in your shots. Screenshots unavailable for shots
    // 2, 5; their text is included."
    const QString count = countLabel(batch.captures().size());
    const QString compactNote
        = batch.isShortened() ? u" Compact context; full text remains in your shots."_s : QString();
    QString omittedNote;
    if (const QList<int> omitted = batch.omittedScreenshotNumbers(); !omitted.isEmpty()) {
        QStringList numbers;
        for (int number : omitted)
            numbers << QString::number(number);
        omittedNote = u" Screenshots unavailable for shots "_s + numbers.join(u", "_s) + u"; their text is included."_s;
    }
    setStatusMessage(count + u" copied."_s + compactNote + omittedNote);

    // Assisted paste is considered only when the batch holds screenshots; each message below
    // replaces the one already set.
    if (m_pasteImageThenText && !batch.imagePNGs().isEmpty()) {
        if (captureShortcutIsPaste()) {
            setStatusMessage(count + u" copied. Choose a capture shortcut other than %1 to use paste assistance."_s.arg(
                                 words::pasteShortcut));
        } else if (m_assistedPaste.arm(batch, m_clipboard)) {
            setStatusMessage(count
                             + u" copied. Your next %1 pastes the screenshots in order, then their context. Wait for "
                               u"pasting to finish."_s.arg(words::pasteShortcut)
                             + compactNote + omittedNote);
        }
    }
    confirmManualCopy();
    return true;
}

void CaptureStore::copyImage()
{
    const std::optional<CaptureResult> capture = selectedCapture();
    // A shot without PNG data copies nothing and sets no message.
    if (!capture || !capture->pngData)
        return;
    requestShotCopy(*capture, ShotCopy::image);
}

void CaptureStore::copyText()
{
    const std::optional<CaptureResult> capture = selectedCapture();
    if (!capture)
        return;
    // Only non-empty texts get a labelled section, and sections are joined by a blank line. When
    // all three are empty the joined text is empty, and copy then does nothing.
    QStringList sections;
    if (!capture->accessibilityText.isEmpty())
        sections << u"Accessibility text\n"_s + capture->accessibilityText;
    if (!capture->ocrText.isEmpty())
        sections << u"Text recognized from screenshot (OCR)\n"_s + capture->ocrText;
    if (!capture->importedText.isEmpty())
        sections << u"Imported text\n"_s + capture->importedText;
    copy(sections.join(u"\n\n"_s), u"Text copied with its source labels."_s);
}

void CaptureStore::copyTree()
{
    const std::optional<CaptureResult> capture = selectedCapture();
    // No tree, no copy.
    if (!capture || capture->axTree.empty())
        return;
    copy(capture->treeText(), u"Accessibility tree copied."_s);
}

void CaptureStore::copyContext()
{
    // The same rich copy that copyCapture makes for a shelf click.
    if (const std::optional<CaptureResult> capture = selectedCapture())
        copyCapture(capture->id);
}

void CaptureStore::copy(const QString& text, const QString& message)
{
    // Empty text leaves the clipboard and any waiting copy as they are.
    if (text.isEmpty())
        return;
    dropWaitingCopy();
    m_assistedPaste.cancel();
    forgetOwed(OwedNotice::displayCannotPaste);
    m_clipboard.clearContents();
    PasteboardItem item;
    item.setString(PasteboardType::plainText, text);
    if (!m_clipboard.write(item)) {
        setStatusMessage(u"Could not copy text."_s);
        return;
    }
    setStatusMessage(message);
    confirmManualCopy();
}

// --- Copy confirmation

void CaptureStore::confirmManualCopy()
{
    // The sound plays first. Any earlier collapse is cancelled, and a new one is scheduled only
    // when the conditions hold now.
    playCopySound();
    cancelCopyCollapse();
    if (!canCollapseAfterCopy())
        return;
    const QPointer<CaptureStore> self(this);
    // The delay comes from m_timing, and the conditions are checked again when it runs.
    m_copyCollapseTask = m_scheduler.after(m_timing.copyCollapseDelay, [self] {
        // Anything that got under way during the delay without cancelling it still prevents the collapse.
        if (!self || !self->canCollapseAfterCopy())
            return;
        self->m_copyCollapseTask = {};
        self->collapse();
    });
}

bool CaptureStore::canCollapseAfterCopy() const
{
    // Collapse is allowed only while the panel is expanded, off the settings page, the option is
    // on, and no capture, import, drop, drag, landing, shortcut recording, export, batch
    // preparation or pending capture is in progress.
    return m_collapseAfterCopy && m_isExpanded && m_page != NotchPage::settings && !m_isCapturing && !m_isImporting
        && !m_isDropTargeted && !m_isDraggingCard && !m_isLandingCapture && !m_isRecordingShortcut
        && !m_isPresentingExport && !m_isPreparingBatch && !m_pendingCapture;
}

void CaptureStore::cancelCopyCollapse()
{
    m_copyCollapseTask.cancel();
    m_copyCollapseTask = {};
    refreshAutoCollapse(true);
}

void CaptureStore::playCopySound()
{
    // The copy sound depends on the setting, while the capture sound preview always plays.
    if (m_copySoundEnabled)
        m_copySound->play();
}

void CaptureStore::previewCaptureSound()
{
    m_captureSound->play();
}

// --- Export

void CaptureStore::exportSelected()
{
    // A second export while the folder chooser is up is ignored.
    if (m_isPresentingExport)
        return;
    // A copy: the export goes on with this shot whatever happens to the selection meanwhile.
    const std::optional<CaptureResult> capture = selectedCapture();
    if (!capture)
        return;
    // The panel collapses and observers learn of the export before the chooser opens. The callback
    // reaches finishExport only if the store still exists.
    setPresentingExport(true);
    setExpanded(false);
    if (onExportPresentationChange)
        onExportPresentationChange(true);
    const QPointer<CaptureStore> self(this);
    m_folderChooser.choose({.title = u"Export Corvalume"_s,
                            .message = u"Choose a folder for the screenshot, text, and accessibility tree."_s,
                            .prompt = u"Export here"_s},
                           [self, capture = *capture](std::optional<QUrl> folder) {
                               if (self)
                                   self->finishExport(capture, folder);
                           });
}

void CaptureStore::finishExport(const CaptureResult& capture, const std::optional<QUrl>& folder)
{
    // The panel comes back expanded whether a folder was chosen or not.
    setPresentingExport(false);
    setExpanded(true);
    if (onExportPresentationChange)
        onExportPresentationChange(false);
    // A cancelled chooser, or an empty URL, only restores the panel.
    if (!folder || folder->isEmpty())
        return;
    // The files are written on the exporter's worker; the notice follows on the main thread.
    const QPointer<CaptureStore> self(this);
    // The result is reported only if the store still exists when the worker finishes.
    m_exporter.exportCapture(capture, *folder, [self](Result<QUrl> exported) {
        if (self)
            self->reportExport(exported);
    });
}

void CaptureStore::reportExport(const Result<QUrl>& exported)
{
    if (!exported) {
        setStatusMessage(u"Export failed: "_s + exported.error());
        return;
    }
    const QUrl& created = *exported;
    // Only the last path component is named: a folder at /tmp/out/Shot 1 gives "Exported to Shot
    // 1."
    const QString message = u"Exported to "_s + QFileInfo(created.toLocalFile()).fileName() + u"."_s;
    setStatusMessage(message);
    // The notice offers to show the new folder again.
    setStatusNotice(StatusNotice(message, std::nullopt, created, m_scheduler.wallNow()));
    // Without a file manager the export still worked: the notice says so first, then names the folder in
    // full where the user can find it, and stays up long enough to read the path.
    const QPointer<CaptureStore> self(this);
    // The callback builds a longer message with the full local path and replaces both the status
    // message and the notice, this time with the info kind and no folder URL.
    m_fileRevealer.reveal(created, [self, created, message] {
        if (!self)
            return;
        const QString located
            = message + u" No file manager is available to show it: the folder is %1."_s.arg(created.toLocalFile());
        self->setStatusMessage(located);
        self->setStatusNotice(StatusNotice(located, StatusNotice::Kind::info, std::nullopt, self->m_scheduler.wallNow()));
    });
}

}  // namespace corvalume
