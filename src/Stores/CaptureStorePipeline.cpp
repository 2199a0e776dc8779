// The road of one capture from the request to the shelf: the capture task with its early and completed
// results, the card and its landing, shelf intake with its limits, removal and clearing, and drops.
//
// Every result that arrives after a wait is checked against the revision counters before it is applied:
// the shelf's history (cleared meanwhile), the dismissed and the suppressed capture request, and the
// landing schedule.
#include "Stores/CaptureStore.h"

#include "Platform/FrontApplicationTracker.h"
#include "Platform/PasteboardType.h"
#include "Platform/ScreenLock.h"
#include "Services/AssistedPasteServing.h"
#include "Services/CaptureImporting.h"
#include "Services/CaptureServing.h"
#include "Services/CaptureSoundPlaying.h"

#include <QMimeData>
#include <QPointer>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace corvalume {

namespace {

// Shelf limits enforced by collect: at most eight shots, and a combined PNG size of 64 × 1024 ×
// 1024 = 67,108,864 bytes.
constexpr std::size_t maximumShelfShots = 8;
constexpr qint64 maximumShelfPngBytes = 64 * 1024 * 1024;

// Adds up the PNG sizes of the given shots. A shot without PNG data counts as zero, so shots
// without PNGs can only be trimmed by the count limit.
qint64 pngBytes(const std::vector<CaptureResult>& captures)
{
    qint64 total = 0;
    for (const CaptureResult& capture : captures)
        total += capture.pngData ? capture.pngData->size() : 0;
    return total;
}

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Only the canonical 8-4-4-4-12 form, in either case: no braces, no other spelling.
std::optional<QUuid> parseCanonicalUuid(const QString& text)
{
    // Length 36 is 32 hex digits plus four hyphens. Positions 8, 13, 18 and 23 must be hyphens and
    // every other position a hex digit, so QUuid::fromString only ever sees this one shape.
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen ? text[i] != u'-' : !isHexDigit(text[i]))
            return std::nullopt;
    }
    return QUuid::fromString(text);
}

}  // namespace

// --- The capture request

