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
// Each stage moves on once the destination has shown what it did with it, read from the destination where it
// can be: its requests for the clipboard's flavours (Pasteboard::onRequest, which the service uses while a
// cycle runs) and its focused field, as the table of stage rules reads them: a picture fetched was taken
// unless left out of a field that holds text alone; a stage the destination asked for in forms it lacks, and
// then went quiet, was passed by, as a text field passes a picture by; a text fetched was taken, and shows in
// the field a moment later. A destination that fetches nothing is given `answerTimeout` from the last moment it
// could have answered (it read the paste, or asked the clipboard anything), and longer while it is still at
// work, never more than `answerLimit` from the paste. One that asked nothing at all in that time has not
// answered: the cycle gives up and puts the copied item back. The cycle reports success only when the
// destination took every stage; otherwise it says what the destination took, also when it stops early.
//
// Each change of the clipboard's owner waits, within `settleLimit`, for the destination to have gone quiet
// after what it was given: some (LibreOffice) read the new owner's flavours in an event loop nested in
// whatever they were doing, such as setting themselves up for a picture just pasted and selected. One that
// shows no work is not waited for; nor one whose field shows the text: the paste is over, and the copied item
// comes back at once.
//
// A destination may select a picture it has just pasted and move its focus onto it, where a paste would
// replace it: the caret is put back into the text before the next stage, and found there again once the
// destination has gone quiet. A text paste that such a destination did not take, while its focus was on the
// picture again, is posted once more after the caret is back; never while it may still take the first.
//
// A destination whose application has no accessible side gets the user's paste as it is, at once; one whose
// application answers that it has no field, once a few lookups, each once it has gone quiet, found none.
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
        // The least wait between a screenshot's paste and the next change of the clipboard, and between the
        // text's paste and the copied item's return. None: each moves on once the destination has shown what
        // it did.
        Duration imageDelay = Duration::zero();
        Duration restoreDelay = Duration::zero();
        // How long an armed cycle waits for the user's paste.
        Duration armTimeout = std::chrono::seconds(120);
        // Period of the supervising poll.
        Duration pollInterval = std::chrono::milliseconds(250);
        // How long a destination that could have answered a paste may take to fetch the stage.
        Duration answerTimeout = std::chrono::milliseconds(2500);
        // The longest a stage waits for the destination at all, from its paste.
        Duration answerLimit = std::chrono::seconds(10);
        // Lookups of the destination's focus that find it too busy to answer before one counts as no field;
        // and tries to put the caret back, between stages, before the focus counts as gone.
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
        // How many times the text is posted again into a destination whose focus was on a picture it pasted
        // when the text's paste came.
        int textReposts = 1;
        // How long after the field showed nothing new (once its application went quiet) it is looked at again.
        Duration fieldLookInterval = std::chrono::milliseconds(100);
        // How long a destination that asked which flavours there are may take to fetch one: a browser lets its
        // page choose, in another process, while it is quiet itself.
        Duration fetchAfterAsking = std::chrono::milliseconds(500);
        bool startPolling = true;

        // The longest a cycle of `imageStages` screenshots and the text runs by these bounds, from the user's
        // paste to its result: whoever waits for a paste to end waits at least this long.
        Duration longestCycle(size_t imageStages) const
        {
            const Duration lookups = focusLookups * (lookupLimit + settleLimit);
            // Two lookups (the focus, then the caret found again) and a settle for each try to put it back.
            const Duration check = focusLookups * (2 * lookupLimit + settleLimit) + settleLimit;
            const Duration stage = stageSeenLimit + std::max(imageDelay, answerLimit) + settleLimit;
            const Duration image = stage + check;
            const Duration text = stage + textReposts * (check + stage) + std::max(restoreDelay, settleLimit);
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

    // What the destination has shown of the stage under way: its requests of the clipboard, then what its field
    // shows once it fetched something.
    enum class Shown {
        nothingYet,      // it asked the clipboard nothing
        asked,           // it asked which flavours there are, or for one the stage lacks
        askedThenQuiet,  // ... and went quiet since, once it could have fetched what it asked about
        fetched,         // it fetched a flavour of the stage; its field has not told yet
        unchanged,       // its field, since: nothing arrived (AssistedPasteField::Change, in its order)
        contentAdded,
        caretMoved,
        partSelected,
        unreadable,
        textField,       // nothing arrived in a field that holds text alone, or of a picture only its caret moved
    };
    // What follows: look again (at the field after a fetch, else at what the destination does next, until the
    // stage's time is up), the stage went in, or it was passed by; at the stage's bound, a destination that
    // asked the clipboard nothing has not answered.
    enum class Follows { lookAgain, taken, passedBy, unanswered };
    struct StageRule {
        Shown shown;
        Follows picture, text;                // as soon as it shows
        Follows pictureAtBound, textAtBound;  // once the stage's time is up
    };
    // A picture fetched went in, unless it is left out of a field that holds text alone (a browser fetches it for
    // its page's paste event, whatever the field): a field that may hold pictures may not show one it took (a
    // browser's editable page shows none to accessibility), or show it selected, or show only its caret moved where
    // the picture took the place of a selection. A text fetched went in (a browser's page inserts it a moment
    // later, from another process): its field is looked at again to move on as soon as it shows. A destination
    // that asked only which flavours there are may still fetch one (its page chooses in another process): a
    // picture is passed by once it went quiet after `fetchAfterAsking`, a text is waited for.
    static constexpr StageRule stageRules[] = {
        // what it showed          now: picture        text                at the bound: picture  text
        {Shown::nothingYet,     Follows::lookAgain, Follows::lookAgain, Follows::unanswered, Follows::unanswered},
        {Shown::asked,          Follows::lookAgain, Follows::lookAgain, Follows::passedBy,   Follows::passedBy},
        {Shown::askedThenQuiet, Follows::passedBy,  Follows::lookAgain, Follows::passedBy,   Follows::passedBy},
        {Shown::fetched,        Follows::lookAgain, Follows::lookAgain, Follows::taken,      Follows::taken},
        {Shown::unchanged,      Follows::taken,     Follows::lookAgain, Follows::taken,      Follows::taken},
        {Shown::contentAdded,   Follows::taken,     Follows::taken,     Follows::taken,      Follows::taken},
        {Shown::caretMoved,     Follows::taken,     Follows::taken,     Follows::taken,      Follows::taken},
        {Shown::partSelected,   Follows::taken,     Follows::lookAgain, Follows::taken,      Follows::taken},
        {Shown::unreadable,     Follows::taken,     Follows::lookAgain, Follows::taken,      Follows::taken},
        {Shown::textField,      Follows::passedBy,  Follows::lookAgain, Follows::passedBy,   Follows::taken},
    };
    static Follows follows(Shown shown, bool isText, bool atBound);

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
    void sequenceFoundTarget(quint64 generation, const AssistedPasteLookup& lookup, int attempt);
    void pasteImage(quint64 generation, size_t index);
    void postImage(quint64 generation, size_t index);
    void pasteText(quint64 generation);
    void postText(quint64 generation);
    // Puts the copied item back after the text and says what the destination took.
    void finishText(quint64 generation);
    void endWithWhatWasTaken();
    // Runs `post` once the destination has seen the stage just written, where it reads the clipboard's
    // flavours at each change.
    void whenStageSeen(quint64 generation, std::function<void()> post);
    // Runs `next`, if the work is current, once `target`'s application has gone quiet after what it was
    // given, or after `settleLimit`.
    void whenSettled(quint64 generation, const AssistedPasteTarget& target, std::function<void()> next);
    void whenSettled(quint64 generation, std::function<void()> next);
    // Follows what the destination does with the stage just posted; once it has shown it (and not before
    // `least` from now), runs `next` if the work is current; gives up when the destination does not answer.
    void followStage(quint64 generation, Duration least, std::function<void()> next);
    void destinationRequested(const PasteboardRequest& request);
    // Moves on from the stage, or looks again, by what the destination has shown of it so far.
    void stageNews();
    void lookInField(quint64 generation, Phase phase, quint64 number);
    void scheduleStageDeadline();
    void stageDeadlinePassed(quint64 generation, Phase phase, quint64 number);
    // Counts the stage as `follows` says and moves on.
    void concludeStage(Follows follows);
    void scheduleMoveOn();
    // The text was not taken: posted once more when the destination's focus shows it went onto a picture.
    void textNotTaken(quint64 generation, bool answered);
    MonotonicClock::time_point stageDeadline() const;
    struct StageWait;
    // The stage numbered `number` when it is the one under way and not concluded.
    StageWait* stageUnderWay(quint64 number);

    // Runs `next`, once the destination has gone quiet, when the destination and its focused field are
    // unchanged and the focus is in the field's text, where the caret is put back (and looked for again)
    // when the destination moved it onto what it pasted; otherwise ends the cycle.
    void checkDestination(quint64 generation, Phase phase, std::function<void()> next, int attempt = 0);
    void retryDestination(quint64 generation, Phase phase, std::function<void()> next, int attempt, const char* why);
    void replayRegularPaste(const QString& message);
    bool write(const PasteboardItem& stage);

    void beginPolling(quint64 generation);
    void poll(quint64 generation);

    void finish(bool restoringClipboard);
    // Ends the cycle with `message`, and what the destination took so far.
    void abort(QString message);
    void report(const AssistedPasteResult& result);
    void reportAfterReturn(const AssistedPasteResult& result);
    void deferRestore(DeferredRestore restore);
    void runDeferredRestore();

    bool ownsClipboard() const;
    // Access went, or someone else wrote the clipboard: the cycle may no longer touch it.
    bool accessOrClipboardLost() const;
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

    // What the destination has done with the stage last put up, from its paste on.
    struct StageWait {
        bool isText = false;
        MonotonicClock::time_point postedAt;
        MonotonicClock::time_point earliest;  // not decided before
        std::optional<MonotonicClock::time_point> inputReadAt;    // it read the paste
        std::optional<MonotonicClock::time_point> lastRequestAt;  // it last asked the clipboard anything
        MonotonicClock::time_point fetchableUntil;  // ... and could have fetched what it asked about by then
        Shown shown = Shown::nothingYet;
        bool looking = false;     // its field is being read
        bool quietAsked = false;  // at its bound, its going quiet is waited for
        std::optional<MonotonicClock::time_point> quietFor;  // its going quiet after its request of then is waited for
        bool concluded = false;   // it has shown what it did
        std::function<void()> next;
        quint64 number = 0;  // which stage of the service's it is
    };
    quint64 m_stageNumber = 0;
    quint64 m_settleNumber = 0;         // which wait for the destination to go quiet is current
    QStringList m_stageTypes;           // the flavours the last write put up
    std::set<qint32> m_flavourReaders;  // processes that read the flavours at a change of the clipboard
    bool m_postedSinceChange = false;   // a paste was posted since the clipboard last changed
    std::function<void()> m_beforePost; // the paste waiting for the destination to see its stage
    std::optional<StageWait> m_wait;    // the stage being waited for
    TaskHandle m_stageTask;             // its deadline, or its end
    TaskHandle m_settleTask;            // the bound of a wait for the destination to go quiet
    TaskHandle m_stageLook;             // the next look at the field, or at whether it has gone quiet
    std::optional<AssistedPasteTarget> m_lastSeen;  // the destination's field as last looked up
    size_t m_imagesTaken = 0;           // image stages the destination took
    bool m_textTaken = false;           // the destination took the text
    bool m_textShown = false;           // ... and the text of its last paste shows in the field
    int m_textReposts = 0;              // times the text was posted again

    std::optional<DeferredRestore> m_deferredRestore;
    TaskHandle m_deferredRestoreTask;
};

}  // namespace corvalume
