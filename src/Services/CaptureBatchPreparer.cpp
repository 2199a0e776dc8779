/*
 * Runs batch preparation on a one-thread pool and hands the result back through the scheduler.
 * prepare() shares a TaskHandle state between the caller, the worker and the posted completion.
 * The worker reads the cancellation flag at three checkpoints, and the completion reads it once
 * more, so a cancel from the main thread drops the result at any stage. The optional observer sees
 * each checkpoint before the flag is read.
 */
#include "Services/CaptureBatchPreparer.h"

#include "Services/CaptureClipboardService.h"

namespace corvalume {

namespace {

std::optional<CaptureBatch> prepareBatch(std::vector<CaptureResult> captures, BatchContextStyle style,
                                         const TaskHandle::State& state,
                                         const std::function<void(CaptureBatchPreparer::Checkpoint)>& observe)
{
    using Checkpoint = CaptureBatchPreparer::Checkpoint;
    // Reports the checkpoint first, then reads the flag; a cancellation seen at any of the three
    // points ends the work with no batch.
    const auto cancelledAt = [&](Checkpoint point) {
        if (observe)
            observe(point);
        return state.cancelled.load();
    };
    if (cancelledAt(Checkpoint::beforeStart))
        return std::nullopt;
    const QSet<QUuid> unavailable = CaptureClipboardService::unavailableImageIDs(captures);
    if (cancelledAt(Checkpoint::afterImageCheck))
        return std::nullopt;
    CaptureBatch batch(std::move(captures), style, unavailable, true);
    // Hashing every screenshot costs tens of milliseconds for a full shelf of large shots.
    batch.setIdentity(CaptureClipboardService::batchIdentifier(batch));
    if (cancelledAt(Checkpoint::afterText))
        return std::nullopt;
    return batch;
}

}  // namespace

CaptureBatchPreparer::CaptureBatchPreparer(Scheduler& scheduler, std::function<void(Checkpoint)> checkpoint)
    : m_scheduler(scheduler), m_checkpoint(std::move(checkpoint))
{
    // A single thread keeps preparations running one at a time, in the order they were asked for.
    m_pool.setMaxThreadCount(1);
    m_pool.setObjectName(QStringLiteral("CaptureBatchPreparer"));
}

CaptureBatchPreparer::~CaptureBatchPreparer()
{
    // clear() drops the queued tasks, so their completions never run; waitForDone() then keeps the
    // scheduler reference and the observer valid for the task still running.
    m_pool.clear();
    m_pool.waitForDone();
}

TaskHandle CaptureBatchPreparer::prepare(std::vector<CaptureResult> captures, BatchContextStyle style,
                                         Completion completion)
{
    auto state = std::make_shared<TaskHandle::State>();
    // The observer is copied into each task; the scheduler is held by reference, which is why it
    // must outlive the preparer.
    m_pool.start([state, captures = std::move(captures), style, observe = m_checkpoint, &scheduler = m_scheduler,
                  completion = std::move(completion)]() mutable {
        auto batch = prepareBatch(std::move(captures), style, *state, observe);
        scheduler.post([state, batch = std::move(batch), completion = std::move(completion)]() mutable {
            // A cancellation that came while the result was on its way still wins.
            state->finished = true;
            // finished is set before the completion runs, so the handle already reads as finished
            // inside the completion.
            completion(state->cancelled ? std::nullopt : std::move(batch));
        });
    });
    return TaskHandle(state);
}

}  // namespace corvalume