void CaptureStore::captureFrontmost()
{
    // Any of these busy states ignores the request outright: a running capture, an export, an
    // import, a card drag or shortcut recording.
    if (m_isCapturing || m_isPresentingExport || m_isImporting || m_isDraggingCard || m_isRecordingShortcut)
        return;
    // Behind a locked screen is nothing the user sees: a request then is dropped, not kept for later.
    if (isScreenLocked())
        return;
    m_assistedPaste.cancel();
    updateTarget(m_frontApplications.frontmostApplication());
    // With no external window to capture, the shelf opens with a hint that names whichever capture
    // gesture is currently active.
    if (!m_lastExternalTarget) {
        setStatusMessage(u"Open an app window, then press "_s + captureHintLabel() + u" to capture it."_s);
        showShelf();
        return;
    }
    // Permissions are refreshed before the check so that a grant made since the last refresh
    // counts. Either permission alone is enough to go on.
    refreshPermissions();
    if (!m_accessibilityGranted && !m_screenRecordingGranted) {
        setStatusMessage(u"Enable the permissions below, then capture your app."_s);
        showCaptureSettings();
        return;
    }
    // A card still waiting from the previous request goes onto the shelf first, because the new
    // result will replace the pending card. It expands the shelf only if the panel is already
    // expanded and opening after capture is chosen.
    if (m_pendingCapture)
        acceptPendingCapture(m_isExpanded && m_openShelfAfterCapture, !m_openShelfAfterCapture);

    m_arrivalSuppressedRevision.reset();
    setCapturing(true);
    if (m_isExpanded && m_openShelfAfterCapture)
        setPage(NotchPage::shelf);
    setStatusMessage(std::nullopt);

    // Both callbacks compare against these snapshots. A clearHistory during the wait changes
    // m_historyRevision and drops the result. The revision identifies this request for the
    // dismissal and suppression checks.
    const qint64 history = m_historyRevision;
    const qint64 revision = ++m_captureRevision;
    // Shared by the early and the completed result: the shutter sounds once per request.
    const auto shutterPlayed = std::make_shared<bool>(false);
    // The QPointer becomes null if the store is destroyed before a callback runs, so both
    // callbacks return early in that case.
    const QPointer<CaptureStore> self(this);

    m_captureService.capture(
        *m_lastExternalTarget,
        [self, history, revision, shutterPlayed](const CaptureResult& early) {
            // The early result is ignored if the store is gone, the history was cleared, or this
            // very request's card was dismissed.
            if (!self || self->m_historyRevision != history || self->m_dismissedCaptureRevision == revision)
                return;
            // Locked since the request: the card would show over the lock screen.
            if (self->isScreenLocked())
                self->suppressCaptureArrival();
            // The early result becomes the pending card even when its arrival is suppressed; only
            // presenting it is skipped.
            self->setPendingCapture(early);
            if (self->m_arrivalSuppressedRevision != revision && self->onPresentCard)
                self->onPresentCard(early);
            if (!*shutterPlayed) {
                self->playCaptureSound();
                *shutterPlayed = true;
            }
        },
        [self, history, revision, shutterPlayed](Result<CaptureResult, CaptureServiceError> outcome) {
            if (!self)
                return;
            // Capturing ends on every completion, including failures and results that are
            // discarded below.
            self->setCapturing(false);
            const bool current = self->m_historyRevision == history;
            // The failure is shown only if the history was not cleared meanwhile. The panel then
            // opens on the shelf if either permission is granted, on settings otherwise, and not
            // at all if arrival was suppressed.
            if (!outcome) {
                if (current) {
                    self->dismissPendingCapture();
                    self->reportError(outcome.error().description());
                    if (self->m_arrivalSuppressedRevision != revision) {
                        if (self->m_accessibilityGranted || self->m_screenRecordingGranted)
                            self->showShelf();
                        else
                            self->showCaptureSettings();
                    }
                }
                self->refreshPermissions();
                return;
            }
            // A stale or dismissed success is dropped without touching the pending card.
            if (!current || self->m_dismissedCaptureRevision == revision)
                return;
            // The revision is set directly here rather than through suppressCaptureArrival.
            // Capturing is already false at this point, so that call would push the early card
            // onto the shelf instead.
            if (self->isScreenLocked())
                self->m_arrivalSuppressedRevision = revision;
            const CaptureResult& capture = *outcome;
            self->setPendingCapture(capture);
            // Auto-copy applies only to the completed result: autoCopyCompletedCapture returns
            // while m_isCapturing is set, which it was during the early callback.
            self->autoCopyCompletedCapture(capture);
            if (self->m_arrivalSuppressedRevision != revision && self->onPresentCard)
                self->onPresentCard(capture);
            if (!*shutterPlayed) {
                self->playCaptureSound();
                *shutterPlayed = true;
            }
            // When arrival is suppressed, scheduleLanding moves the card straight onto the shelf.
            self->scheduleLanding();
            self->refreshPermissions();
        });
}

// Without a screen lock monitor, the screen always counts as unlocked.
bool CaptureStore::isScreenLocked() const
{
    return m_screenLock && m_screenLock->isLocked();
}

void CaptureStore::autoCopyCompletedCapture(const CaptureResult& capture)
{
    // Skipped when auto-copy is off, while a capture is still running, or when this id was already
    // auto-copied.
    if (!m_autoCopyCapture || m_isCapturing || m_lastAutoCopiedID == capture.id)
        return;
    // Already waiting for its item: asked again as the card joins the shelf.
    if (m_waitingCopy && m_waitingCopy->kind == ShotCopy::automatic && m_waitingCopy->capture.id == capture.id)
        return;
    requestShotCopy(capture, ShotCopy::automatic);
}

void CaptureStore::playCaptureSound()
{
    if (m_captureSoundEnabled)
        m_captureSound->play();
}

// --- Landing

void CaptureStore::scheduleLanding()
{
    // cancelLanding bumps m_landingRevision, which turns any timer from an earlier schedule into a
    // no-op before a new one is set.
    cancelLanding();
    if (m_arrivalSuppressedRevision == m_captureRevision) {
        // The card was not to appear: straight onto the shelf, leaving the panel as it is.
        acceptPendingCapture(false, true);
        return;
    }
    // Without auto-collect the card stays until the user acts. A running capture or a drag also
    // defers landing; endCardDrag reschedules it.
    if (!m_autoCollectCaptures || m_isCapturing || m_isDraggingCard || !m_pendingCapture)
        return;
    const QUuid id = m_pendingCapture->id;
    // The timer carries the card id and the landing revision. beginLanding rechecks both, so a
    // cancel or a newer card in the meantime makes it do nothing.
    const qint64 revision = m_landingRevision;
    const QPointer<CaptureStore> self(this);
    m_landingTask = m_scheduler.after(m_timing.landingPreviewDelay, [self, id, revision] {
        if (self)
            self->beginLanding(id, revision);
    });
}

