#pragma once

#include "Platform/AccessibleFocusLookup.h"
#include "Platform/AssistedPasteEnvironment.h"
#include "Platform/PasteboardItem.h"
#include "Services/AssistedPasteServing.h"
#include "Support/LifetimeGuard.h"
#include "Support/Scheduler.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace corvalume {

struct PasteboardRequest;

// Assisted paste: after a copy, the user's next Ctrl+V in another application is held back and turned
// into one paste per screenshot, then one paste of the text, into the focused editable field (or the
// editable document) of that application; then the copied item is put back. Any sign that the user or
// another program took over (another key, click or paste, a new copy, another destination, lost access)
// ends the cycle, and the copied item is put back as long as nobody else has written the clipboard since.
//
// The clipboard is owned while its change count is the one this service last saw or made; nothing is
// ever written to a clipboard that someone else has changed. Every asynchronous step carries the
// generation of the cycle it belongs to, so work that wakes up after its cycle ended does nothing.
//
// Each stage follows what the destination does with it (Pasteboard::onRequest, which the service uses while a
// cycle runs): the next screenshot or the text is offered only once the destination has fetched the one
// before, or has looked at it and passed it by (a text field given a picture asks for text, or only which
// flavours there are, and takes nothing), and the copied item comes back only once the text has been
// fetched or the cycle gave up. A destination that fetches nothing is given `answerTimeout` from the last
// moment it could have answered (it read the paste, or asked the clipboard anything), so a starved machine
// gets longer, and never more than `answerLimit` from the paste. One that asked nothing at all in that time
// has not answered: the cycle gives up and puts the copied item back. The cycle reports success only when
// the destination fetched every stage; otherwise it says what the destination took.
//
// Each change of the clipboard's owner waits, within `settleLimit`, for the destination to have gone quiet:
// some (LibreOffice) read the new owner's flavours in an event loop nested in whatever they were doing, such
// as setting themselves up for a document just opened or a picture just pasted and selected.
//
// A second paste while the first is still looking for its destination gives both presses a regular
// paste: no press of the user's ends as nothing.
//
// Main thread only. Results of arming are delivered through the scheduler, after arm() has returned;
// results of a running cycle come from the step that produced them, and a cycle that ends early has
// ended by the time its result arrives.
class AssistedPasteService final : public AssistedPasteServing {
public:
    struct Timing {
        // Wait before every screenshot after the first and before the text.
        Duration imageDelay = std::chrono::milliseconds(600);
        // Wait after the text paste before the copied item is put back.
        Duration restoreDelay = std::chrono::milliseconds(650);
        // How long an armed cycle waits for the user's paste.
        Duration armTimeout = std::chrono::seconds(120);
        // Period of the supervising poll.
        Duration pollInterval = std::chrono::milliseconds(250);
        // How long a destination that could have answered a paste may take to fetch the stage.
        Duration answerTimeout = std::chrono::milliseconds(2500);
        // Once the destination asked for a flavour the stage lacks, how long after its last request it may
        // still ask in another form before the stage counts as declined.
        Duration declineGrace = std::chrono::milliseconds(1500);
        // The longest a stage waits for the destination at all, from its paste.
        Duration answerLimit = std::chrono::seconds(10);
        // Lookups of the destination's focus before one that finds no field (or, between stages, cannot
        // put the caret back) counts as no field; `imageDelay` apart.
        int focusLookups = 3;
        // The longest a paste waits for a destination that reads the flavours at each change of the
        // clipboard to have read them for its stage.
        Duration stageSeenLimit = std::chrono::seconds(2);
        // The longest the next change of the clipboard (the next stage, or the copied item back) waits for
        // a destination busy with what it has just been given to go quiet.
        Duration settleLimit = std::chrono::seconds(5);
        // The longest the environment takes to look up the destination's focus, or to put its caret back
        // (AccessibleFocusLookup's budget for a busy application, the try it lets start within it, and a
        // caret's return).
        Duration lookupLimit =
            2 * AccessibleFocusLookup::busyApplicationBudget + AccessibleFocusLookup::caretReturnTimeout;
        bool startPolling = true;

        // The longest a cycle of `imageStages` screenshots and the text runs by these bounds, from the user's
        // paste to its result: whoever waits for a paste to end waits at least this long.
        Duration longestCycle(size_t imageStages) const
        {
            const Duration lookups = focusLookups * lookupLimit + (focusLookups - 1) * imageDelay;
            const Duration image = stageSeenLimit + std::max(imageDelay, answerLimit) + lookups + settleLimit;
            const Duration text = stageSeenLimit + std::max(restoreDelay, answerLimit) + settleLimit;
            return lookups + settleLimit + Duration(qint64(imageStages) * image) + text;
        }
    };

    // `environment` and `scheduler` must outlive the service.
    AssistedPasteService(AssistedPasteEnvironment& environment, Scheduler& scheduler, Timing timing);
    AssistedPasteService(AssistedPasteEnvironment& environment, Scheduler& scheduler);
    // Ends a cycle still running, putting the copied item back when it was replaced.
    ~AssistedPasteService() override;
    AssistedPasteService(const AssistedPasteService&) = delete;
    AssistedPasteService& operator=(const AssistedPasteService&) = delete;

