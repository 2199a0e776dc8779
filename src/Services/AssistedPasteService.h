#pragma once

#include "Platform/AssistedPasteEnvironment.h"
#include "Platform/PasteboardItem.h"
#include "Services/AssistedPasteServing.h"
#include "Support/LifetimeGuard.h"
#include "Support/Scheduler.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace corvalume {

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
// Destinations fetch clipboard contents after they handle the key, so each step waits for its delay and
// also, up to `fetchTimeout` longer, for the destination to fetch the stage (Pasteboard::onDataFetched,
// which the service uses while a cycle runs). The cycle reports success once the copied item is back and
// only when the destination fetched every stage; otherwise it says what the destination took.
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
        // Longest further wait, once a delay has passed, for a destination that has not fetched the
        // stage yet; a destination that does not take a stage (a text field given an image) costs this.
        Duration fetchTimeout = std::chrono::seconds(2);
        bool startPolling = true;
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
    void startSequence(quint64 generation);
    void sequenceFoundTarget(quint64 generation, const std::optional<AssistedPasteTarget>& target);
    void pasteImage(quint64 generation, size_t index);
    void pasteText(quint64 generation);
    // After the delay (and the destination's fetch of the stage), runs `next` if the work is current.
    void waitForStage(quint64 generation, Phase phase, Duration delay, std::function<void()> next);
    void stageFetched(const QString& type);
    // Runs `next` when the destination and its focused field are unchanged, once the caret is back in the
    // field's text; otherwise ends the cycle.
    void checkDestination(quint64 generation, std::function<void()> next);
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

    bool m_stageFetched = false;            // the destination fetched what the last write put up
    bool m_stageIsText = false;             // the last write put up the text
    size_t m_imagesFetched = 0;             // image stages the destination fetched
    bool m_textFetched = false;             // the destination fetched the text
    std::function<void()> m_awaitingFetch;  // the step waiting for that fetch

    std::optional<DeferredRestore> m_deferredRestore;
    TaskHandle m_deferredRestoreTask;
};

}  // namespace corvalume