// A landing still holds only if no cancel happened since it was scheduled, the same card is still
// pending, and no drag is running.
bool CaptureStore::landingStillHolds(const QUuid& id, qint64 revision) const
{
    return m_landingRevision == revision && m_pendingCapture && m_pendingCapture->id == id && !m_isDraggingCard;
}

void CaptureStore::beginLanding(const QUuid& id, qint64 revision)
{
    if (!landingStillHolds(id, revision))
        return;
    // Read once: this landing keeps its choice to the end.
    const bool openShelf = m_openShelfAfterCapture;
    setLandingCapture(true);
    // If the shelf is neither to be opened nor already on screen, the card flies at once without
    // waiting for shelf layout.
    if (!openShelf && !(m_isExpanded && m_page == NotchPage::shelf)) {
        flyCardToShelf(id, revision, openShelf);
        return;
    }
    // The shelf gets time to lay out the incoming thumbnail and report where it sits.
    showShelf();
    const QPointer<CaptureStore> self(this);
    m_landingTask = m_scheduler.after(m_timing.shelfPreparationDelay, [self, id, revision, openShelf] {
        if (self)
            self->flyCardToShelf(id, revision, openShelf);
    });
}

void CaptureStore::flyCardToShelf(const QUuid& id, qint64 revision, bool openShelf)
{
    if (!landingStillHolds(id, revision))
        return;
    const QPointer<CaptureStore> self(this);
    // finish rechecks because onLandCard may call it later, after its animation, by which time a
    // cancel or a drag may have intervened. Without a handler the card is accepted immediately.
    auto finish = [self, id, revision, openShelf] {
        if (self && self->landingStillHolds(id, revision))
            self->acceptPendingCapture(openShelf, !openShelf);
    };
    if (onLandCard)
        onLandCard(std::move(finish));
    else
        finish();
}

// Invalidates every outstanding landing step at once and drops the reported landing frame, so the
// next landing waits for a fresh report.
void CaptureStore::cancelLanding()
{
    ++m_landingRevision;
    m_landingTask.cancel();
    m_landingTask = {};
    setLandingCapture(false);
    m_shelfLandingFrame.reset();
    m_shelfLandingFrameOwner.reset();
}

// --- Leaving the card

void CaptureStore::acceptPendingCapture()
{
    // An explicit accept by the user expands the shelf and switches to the shelf page.
    acceptPendingCapture(true, false);
}

void CaptureStore::acceptPendingCapture(bool expandShelf, bool preserveNavigation)
{
    // Refused while capturing: the pending early card is then still due to be replaced by the
    // completed result.
    if (m_isCapturing || !m_pendingCapture)
        return;
    // A copy is taken because setPendingCapture(std::nullopt) below clears the original before
    // collect uses it.
    const CaptureResult capture = *m_pendingCapture;
    // Auto-copy runs before collect so that collect's status message can append "copied".
    autoCopyCompletedCapture(capture);
    cancelLanding();
    setPendingCapture(std::nullopt);
    if (onDismissCard)
        onDismissCard();
    collect(capture, expandShelf, preserveNavigation);
}

// While capturing, only the revision is marked and the card hidden; the completion path then sends
// the result onto the shelf through scheduleLanding. A card already complete goes onto the shelf
// now, without expanding or navigating.
void CaptureStore::suppressCaptureArrival()
{
    if (m_isCapturing) {
        // The running capture's card must not appear; when it completes it goes straight onto the shelf.
        m_arrivalSuppressedRevision = m_captureRevision;
        cancelLanding();
        if (onDismissCard)
            onDismissCard();
    } else if (m_pendingCapture) {
        acceptPendingCapture(false, true);
    }
}

