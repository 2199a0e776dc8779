#pragma once

#include "Models/CaptureBatch.h"
#include "Support/Scheduler.h"

#include <QThreadPool>

#include <functional>
#include <optional>
#include <vector>

namespace corvalume {

// Builds batches away from the main thread, on a thread of its own that runs one preparation at a time in
// the order they were asked for. The slow part is checking every screenshot (decoding a thumbnail of
// each); the text and the batch's clipboard fingerprint follow.
class CaptureBatchPreparer {
public:
    // The three points where a preparation looks for its cancellation.
    enum class Checkpoint { beforeStart, afterImageCheck, afterText };
    using Completion = std::function<void(std::optional<CaptureBatch>)>;

    // `scheduler` carries results back to the main thread and must outlive the preparer. `checkpoint`, when
    // given, is called on the preparer's thread as each checkpoint is reached, before cancellation is read.
    explicit CaptureBatchPreparer(Scheduler& scheduler, std::function<void(Checkpoint)> checkpoint = {});
    // Drops the preparations that have not started (their completions never run) and waits for the one
    // that is running.
    ~CaptureBatchPreparer();
    CaptureBatchPreparer(const CaptureBatchPreparer&) = delete;
    CaptureBatchPreparer& operator=(const CaptureBatchPreparer&) = delete;

    // Prepares the batch of `captures` in `style`, screenshots checked. `completion` runs exactly once, on the
    // main thread, never inside this call: with the batch, or with nothing once the returned handle has been
    // cancelled (cancel() on the main thread), whichever checkpoint the preparation had reached.
    TaskHandle prepare(std::vector<CaptureResult> captures, BatchContextStyle style, Completion completion);

private:
    Scheduler& m_scheduler;
    std::function<void(Checkpoint)> m_checkpoint;
    QThreadPool m_pool;
};

}  // namespace corvalume