    // ^AssistedPasteServing
    bool arm(const CaptureResult& capture, const std::optional<PreparedScreenshot>& screenshot,
             Pasteboard& clipboard) override;
    bool arm(const CaptureBatch& batch, Pasteboard& clipboard) override;
    void cancel() override;
    void stop() override;

    const Timing& timing() const { return m_timing; }
    bool isArmed() const { return m_phase == Phase::armed; }
    bool isPasting() const;

private:
    enum class Phase { idle, armed, preparing, imageSent, textSent };

    struct DeferredRestore {
        Pasteboard* clipboard = nullptr;
        qint64 ownedChangeCount = 0;
        PasteboardItem originals;
    };

    bool armPrepared(Pasteboard& clipboard, qint64 initialChangeCount, PasteboardItem originals,
                     std::vector<PasteboardItem> imageStages, QString context);
    bool handle(const AssistedPasteEvent& event);

    void beginSequence(quint64 generation);
    void startSequence(quint64 generation, int attempt = 0);
    void sequenceFoundTarget(quint64 generation, const std::optional<AssistedPasteTarget>& target, int attempt);
    void pasteImage(quint64 generation, size_t index);
    void postImage(quint64 generation, size_t index);
    void pasteText(quint64 generation);
    void postText(quint64 generation);
    // Puts the copied item back after the text and says what the destination took.
    void finishText(quint64 generation);
    // Runs `post` once the destination has seen the stage just written, where it reads the clipboard's
    // flavours at each change.
    void whenStageSeen(quint64 generation, std::function<void()> post);
    // Runs `next`, if the work is current, once the destination has gone quiet after what it was given, or
    // after `settleLimit`.
    void whenSettled(quint64 generation, std::function<void()> next);
    // After the delay, once the destination has fetched the stage or declined it, runs `next` if the work
    // is current; gives up when the destination does not answer.
    void waitForStage(quint64 generation, Phase phase, Duration delay, std::function<void()> next);
    void destinationRequested(const PasteboardRequest& request);
    void scheduleStageDecision();
    void decideStage(quint64 generation, Phase phase);
    void giveUp();
    MonotonicClock::time_point stageDeadline() const;
    // Runs `next` when the destination and its focused field are unchanged, once the caret is back in the
    // field's text; otherwise ends the cycle.
    void checkDestination(quint64 generation, std::function<void()> next, int attempt = 0);
    void replayRegularPaste(const QString& message);
    bool write(const PasteboardItem& stage);

    void beginPolling(quint64 generation);
    void poll(quint64 generation);

    void finish(bool restoringClipboard);
    void abort(const QString& message);
    void report(const AssistedPasteResult& result);
    void reportAfterReturn(const AssistedPasteResult& result);
    void deferRestore(DeferredRestore restore);
    void runDeferredRestore();

    bool ownsClipboard() const;
    bool destinationIsUnchanged() const;
    bool isCurrent(quint64 generation, Phase phase) const;
    LifetimeGuard::Token lifetime() const { return m_lifetime.token(); }

    AssistedPasteEnvironment& m_environment;
    Scheduler& m_scheduler;
    const Timing m_timing;
    LifetimeGuard m_lifetime;

    Phase m_phase = Phase::idle;
    quint64 m_generation = 1;
    Pasteboard* m_clipboard = nullptr;
    std::optional<qint64> m_ownedChangeCount;
    bool m_didStageClipboard = false;
    PasteboardItem m_originals;
    std::vector<PasteboardItem> m_imageStages;
    int m_successfulImagePosts = 0;
    QString m_context;
    std::optional<AssistedPasteTarget> m_target;
    std::optional<qint32> m_preparingPID;
    MonotonicClock::time_point m_expiresAt;  // the armed cycle's end, unmoved by changes of the wall clock
    TaskHandle m_sequenceTask;
    TaskHandle m_pollingTask;
    bool m_isHandlingEvent = false;

    // What the destination has done with the stage last put up, from its paste on. Made by StageWait().
    struct StageWait {
        MonotonicClock::time_point postedAt;
        MonotonicClock::time_point delayEnd;
        std::optional<MonotonicClock::time_point> inputReadAt;    // it read the paste
        std::optional<MonotonicClock::time_point> lastRequestAt;  // it last asked the clipboard anything
        bool refused;  // it asked for a flavour the stage lacks
        bool fetched;
        std::function<void()> next;
        quint64 number;  // which stage of the service's it is
    };
    quint64 m_stageNumber = 0;
    quint64 m_settleNumber = 0;         // which wait for the destination to go quiet is current
    QStringList m_stageTypes;           // the flavours the last write put up
    std::set<qint32> m_flavourReaders;  // processes that read the flavours at a change of the clipboard
    std::function<void()> m_beforePost; // the paste waiting for the destination to see its stage
    std::optional<StageWait> m_wait;    // the stage being waited for
    size_t m_imagesFetched = 0;         // image stages the destination fetched
    bool m_textFetched = false;         // the destination fetched the text

    std::optional<DeferredRestore> m_deferredRestore;
    TaskHandle m_deferredRestoreTask;
};

}  // namespace corvalume