void CaptureStore::dismissPendingCapture()
{
    cancelLanding();
    // Marking the current revision makes both callbacks of a still-running capture drop their
    // results.
    m_dismissedCaptureRevision = m_captureRevision;
    setPendingCapture(std::nullopt);
    releaseGoneShots();
    if (onDismissCard)
        onDismissCard();
}

// --- The shelf

void CaptureStore::collect(const CaptureResult& capture, bool expandShelf, bool preserveNavigation)
{
    const std::optional<QUuid> previousSelection = m_selectedID;

    // The shelf is edited on a copy and published once. A shot with the same id is moved to the
    // front rather than duplicated.
    std::vector<CaptureResult> shelf = m_captures;
    std::erase_if(shelf, [&](const CaptureResult& shot) { return shot.id == capture.id; });
    shelf.insert(shelf.begin(), capture);

    // The newcomer is never trimmed, nor the shot the user is looking at on the detail page.
    const std::optional<QUuid> protectedID
        = preserveNavigation && m_page == NotchPage::detail ? previousSelection : std::nullopt;
    // Trimming removes from the back, where the oldest shots sit. The search stops before the
    // front element, so the newcomer is never trimmed, and it skips the protected shot. If only
    // those two remain, the loop breaks even if a limit is still exceeded. Example: nine shots
    // with the protected one last removes the eighth.
    while (shelf.size() > maximumShelfShots || (shelf.size() > 1 && pngBytes(shelf) > maximumShelfPngBytes)) {
        auto oldest = std::find_if(shelf.rbegin(), std::prev(shelf.rend()),
                                   [&](const CaptureResult& shot) { return shot.id != protectedID; });
        if (oldest == std::prev(shelf.rend()))
            break;
        // The reverse iterator's next().base() is the forward iterator to the same element.
        shelf.erase(std::next(oldest).base());
    }
    setCaptures(std::move(shelf));

    // The previous selection is kept only when navigation is preserved and that shot survived
    // trimming; otherwise the newcomer is selected.
    const bool keepSelection = preserveNavigation && previousSelection && isOnShelf(*previousSelection);
    if (!keepSelection)
        setSelectedID(capture.id);
    if (!preserveNavigation)
        setPage(NotchPage::shelf);
    if (expandShelf)
        setExpanded(true);
    setDropTargeted(false);

    // An import has no application identifier.
    QString message = capture.bundleIdentifier.isEmpty()
        ? u"Added "_s + capture.windowTitle + u" to your shelf."_s
        : u"Captured "_s + capture.appName + u" · "_s + QString::number(capture.elementCount())
            + u" accessibility elements"_s;
    if (m_lastAutoCopiedID == capture.id)
        message += u" · copied"_s;
    setStatusMessage(message);
}

bool CaptureStore::isOnShelf(const QUuid& id) const
{
    return std::ranges::any_of(m_captures, [&](const CaptureResult& shot) { return shot.id == id; });
}

void CaptureStore::removeCapture(const QUuid& id)
{
    const auto found = std::ranges::find(m_captures, id, &CaptureResult::id);
    if (found == m_captures.end())
        return;
    // The index is kept so the selection can move to the shot that slides into its place. Example:
    // removing index 4 of 5 leaves 4 shots, and index min(4, 3) = 3 is selected.
    const auto index = std::size_t(found - m_captures.begin());
    const std::optional<CaptureResult> selected = selectedCapture();
    const bool wasSelected = selected && selected->id == id;
    // Copied before the erase because found points into the old vector.
    const QString appName = found->appName;

    std::vector<CaptureResult> shelf = m_captures;
    shelf.erase(shelf.begin() + std::ptrdiff_t(index));
    setCaptures(std::move(shelf));

    if (wasSelected) {
        if (m_captures.empty())
            setSelectedID(std::nullopt);
        else
            setSelectedID(m_captures[std::min(index, m_captures.size() - 1)].id);
    }
    if (m_captures.empty() && m_page == NotchPage::detail)
        setPage(NotchPage::shelf);
    setStatusMessage(u"Removed "_s + appName + u" shot."_s);
}

void CaptureStore::clearHistory()
{
    // Bumping the history first makes any capture or import in flight drop its result.
    // dismissPendingCapture also marks the current capture revision as dismissed.
    ++m_historyRevision;
    dismissPendingCapture();
    setCaptures({});
    setSelectedID(std::nullopt);
    setPage(NotchPage::shelf);
    setStatusMessage(u"Session captures cleared."_s);
}

