#include "Services/AssistedPasteService.h"

#include "Models/CaptureBatch.h"
#include "Models/CaptureResult.h"
#include "Platform/Pasteboard.h"
#include "Platform/PasteboardType.h"
#include "Services/CaptureClipboardService.h"
#include "Support/Logging.h"
#include "Support/PlatformWords.h"
#include "Support/UnicodeText.h"

#include <QScopeGuard>

namespace corvalume {

using namespace Qt::StringLiterals;

namespace {

const QString enableAccessibilityForImage = u"Enable Accessibility to paste the image and text together."_s;
const QString enableAccessibilityForImages = u"Enable Accessibility to paste the images and text together."_s;
const QString monitoringUnavailable =
    u"Paste assistance is unavailable. The rich shot is still on the clipboard."_s;
const QString accessOrClipboardChanged = u"Paste assistance stopped because access or the clipboard changed."_s;
const QString anotherAction = u"Paste assistance stopped because you started another action."_s;
const QString monitoringStopped = u"Paste assistance stopped. Copy the shot again to retry."_s;
const QString anotherPaste = u"Paste assistance stopped because you started another paste."_s;
const QString destinationUnavailable = u"Paste assistance stopped because the destination is unavailable."_s;
const QString destinationOrClipboardChanged =
    u"Paste assistance stopped because the destination or clipboard changed."_s;
const QString focusedFieldChanged = u"Paste assistance stopped because the focused field changed."_s;
const QString nextScreenshotNotPrepared =
    u"Paste assistance stopped before the next screenshot could be prepared."_s;
const QString nextScreenshotNotSent = u"Paste assistance stopped before the next screenshot could be sent."_s;
const QString textNotPrepared = u"Could not prepare the capture text for pasting."_s;
const QString textDestinationUnavailable = u"Text paste stopped because the destination is unavailable."_s;
const QString textDestinationChanged = u"Text paste stopped because the destination changed."_s;
const QString usedRegularPaste = u"This destination used a regular paste instead."_s;
const QString screenshotNotPrepared = u"Could not prepare the screenshot. Used a regular paste instead."_s;
const QString screenshotNotSent =
    u"Could not send the screenshot paste. The rich shot is still on the clipboard."_s;
const QString richShotNotRestored = u"Could not restore the rich shot. Copy the shot again to retry."_s;

// What the user got when the destination did not take every stage.
QString partialPaste(size_t imagesTaken, size_t imageCount, bool textTaken)
{
    const QString screenshots = imageCount == 1 ? u"the screenshot"_s : u"the screenshots"_s;
    if (imagesTaken == 0 && !textTaken)
        return u"This destination took neither "_s + screenshots + u" nor the text."_s;
    if (imagesTaken == 0)
        return u"Pasted the text only. This destination did not take "_s + screenshots + u"."_s;
    const QString taken = imagesTaken == imageCount ? screenshots
                                                    : u"%1 of %2 screenshots"_s.arg(imagesTaken).arg(imageCount);
    if (!textTaken)
        return u"Pasted "_s + taken + u" only. This destination did not take the text."_s;
    return u"Pasted "_s + taken + u" and the text. This destination did not take the rest."_s;
}

// What the destination took before the cycle stopped; empty when it took nothing.
QString whatWasPasted(size_t imagesTaken, size_t imageCount, bool textTaken)
{
    const QString allScreenshots = imageCount == 1 ? u"The screenshot"_s : u"The screenshots"_s;
    if (imagesTaken == 0)
        return textTaken ? u"The text was pasted, "_s + (imageCount == 1 ? u"the screenshot"_s : u"the screenshots"_s)
                               + u" not."_s
                         : QString();
    const QString screenshots = imagesTaken == imageCount ? allScreenshots
                                                          : u"%1 of %2 screenshots"_s.arg(imagesTaken).arg(imageCount);
    const QString were = imagesTaken == 1 ? u"was"_s : u"were"_s;
    if (textTaken)
        return screenshots + u" and the text were pasted."_s;
    return screenshots + u' ' + were + u" pasted, the text not."_s;
}

// The display cannot take posted keys or report the user's, whatever the user allows.
QString displayCannotPaste(const QString& reason)
{
    return u"Paste assistance is unavailable. "_s + reason + u" The rich shot is still on the clipboard."_s;
}

QString pasteAgain()
{
    return u"Paste assistance stopped. Press "_s + words::pasteShortcut.toString() + u" again to paste the rich shot."_s;
}

}  // namespace

AssistedPasteService::AssistedPasteService(AssistedPasteEnvironment& environment, Scheduler& scheduler, Timing timing)
    : m_environment(environment), m_scheduler(scheduler), m_timing(timing)
{
    m_environment.onEvent = [this, alive = lifetime()](const AssistedPasteEvent& event) {
        return !alive.expired() && handle(event);
    };
}

AssistedPasteService::AssistedPasteService(AssistedPasteEnvironment& environment, Scheduler& scheduler)
    : AssistedPasteService(environment, scheduler, Timing{})
{
}

AssistedPasteService::~AssistedPasteService()
{
    m_environment.onEvent = nullptr;
    if (m_phase != Phase::idle)
        finish(isPasting());
    if (m_deferredRestore) {
        m_deferredRestoreTask.cancel();
        runDeferredRestore();
    }
}

bool AssistedPasteService::isPasting() const
{
    return m_phase == Phase::preparing || m_phase == Phase::imageSent || m_phase == Phase::textSent;
}

// --- Arming -------------------------------------------------------------------------------------------

bool AssistedPasteService::arm(const CaptureResult& capture, const std::optional<PreparedScreenshot>& screenshot,
                               Pasteboard& clipboard)
{
    cancel();
    if (!m_environment.acceptsPasteboard(clipboard))
        return false;
    if (!m_environment.isAccessibilityTrusted()) {
        const QString reason = m_environment.inputUnavailableReason();
        reportAfterReturn(reason.isEmpty()
                              ? AssistedPasteResult::unavailable(enableAccessibilityForImage)
                              : AssistedPasteResult::unavailableOnThisDisplay(displayCannotPaste(reason)));
        return false;
    }
    const qint64 initialChangeCount = clipboard.changeCount();

    if (!capture.pngData || !screenshot)
        return false;
    const QByteArray& png = *capture.pngData;
    if (clipboard.itemCount() != 1)
        return false;
    const QString context = capture.contextText();
    const std::optional<QString> text = clipboard.string(PasteboardType::plainText);
    if (clipboard.data(PasteboardType::png) != png || !text || !text::equal(*text, context))
        return false;
    PasteboardItem originals = clipboard.currentItem();
    if (clipboard.changeCount() != initialChangeCount)
        return false;

    PasteboardItem stage;
    stage.setData(PasteboardType::png, png);
    if (const std::optional<QByteArray> tiff = originals.data(PasteboardType::tiff))
        stage.setData(PasteboardType::tiff, *tiff);
    else if (!screenshot->tiff.isEmpty())
        stage.setData(PasteboardType::tiff, screenshot->tiff);

    return armPrepared(clipboard, initialChangeCount, std::move(originals), {std::move(stage)}, context);
}

bool AssistedPasteService::arm(const CaptureBatch& batch, Pasteboard& clipboard)
{
    cancel();
    if (!m_environment.acceptsPasteboard(clipboard))
        return false;
    if (!m_environment.isAccessibilityTrusted()) {
        const QString reason = m_environment.inputUnavailableReason();
        reportAfterReturn(reason.isEmpty()
                              ? AssistedPasteResult::unavailable(enableAccessibilityForImages)
                              : AssistedPasteResult::unavailableOnThisDisplay(displayCannotPaste(reason)));
        return false;
    }
    const qint64 initialChangeCount = clipboard.changeCount();

    if (clipboard.itemCount() != 1)
        return false;
    if (!CaptureClipboardService::matchesBatchIdentity(clipboard, batch))
        return false;
    const QList<QByteArray> pngs = CaptureClipboardService::validImagePNGs(batch);
    if (pngs.isEmpty())
        return false;
    PasteboardItem originals = clipboard.currentItem();
    if (clipboard.changeCount() != initialChangeCount)
        return false;

    std::vector<PasteboardItem> stages;
    stages.reserve(size_t(pngs.size()));
    for (const QByteArray& png : pngs)
        stages.push_back(PasteboardItem({{PasteboardType::png, png}}));
    return armPrepared(clipboard, initialChangeCount, std::move(originals), std::move(stages), batch.contextText());
}

bool AssistedPasteService::armPrepared(Pasteboard& clipboard, qint64 initialChangeCount, PasteboardItem originals,
                                       std::vector<PasteboardItem> imageStages, QString context)
{
    if (clipboard.changeCount() != initialChangeCount)
        return false;
    m_clipboard = &clipboard;
    m_ownedChangeCount = initialChangeCount;
    m_originals = std::move(originals);
    m_imageStages = std::move(imageStages);
    m_successfulImagePosts = 0;
    m_context = std::move(context);
    m_expiresAt = m_scheduler.now() + m_timing.armTimeout;
    m_phase = Phase::armed;
    ++m_generation;
    clipboard.onRequest = [this, alive = lifetime()](const PasteboardRequest& request) {
        if (!alive.expired())
            destinationRequested(request);
    };

    if (!m_environment.startMonitoring()) {
        finish(false);
        reportAfterReturn(AssistedPasteResult::unavailable(monitoringUnavailable));
        return false;
    }
    if (m_timing.startPolling)
        beginPolling(m_generation);
    qCDebug(lcPaste) << "armed with" << m_imageStages.size() << "image stages";
    return true;
}

void AssistedPasteService::cancel()
{
    finish(isPasting());
}

void AssistedPasteService::stop()
{
    cancel();
}

// --- Events -------------------------------------------------------------------------------------------

bool AssistedPasteService::handle(const AssistedPasteEvent& event)
{
    const bool wasHandlingEvent = std::exchange(m_isHandlingEvent, true);
    const auto restoreHandling = qScopeGuard([this, wasHandlingEvent] { m_isHandlingEvent = wasHandlingEvent; });

    if (m_phase == Phase::idle)
        return false;
    if (!m_environment.isAccessibilityTrusted() || !ownsClipboard()) {
        abort(accessOrClipboardChanged);
        return false;
    }
    switch (event.kind) {
    case AssistedPasteEvent::Kind::keyDown:
    case AssistedPasteEvent::Kind::pointerDown:
        if (isPasting())
            abort(anotherAction);
        return false;
    case AssistedPasteEvent::Kind::unavailable:
        abort(monitoringStopped);
        return false;
    case AssistedPasteEvent::Kind::paste:
        break;
    }
    if (m_phase == Phase::preparing && !event.isRepeat) {
        // The first press has pasted nothing yet: it gets its regular paste, and this one goes through as
        // its own, so that neither is lost.
        replayRegularPaste(anotherPaste);
        return false;
    }
    if (m_phase != Phase::armed || event.isRepeat) {
        abort(anotherPaste);
        return false;
    }
    const std::optional<qint32> frontmost = m_environment.frontmostProcessIdentifier();
    if (m_scheduler.now() < m_expiresAt && frontmost) {
        m_preparingPID = frontmost;
        m_phase = Phase::preparing;
        beginSequence(m_generation);
        return true;
    }
    abort(destinationUnavailable);
    return false;
}

// --- The paste sequence -------------------------------------------------------------------------------

void AssistedPasteService::beginSequence(quint64 generation)
{
    // The sequence starts once the event callback has returned, so nothing is written from inside it.
    m_sequenceTask = m_scheduler.post([this, generation] { startSequence(generation); });
}

void AssistedPasteService::startSequence(quint64 generation, int attempt)
{
    if (!isCurrent(generation, Phase::preparing))
        return;
    if (!destinationIsUnchanged()) {
        abort(destinationOrClipboardChanged);
        return;
    }
    m_environment.lookUpTarget([this, alive = lifetime(), generation, attempt](AssistedPasteLookup lookup) {
        if (!alive.expired())
            sequenceFoundTarget(generation, lookup, attempt);
    });
}

void AssistedPasteService::sequenceFoundTarget(quint64 generation, const AssistedPasteLookup& lookup, int attempt)
{
    if (!isCurrent(generation, Phase::preparing))
        return;
    if (!destinationIsUnchanged()) {
        abort(destinationOrClipboardChanged);
        return;
    }
    // A destination with no accessible side gets its regular paste at once. One that has may answer that it
    // has no focused field while it is busy, or in the moment our grab took the keyboard from it and gave it
    // back, which is no sign that it has none: it is asked again once it has gone quiet, a few times.
    if (!lookup.target && (lookup.accessible || !lookup.settled) && attempt + 1 < m_timing.focusLookups) {
        qCDebug(lcPaste) << "no focused field found: looking again";
        whenSettled(generation, AssistedPasteTarget{*m_preparingPID, {}},
                    [this, generation, attempt] { startSequence(generation, attempt + 1); });
        return;
    }
    if (!lookup.target || lookup.target->processIdentifier != m_preparingPID) {
        replayRegularPaste(usedRegularPaste);
        return;
    }
    m_target = lookup.target;
    m_lastSeen = lookup.target;
    whenSettled(generation, [this, generation] { pasteImage(generation, 0); });
}

void AssistedPasteService::pasteImage(quint64 generation, size_t index)
{
    if (!destinationIsUnchanged() || !write(m_imageStages[index])) {
        if (m_successfulImagePosts == 0)
            replayRegularPaste(screenshotNotPrepared);
        else
            abort(nextScreenshotNotPrepared);
        return;
    }
    m_phase = Phase::imageSent;
    m_wait = StageWait();
    whenStageSeen(generation, [this, generation, index] { postImage(generation, index); });
}

void AssistedPasteService::postImage(quint64 generation, size_t index)
{
    const bool posted = destinationIsUnchanged() && m_environment.postPaste(AssistedPasteTarget(*m_target));
    if (!isCurrent(generation, Phase::imageSent))
        return;  // the environment ended the cycle while posting
    if (!posted) {
        if (m_successfulImagePosts == 0)
            replayRegularPaste(screenshotNotSent);
        else
            abort(nextScreenshotNotSent);
        return;
    }
    ++m_successfulImagePosts;
    const bool isLast = index + 1 == m_imageStages.size();
    followStage(generation, m_timing.imageDelay, [this, generation, index, isLast] {
        checkDestination(generation, Phase::imageSent, [this, generation, index, isLast] {
            if (isLast)
                pasteText(generation);
            else
                pasteImage(generation, index + 1);
        });
    });
}

void AssistedPasteService::pasteText(quint64 generation)
{
    if (!write(PasteboardItem({{PasteboardType::plainText, m_context.toUtf8()}}))) {
        abort(textNotPrepared);
        return;
    }
    m_wait = StageWait();
    m_wait->isText = true;
    whenStageSeen(generation, [this, generation] { postText(generation); });
}

void AssistedPasteService::postText(quint64 generation)
{
    const Phase phase = m_phase;  // imageSent, or textSent when the text is posted again
    if (!m_wait) {
        m_wait = StageWait();
        m_wait->isText = true;
    }
    const bool posted = destinationIsUnchanged() && m_environment.postPaste(AssistedPasteTarget(*m_target));
    if (!isCurrent(generation, phase))
        return;  // the environment ended the cycle while posting
    if (!posted) {
        abort(textDestinationUnavailable);
        return;
    }
    m_phase = Phase::textSent;
    followStage(generation, m_timing.restoreDelay, [this, generation] {
        if (!m_textTaken) {
            textNotTaken(generation, true);
            return;
        }
        // Text that shows in the field is in, however long the destination goes on (an editor's caret fading in
        // and out again after a key, drawn on a busy core): the copied item comes back at once.
        if (m_textShown)
            finishText(generation);
        else
            whenSettled(generation, [this, generation] { finishText(generation); });
    });
}

void AssistedPasteService::finishText(quint64 generation)
{
    if (isCurrent(generation, Phase::textSent))
        endWithWhatWasTaken();
}

void AssistedPasteService::endWithWhatWasTaken()
{
    // Success is what the destination took, not what was sent.
    const size_t imageCount = m_imageStages.size();
    const size_t imagesTaken = m_imagesTaken;
    const bool textTaken = m_textTaken;
    finish(true);
    report(imagesTaken == imageCount && textTaken
               ? AssistedPasteResult::eventsSent()
               : AssistedPasteResult::cancelled(partialPaste(imagesTaken, imageCount, textTaken)));
}

void AssistedPasteService::textNotTaken(quint64 generation, bool answered)
{
    // A destination whose focus went onto a picture it pasted (it may select it again once the caret was put
    // back) pastes nothing there; one that answered the paste otherwise, or whose focus is in its text, has
    // had the text and not taken it. The field is read once the destination has gone quiet, so that a paste
    // it is still working on is not posted twice.
    const auto end = [this, generation] { finishText(generation); };
    if (m_textReposts >= m_timing.textReposts || !m_lastSeen) {
        whenSettled(generation, end);
        return;
    }
    m_environment.whenFieldChanges(*m_lastSeen, [this, alive = lifetime(), generation, answered, end](AssistedPasteField field) {
        if (alive.expired() || !isCurrent(generation, Phase::textSent))
            return;
        using Change = AssistedPasteField::Change;
        if (field.change == Change::contentAdded && field.caretShown) {
            // It arrived after all, without a fetch seen: it shows, and the copied item comes back at once.
            m_textTaken = true;
            end();
            return;
        }
        const bool ontoAPart = !field.caretShown && field.change != Change::unreadable;
        const bool unanswered = !answered && field.change == Change::unchanged;
        if (!ontoAPart && !unanswered) {
            whenSettled(generation, end);
            return;
        }
        ++m_textReposts;
        qCDebug(lcPaste) << "the text did not arrive:" << (ontoAPart ? "the focus is on a part without a caret"
                                                                      : "the destination did not answer")
                         << ": posting it again";
        checkDestination(generation, Phase::textSent, [this, generation] {
            m_wait = StageWait();
            m_wait->isText = true;
            whenStageSeen(generation, [this, generation] { postText(generation); });
        });
    });
}

void AssistedPasteService::whenSettled(quint64 generation, std::function<void()> next)
{
    if (!m_target)
        return;
    whenSettled(generation, *m_target, std::move(next));
}

void AssistedPasteService::whenSettled(quint64 generation, const AssistedPasteTarget& target, std::function<void()> next)
{
    if (!isCurrent(generation, m_phase))
        return;
    const Phase phase = m_phase;
    const MonotonicClock::time_point askedAt = m_scheduler.now();
    const quint64 number = ++m_settleNumber;
    const auto go = [this, generation, phase, number, askedAt, next](bool settled) {
        if (!isCurrent(generation, phase) || m_settleNumber != number)
            return;
        ++m_settleNumber;  // whichever comes second does nothing
        m_settleTask.cancel();
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(m_scheduler.now() - askedAt).count();
        if (settled)
            qCDebug(lcPaste) << "the destination went quiet after" << waited << "ms";
        else
            qCDebug(lcPaste) << "the destination was still busy after" << waited << "ms";
        next();
    };
    m_settleTask.cancel();
    m_settleTask = m_scheduler.after(m_timing.settleLimit, [go] { go(false); });
    m_environment.whenSettled(target, [go, alive = lifetime()] {
        if (!alive.expired())
            go(true);
    });
}

void AssistedPasteService::whenStageSeen(quint64 generation, std::function<void()> post)
{
    // Some destinations (LibreOffice) read the clipboard's flavours at every change of its owner, in an
    // event loop of their own, and take no paste while they wait in it: their paste is posted once they
    // have read the flavours of this stage, or after `stageSeenLimit`.
    if (!m_preparingPID || !m_flavourReaders.contains(*m_preparingPID)) {
        post();
        return;
    }
    m_beforePost = std::move(post);
    m_sequenceTask = m_scheduler.after(m_timing.stageSeenLimit, [this, generation, phase = m_phase] {
        if (!isCurrent(generation, phase))
            return;
        qCDebug(lcPaste) << "the destination did not read the flavours of the stage";
        if (auto post = std::exchange(m_beforePost, {}))
            post();
    });
}

void AssistedPasteService::followStage(quint64 generation, Duration least, std::function<void()> next)
{
    m_postedSinceChange = true;
    // What the destination did while its paste was being posted counts.
    if (!m_wait)
        m_wait = StageWait();
    m_wait->postedAt = m_scheduler.now();
    m_wait->earliest = m_wait->postedAt + least;
    m_wait->next = std::move(next);
    m_wait->number = ++m_stageNumber;
    const Phase phase = m_phase;
    m_environment.whenInputRead(*m_target, [this, alive = lifetime(), generation, phase, number = m_wait->number] {
        if (alive.expired() || !isCurrent(generation, phase) || !stageUnderWay(number) || m_wait->inputReadAt)
            return;
        m_wait->inputReadAt = m_scheduler.now();
        qCDebug(lcPaste) << "the destination read the paste after"
                         << std::chrono::duration_cast<std::chrono::milliseconds>(*m_wait->inputReadAt - m_wait->postedAt).count()
                         << "ms";
        stageNews();
    });
    stageNews();
}

AssistedPasteService::StageWait* AssistedPasteService::stageUnderWay(quint64 number)
{
    return m_wait && m_wait->number == number && !m_wait->concluded ? &*m_wait : nullptr;
}

AssistedPasteService::Follows AssistedPasteService::follows(Shown shown, bool isText, bool atBound)
{
    for (const StageRule& rule : stageRules) {
        if (rule.shown == shown)
            return atBound ? (isText ? rule.textAtBound : rule.pictureAtBound) : (isText ? rule.text : rule.picture);
    }
    return Follows::lookAgain;
}

void AssistedPasteService::stageNews()
{
    StageWait* wait = m_wait && m_wait->next ? stageUnderWay(m_wait->number) : nullptr;
    if (!wait)
        return;
    if (const Follows now = follows(wait->shown, wait->isText, false); now != Follows::lookAgain) {
        concludeStage(now);
        return;
    }
    const quint64 generation = m_generation;
    const Phase phase = m_phase;
    const quint64 number = wait->number;
    if (wait->shown == Shown::fetched && !wait->looking) {
        lookInField(generation, phase, number);
    } else if (wait->shown == Shown::asked && wait->quietFor != wait->lastRequestAt
               && follows(Shown::askedThenQuiet, wait->isText, false) != Follows::lookAgain) {
        // Once it could have fetched what it asked about, its going quiet without asking more tells.
        wait->quietFor = wait->lastRequestAt;
        m_stageLook.cancel();
        m_stageLook = m_scheduler.after(std::max(Duration::zero(), wait->fetchableUntil - m_scheduler.now()),
                                        [this, generation, number] {
            whenSettled(generation, [this, number] {
                StageWait* wait = stageUnderWay(number);
                if (!wait || wait->shown != Shown::asked || wait->quietFor != wait->lastRequestAt)
                    return;
                wait->shown = Shown::askedThenQuiet;
                stageNews();
            });
        });
    }
    scheduleStageDeadline();
}

void AssistedPasteService::lookInField(quint64 generation, Phase phase, quint64 number)
{
    m_wait->looking = true;
    m_environment.whenFieldChanges(*m_lastSeen, [this, alive = lifetime(), generation, phase, number](AssistedPasteField field) {
        StageWait* wait = alive.expired() || !isCurrent(generation, phase) ? nullptr : stageUnderWay(number);
        if (!wait)
            return;
        wait->looking = false;
        // In the order of AssistedPasteField::Change.
        static constexpr Shown inField[] = {Shown::unchanged, Shown::contentAdded, Shown::caretMoved, Shown::partSelected,
                                            Shown::unreadable};
        using Change = AssistedPasteField::Change;
        const bool noPicture = field.change == Change::unchanged || (!wait->isText && field.change == Change::caretMoved);
        wait->shown = field.textOnly && noPicture ? Shown::textField : inField[size_t(field.change)];
        m_textShown = wait->isText && (wait->shown == Shown::contentAdded || wait->shown == Shown::caretMoved);
        if (follows(wait->shown, wait->isText, false) != Follows::lookAgain) {
            stageNews();
            return;
        }
        // What it fetched may be inserted by another process of the destination's than the one that went quiet (a
        // browser's page): looked at again, until the stage's time is up.
        qCDebug(lcPaste) << (wait->isText ? "the text" : "the screenshot") << "does not show in the field yet";
        m_stageLook = m_scheduler.after(m_timing.fieldLookInterval, [this, generation, phase, number] {
            if (isCurrent(generation, phase) && stageUnderWay(number) && !m_wait->looking)
                lookInField(generation, phase, number);
        });
    });
}

MonotonicClock::time_point AssistedPasteService::stageDeadline() const
{
    const StageWait& wait = *m_wait;
    const MonotonicClock::time_point limit = wait.postedAt + m_timing.answerLimit;
    // Patience runs from the last moment the destination could have answered.
    std::optional<MonotonicClock::time_point> answerable = wait.inputReadAt;
    if (wait.lastRequestAt && (!answerable || *wait.lastRequestAt > *answerable))
        answerable = wait.lastRequestAt;
    return answerable ? std::min(limit, *answerable + m_timing.answerTimeout) : limit;
}

void AssistedPasteService::scheduleStageDeadline()
{
    m_stageTask.cancel();
    m_stageTask = m_scheduler.after(std::max(Duration::zero(), stageDeadline() - m_scheduler.now()),
                                    [this, generation = m_generation, phase = m_phase, number = m_wait->number] {
                                        stageDeadlinePassed(generation, phase, number);
                                    });
}

void AssistedPasteService::stageDeadlinePassed(quint64 generation, Phase phase, quint64 number)
{
    StageWait* wait = isCurrent(generation, phase) ? stageUnderWay(number) : nullptr;
    const MonotonicClock::time_point now = m_scheduler.now();
    if (!wait || now < stageDeadline())
        return;  // news moved the bound on
    if (wait->shown < Shown::fetched && now < wait->postedAt + m_timing.answerLimit && !wait->quietAsked) {
        // It has fetched nothing in its time: given longer while it is still at work on something.
        wait->quietAsked = true;
        whenSettled(generation, [this, generation, phase, number] { stageDeadlinePassed(generation, phase, number); });
        m_stageTask = m_scheduler.after(wait->postedAt + m_timing.answerLimit - now,
                                        [this, generation, phase, number] { stageDeadlinePassed(generation, phase, number); });
        return;
    }
    if (const Follows atBound = follows(wait->shown, wait->isText, true); atBound != Follows::unanswered) {
        concludeStage(atBound);
        return;
    }
    // It asked the clipboard nothing at all: it has not answered.
    const bool isText = wait->isText;
    m_stageTask.cancel();
    m_wait.reset();
    if (isText) {
        textNotTaken(generation, false);
        return;
    }
    qCDebug(lcPaste) << "the destination did not answer: giving up";
    endWithWhatWasTaken();
}

void AssistedPasteService::concludeStage(Follows follows)
{
    StageWait& wait = *m_wait;
    wait.concluded = true;
    if (follows == Follows::taken && wait.isText)
        m_textTaken = true;
    else if (follows == Follows::taken)
        ++m_imagesTaken;
    else
        qCDebug(lcPaste) << "the destination did not take the stage";
    m_stageLook.cancel();
    scheduleMoveOn();
}

void AssistedPasteService::scheduleMoveOn()
{
    // Once its least wait has passed; after a picture, not while the destination keeps asking about it (a
    // browser's page reads it again to insert it, and finds nothing once the clipboard moved on), within the
    // stage's limit.
    const StageWait& wait = *m_wait;
    const MonotonicClock::time_point at = wait.isText
        ? wait.earliest
        : std::max(wait.earliest, std::min(wait.fetchableUntil, wait.postedAt + m_timing.answerLimit));
    m_stageTask.cancel();
    m_stageTask = m_scheduler.after(std::max(Duration::zero(), at - m_scheduler.now()),
                                    [this, generation = m_generation, phase = m_phase, number = wait.number] {
                                        if (!isCurrent(generation, phase) || !m_wait || m_wait->number != number)
                                            return;
                                        const std::function<void()> next = std::move(m_wait->next);
                                        m_wait.reset();
                                        next();
                                    });
}

void AssistedPasteService::destinationRequested(const PasteboardRequest& request)
{
    // One that asks which flavours there are before any paste of ours came since the clipboard last changed
    // reads them at each change of the owner; asked after a paste, it is how the paste goes on (a GTK text
    // view asks so for its text, a browser many times over while its page handles the paste).
    if (request.type.isEmpty() && request.processIdentifier != 0 && ownsClipboard() && !m_postedSinceChange)
        m_flavourReaders.insert(request.processIdentifier);
    if (!m_didStageClipboard || !ownsClipboard() || !m_wait)
        return;
    qCDebug(lcPaste).nospace() << "process " << request.processIdentifier << " asked for "
                               << (request.type.isEmpty() ? u"the flavours"_s : request.type)
                               << (request.served ? ", served" : request.type.isEmpty() ? "" : ", not served");
    // Another program (a clipboard manager, a reader of the clipboard) proves nothing about the paste.
    if (request.processIdentifier != 0 && request.processIdentifier != m_preparingPID)
        return;
    if (request.type.isEmpty() && m_beforePost) {
        // Its answer is out: the destination is back from reading the flavours.
        m_sequenceTask.cancel();
        m_sequenceTask = m_scheduler.post([this, generation = m_generation, phase = m_phase] {
            if (!isCurrent(generation, phase))
                return;
            if (auto post = std::exchange(m_beforePost, {}))
                post();
        });
        return;
    }
    // An answer that comes late may still be about the stage before.
    if (request.served && !m_stageTypes.contains(request.type))
        return;
    StageWait& wait = *m_wait;
    const MonotonicClock::time_point now = m_scheduler.now();
    wait.lastRequestAt = now;
    wait.shown = std::max(wait.shown, request.served ? Shown::fetched : Shown::asked);
    m_textTaken = m_textTaken || (request.served && wait.isText);
    // Asked which flavours there are, it may still fetch one: its page may choose in another process.
    if (request.type.isEmpty())
        wait.fetchableUntil = now + m_timing.fetchAfterAsking;
    if (wait.concluded && wait.next)
        scheduleMoveOn();
    else
        stageNews();
}

void AssistedPasteService::checkDestination(quint64 generation, Phase phase, std::function<void()> next, int attempt)
{
    if (!isCurrent(generation, phase))
        return;
    if (!destinationIsUnchanged()) {
        abort(destinationOrClipboardChanged);
        return;
    }
    m_environment.lookUpTarget([this, alive = lifetime(), generation, phase, next, attempt](AssistedPasteLookup lookup) {
        if (alive.expired() || !isCurrent(generation, phase))
            return;
        if (!lookup.target) {
            retryDestination(generation, phase, next, attempt, "no focused field found");
            return;
        }
        if (accessOrClipboardLost()) {
            abort(destinationOrClipboardChanged);
            return;
        }
        if (!destinationIsUnchanged() || lookup.target != m_target) {
            qCDebug(lcPaste) << "the focus is on another field";
            abort(focusedFieldChanged);
            return;
        }
        if (!lookup.onPart) {
            m_lastSeen = lookup.target;
            whenSettled(generation, next);
            return;
        }
        // The destination moved its focus onto what it has just pasted, where a paste would replace it: the
        // caret goes back into its text, where it is looked for once the destination has gone quiet. One that
        // selects the picture again each time has its text out of reach.
        if (attempt >= m_timing.focusLookups) {
            qCDebug(lcPaste) << "the focus stays off the text of the destination after" << attempt << "tries";
            abort(focusedFieldChanged);
            return;
        }
        m_environment.returnCaret(*m_target, *lookup.target, [this, alive, generation, phase, next, attempt](bool returned) {
            if (alive.expired() || !isCurrent(generation, phase))
                return;
            if (!returned) {
                retryDestination(generation, phase, next, attempt, "the caret could not be put back");
                return;
            }
            whenSettled(generation, [this, generation, phase, next, attempt] {
                checkDestination(generation, phase, next, attempt + 1);
            });
        });
    });
}

void AssistedPasteService::retryDestination(quint64 generation, Phase phase, std::function<void()> next, int attempt,
                                            const char* why)
{
    // A destination busy with what it has just pasted may leave the lookup unanswered, or the caret where it
    // was, which tells nothing of its focus: it is asked again once it has gone quiet, a few times, before
    // the focus counts as gone.
    if (attempt + 1 >= m_timing.focusLookups || !destinationIsUnchanged()) {
        qCDebug(lcPaste).nospace() << why << " after " << attempt + 1 << " lookups";
        abort(accessOrClipboardLost() ? destinationOrClipboardChanged : focusedFieldChanged);
        return;
    }
    qCDebug(lcPaste).nospace() << why << ": looking again";
    whenSettled(generation, [this, generation, phase, next, attempt] { checkDestination(generation, phase, next, attempt + 1); });
}

void AssistedPasteService::replayRegularPaste(const QString& message)
{
    if (m_successfulImagePosts != 0 || !destinationIsUnchanged() || !m_preparingPID || !m_clipboard) {
        abort(destinationOrClipboardChanged);
        return;
    }
    if (m_didStageClipboard && !write(m_originals)) {
        finish(false);
        report(AssistedPasteResult::cancelled(richShotNotRestored));
        return;
    }
    const std::optional<qint64> ownedChangeCount = m_ownedChangeCount;
    const qint32 pid = *m_preparingPID;
    Pasteboard& clipboard = *m_clipboard;
    finish(false);
    if (ownedChangeCount && *ownedChangeCount == clipboard.changeCount() && m_environment.isAccessibilityTrusted()
        && m_environment.frontmostProcessIdentifier() == pid && m_environment.postFallbackPaste(pid)) {
        report(AssistedPasteResult::cancelled(message));
    } else {
        report(AssistedPasteResult::cancelled(pasteAgain()));
    }
}

bool AssistedPasteService::write(const PasteboardItem& stage)
{
    if (!ownsClipboard())
        return false;
    m_didStageClipboard = true;
    m_postedSinceChange = false;
    m_stageTypes = stage.types();
    m_wait.reset();
    const qint64 cleared = m_clipboard->clearContents();
    m_ownedChangeCount = cleared;
    if (m_clipboard->changeCount() != cleared)
        return false;
    return m_clipboard->write(stage) && m_clipboard->changeCount() == cleared;
}

// --- Supervision --------------------------------------------------------------------------------------

void AssistedPasteService::beginPolling(quint64 generation)
{
    m_pollingTask = m_scheduler.every(m_timing.pollInterval, [this, generation] { poll(generation); });
}

void AssistedPasteService::poll(quint64 generation)
{
    if (generation != m_generation || m_phase == Phase::idle)
        return;
    if (!m_environment.isAccessibilityTrusted() || !ownsClipboard()) {
        abort(accessOrClipboardChanged);
        return;
    }
    if (m_phase == Phase::armed && m_scheduler.now() >= m_expiresAt) {
        qCDebug(lcPaste) << "armed cycle expired";
        finish(false);
        return;
    }
    if ((m_phase == Phase::preparing || m_phase == Phase::imageSent) && !destinationIsUnchanged())
        abort(textDestinationChanged);
}

// --- Ending a cycle -----------------------------------------------------------------------------------

void AssistedPasteService::finish(bool restoringClipboard)
{
    ++m_generation;
    for (TaskHandle* task : {&m_sequenceTask, &m_pollingTask, &m_stageTask, &m_stageLook, &m_settleTask})
        std::exchange(*task, {}).cancel();
    m_wait.reset();
    m_environment.stopMonitoring();

    if (restoringClipboard && m_didStageClipboard && !m_originals.isEmpty() && ownsClipboard()) {
        if (m_isHandlingEvent)
            deferRestore({m_clipboard, *m_ownedChangeCount, m_originals});
        else
            write(m_originals);
    }

    if (m_clipboard)
        m_clipboard->onRequest = nullptr;
    m_phase = Phase::idle;
    m_clipboard = nullptr;
    m_ownedChangeCount.reset();
    m_didStageClipboard = false;
    m_originals = {};
    m_imageStages.clear();
    m_successfulImagePosts = 0;
    m_context.clear();
    m_target.reset();
    m_preparingPID.reset();
    m_stageTypes.clear();
    m_wait.reset();
    m_beforePost = nullptr;
    m_flavourReaders.clear();
    m_postedSinceChange = false;
    m_lastSeen.reset();
    m_imagesTaken = 0;
    m_textTaken = false;
    m_textShown = false;
    m_textReposts = 0;
}

void AssistedPasteService::abort(QString message)
{
    // Whichever step noticed that someone else wrote the clipboard (or that access went), the user is told so.
    if (accessOrClipboardLost() && message != destinationOrClipboardChanged)
        message = accessOrClipboardChanged;
    const QString taken = whatWasPasted(m_imagesTaken, m_imageStages.size(), m_textTaken);
    finish(true);
    report(AssistedPasteResult::cancelled(taken.isEmpty() ? message : message + u' ' + taken));
}

void AssistedPasteService::report(const AssistedPasteResult& result)
{
    qCDebug(lcPaste) << "result" << int(result.kind()) << result.message();
    if (onResult)
        onResult(result);
}

void AssistedPasteService::reportAfterReturn(const AssistedPasteResult& result)
{
    m_scheduler.post([this, alive = lifetime(), generation = m_generation, result] {
        if (!alive.expired() && generation == m_generation)
            report(result);
    });
}

void AssistedPasteService::deferRestore(DeferredRestore restore)
{
    // The event is still being decided; the copied item goes back once the event callback has returned,
    // and only if nobody has written the clipboard in between.
    m_deferredRestoreTask.cancel();
    m_deferredRestore = std::move(restore);
    m_deferredRestoreTask = m_scheduler.post([this, alive = lifetime()] {
        if (!alive.expired())
            runDeferredRestore();
    });
}

void AssistedPasteService::runDeferredRestore()
{
    const std::optional<DeferredRestore> restore = std::exchange(m_deferredRestore, std::nullopt);
    if (!restore || restore->clipboard->changeCount() != restore->ownedChangeCount)
        return;
    const qint64 cleared = restore->clipboard->clearContents();
    if (restore->clipboard->changeCount() == cleared)
        restore->clipboard->write(restore->originals);
}

// --- Conditions ---------------------------------------------------------------------------------------

bool AssistedPasteService::ownsClipboard() const
{
    return m_clipboard && m_ownedChangeCount && m_clipboard->changeCount() == *m_ownedChangeCount;
}

bool AssistedPasteService::accessOrClipboardLost() const
{
    return m_clipboard && (!m_environment.isAccessibilityTrusted() || !ownsClipboard());
}

bool AssistedPasteService::destinationIsUnchanged() const
{
    if (!m_environment.isAccessibilityTrusted() || !ownsClipboard() || !m_preparingPID)
        return false;
    const std::optional<qint32> frontmost = m_environment.frontmostProcessIdentifier();
    return frontmost && *frontmost == *m_preparingPID;
}

bool AssistedPasteService::isCurrent(quint64 generation, Phase phase) const
{
    return generation == m_generation && m_phase == phase;
}

}  // namespace corvalume
