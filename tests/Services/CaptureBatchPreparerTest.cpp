/*
 * Checks that the batch preparer builds a capture batch on a worker thread and hands it back
 * through the manual scheduler on the main thread. A checkpoint callback given to the preparer
 * runs on the worker at each stage, in the order beforeStart, afterImageCheck, afterText. The
 * tests use that callback both to watch progress and to cancel at a chosen stage. Completion is
 * only ever posted, so each test pumps the scheduler until it has run. A cancelled preparation
 * still completes, with an empty optional.
 */
#include "Fakes/ManualScheduler.h"
#include "Services/CaptureBatchPreparer.h"
#include "Services/CaptureClipboardService.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <future>
#include <mutex>

using namespace corvalume;
using namespace Qt::StringLiterals;
using Checkpoint = CaptureBatchPreparer::Checkpoint;

namespace {

// Covers each screenshot case: a valid 40 × 30 PNG, the same PNG cut to half its bytes so it no
// longer decodes, and a capture with text but no screenshot data; the broken one is second, so it
// is screenshot number 2.
std::vector<CaptureResult> shots()
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");

    CaptureResult good;
    good.appName = u"Good"_s;
    good.pngData = png;
    CaptureResult broken;
    broken.appName = u"Broken"_s;
    broken.pngData = png.left(png.size() / 2);
    CaptureResult textOnly;
    textOnly.accessibilityText = u"words"_s;
    return {good, broken, textOnly};
}

// Runs the scheduler until a completion has come in (real waiting for the worker, at most a few seconds).
void waitForCompletion(ManualScheduler& scheduler, const bool& done)
{
    // Ends once the completion has run or when a 10-second wait brings no work, so a stuck worker
    // makes the following assertions fail instead of hanging the test.
    while (!done && scheduler.waitForWork(std::chrono::seconds(10)))
        scheduler.runUntilIdle();
}

TEST(CaptureBatchPreparer, PreparesOffTheMainThreadAndReportsOnIt)
{
    ManualScheduler scheduler;
    std::mutex mutex;
    std::vector<Checkpoint> seen;
    bool offMainThread = true;
    // This callback runs on the worker, so the vector is guarded by the mutex, and offMainThread
    // stays true only if every checkpoint ran off the main thread.
    CaptureBatchPreparer preparer(scheduler, [&](Checkpoint point) {
        std::lock_guard lock(mutex);
        seen.push_back(point);
        offMainThread = offMainThread && QThread::currentThread() != QCoreApplication::instance()->thread();
    });

    const std::vector<CaptureResult> input = shots();
    std::optional<CaptureBatch> result;
    bool done = false;
    bool onMainThread = false;
    const TaskHandle task = preparer.prepare(input, BatchContextStyle::full, [&](std::optional<CaptureBatch> batch) {
        onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        result = std::move(batch);
        done = true;
    });
    EXPECT_FALSE(done) << "never inside the call";
    waitForCompletion(scheduler, done);

    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(onMainThread);
    EXPECT_FALSE(task.isPending());
    // Only the capture whose bytes fail to decode is unavailable; the text-only capture has no
    // screenshot and is not counted.
    EXPECT_EQ(result->unavailableImageIDs(), QSet<QUuid>{input[1].id});
    EXPECT_EQ(result->omittedScreenshotNumbers(), QList<int>{2});
    EXPECT_TRUE(result->screenshotsChecked()) << "copying it decodes nothing again";
    // The same batch built directly with the same unavailable ID must give identical context text,
    // so the worker adds nothing of its own.
    const CaptureBatch sameOnMainThread(input, BatchContextStyle::full, {input[1].id});
    EXPECT_EQ(result->contextText(), sameOnMainThread.contextText());
    EXPECT_EQ(result->identity(), CaptureClipboardService::batchIdentifier(sameOnMainThread))
        << "the fingerprint is computed with the batch, so writing it hashes nothing";
    std::lock_guard lock(mutex);
    EXPECT_EQ(seen, (std::vector{Checkpoint::beforeStart, Checkpoint::afterImageCheck, Checkpoint::afterText}));
    EXPECT_TRUE(offMainThread);
}

TEST(CaptureBatchPreparer, CancellationAtEachCheckpointGivesNoBatch)
{
    for (Checkpoint at : {Checkpoint::beforeStart, Checkpoint::afterImageCheck, Checkpoint::afterText}) {
        SCOPED_TRACE(int(at));
        ManualScheduler scheduler;
        // The handle exists only once prepare returns, but the worker may already be running, so
        // the callback reaches it through a shared future; a checkpoint hit before set_value
        // blocks in task.get() until then.
        std::promise<TaskHandle> handle;
        std::shared_future<TaskHandle> task = handle.get_future().share();
        std::vector<Checkpoint> seen;
        CaptureBatchPreparer preparer(scheduler, [&](Checkpoint point) {
            seen.push_back(point);
            if (point == at)
                TaskHandle(task.get()).cancel();  // a preparation handle needs no main thread to cancel
        });
        bool done = false;
        std::optional<CaptureBatch> result;
        handle.set_value(preparer.prepare(shots(), BatchContextStyle::compact, [&](std::optional<CaptureBatch> batch) {
            result = std::move(batch);
            done = true;
        }));
        waitForCompletion(scheduler, done);
        EXPECT_TRUE(done);
        EXPECT_FALSE(result.has_value());
        EXPECT_EQ(seen.back(), at) << "the preparation stops at the checkpoint that saw the cancellation";
    }
}

TEST(CaptureBatchPreparer, CancellingWhileTheResultIsOnItsWayStillWins)
{
    ManualScheduler scheduler;
    CaptureBatchPreparer preparer(scheduler);
    bool done = false;
    std::optional<CaptureBatch> result;
    TaskHandle task = preparer.prepare(shots(), BatchContextStyle::full, [&](std::optional<CaptureBatch> batch) {
        result = std::move(batch);
        done = true;
    });
    ASSERT_TRUE(scheduler.waitForWork());  // the worker has finished and posted
    // Cancelling after the worker posted but before the scheduler runs the post must still turn
    // the delivery into an empty result.
    task.cancel();
    scheduler.runUntilIdle();
    EXPECT_TRUE(done);
    EXPECT_FALSE(result.has_value());
}

TEST(CaptureBatchPreparer, RunsOnePreparationAtATimeInOrder)
{
    ManualScheduler scheduler;
    std::atomic<int> running = 0;
    std::atomic<int> mostAtOnce = 0;
    // running rises at beforeStart and falls at afterText, so mostAtOnce records how many
    // preparations overlapped; they are atomics because the callback runs on the worker.
    CaptureBatchPreparer preparer(scheduler, [&](Checkpoint point) {
        if (point == Checkpoint::beforeStart)
            mostAtOnce = std::max(mostAtOnce.load(), ++running);
        else if (point == Checkpoint::afterText)
            --running;
    });
    std::vector<QString> order;
    for (int i = 0; i < 4; ++i) {
        std::vector<CaptureResult> input = shots();
        // Tags each batch through its first capture's app name, 0 to 3, so the completion order
        // can be read back.
        input[0].appName = QString::number(i);
        preparer.prepare(input, BatchContextStyle::compact, [&order](std::optional<CaptureBatch> batch) {
            order.push_back(batch ? batch->captures().front().appName : u"none"_s);
        });
    }
    while (order.size() < 4 && scheduler.waitForWork())
        scheduler.runUntilIdle();
    EXPECT_EQ(order, (std::vector<QString>{u"0"_s, u"1"_s, u"2"_s, u"3"_s}));
    EXPECT_EQ(mostAtOnce.load(), 1);
}

}  // namespace