// --- The card's drag and the landing frame

void CaptureStore::beginCardDrag()
{
    cancelLanding();
    setDraggingCard(true);
    showShelf();
}

void CaptureStore::endCardDrag(bool accepted)
{
    setDraggingCard(false);
    setDropTargeted(false);
    // A drop that was not accepted reschedules the landing, which waits the full preview delay
    // again.
    if (accepted)
        acceptPendingCapture();
    else
        scheduleLanding();
}

void CaptureStore::reportShelfLandingFrame(const QRectF& frame, const QUuid& captureID, const QUuid& owner)
{
    // A frame is taken only during a landing of the current card, and only if all four values are
    // finite and the normalized rect has nonzero area. The owner is recorded so that only the same
    // reporter can clear it.
    if (!m_isLandingCapture || !m_pendingCapture || m_pendingCapture->id != captureID)
        return;
    const bool finite = std::isfinite(frame.x()) && std::isfinite(frame.y()) && std::isfinite(frame.width())
        && std::isfinite(frame.height());
    if (!finite || frame.normalized().isEmpty())
        return;
    m_shelfLandingFrameOwner = owner;
    m_shelfLandingFrame = frame;
}

void CaptureStore::clearShelfLandingFrame(const QUuid& owner)
{
    // A clear from any other owner is ignored, so a view going away cannot erase a frame reported
    // by another view.
    if (m_shelfLandingFrameOwner != owner)
        return;
    m_shelfLandingFrame.reset();
    m_shelfLandingFrameOwner.reset();
}

// --- Drops on the panel

std::optional<QUuid> CaptureStore::draggedCaptureID(const QMimeData& drop)
{
    // Returns nullopt both when the format is absent and when the payload is not a canonical UUID.
    // canReceiveDrop then falls through to the importer in either case.
    if (!drop.hasFormat(PasteboardType::captureID))
        return std::nullopt;
    return parseCanonicalUuid(QString::fromUtf8(drop.data(PasteboardType::captureID)));
}

bool CaptureStore::canReceiveDrop(const QMimeData& drop) const
{
    if (m_isImporting || m_isCapturing || m_isPresentingExport)
        return false;
    // Our own card or shot is taken back; an id of ours that matches neither is refused outright.
    if (const std::optional<QUuid> id = draggedCaptureID(drop))
        return (m_pendingCapture && m_pendingCapture->id == *id) || isOnShelf(*id);
    return m_importer.canImport(drop);
}

bool CaptureStore::receiveDrop(const QMimeData& drop)
{
    if (!canReceiveDrop(drop))
        return false;
    setDropTargeted(false);

    // A drop of the pending card accepts it and expands the shelf. A drop of a shelf shot only
    // selects it and shows the shelf.
    if (const std::optional<QUuid> id = draggedCaptureID(drop)) {
        if (m_pendingCapture && m_pendingCapture->id == *id) {
            acceptPendingCapture();
        } else {
            setSelectedID(*id);
            showShelf();
        }
        return true;
    }

    Result<CaptureImportPayload, CaptureImportError> payload = m_importer.snapshot(drop);
    // A failed snapshot reports its error, opens the shelf, and returns false without setting the
    // importing flag.
    if (!payload) {
        reportError(description(payload.error()));
        showShelf();
        return false;
    }
    // Snapshotted so that a clear during the import drops the result.
    const qint64 history = m_historyRevision;
    setImporting(true);
    showShelf();
    setStatusMessage(u"Adding dropped Vistrel\u2026"_s);

    const QPointer<CaptureStore> self(this);
    m_importer.importCapture(std::move(*payload), [self, history](Result<CaptureResult, CaptureImportError> outcome) {
        if (!self)
            return;
        if (self->m_historyRevision == history) {
            if (outcome) {
                // Straight onto the shelf: an import has no card and is not auto-copied.
                self->collect(*outcome, true, false);
                self->playCaptureSound();
            } else {
                self->reportError(description(outcome.error()));
            }
        }
        // The importing flag is cleared on every outcome, including stale and failed results.
        self->setImporting(false);
    });
    return true;
}

}  // namespace corvalume
