// Recognition runs off the main thread, a bounded number at a time, and reports through the scheduler;
// the engine is asked to let go of its memory after a quiet minute.
#include "Services/OCRService.h"

#include "Fakes/FakeTextRecognizer.h"
#include "Fakes/ManualScheduler.h"

#include <QThread>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

using namespace corvalume;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

TEST(OCRService, ReportsOnTheMainThreadNeverInsideTheCall)
{
    // Each test builds its own manual scheduler and fake engine, so nothing queued or counted
    // carries over from another test.
    ManualScheduler scheduler;
    FakeTextRecognizer engine;
    std::atomic<bool> offMainThread = false;
    QThread* mainThread = QThread::currentThread();
    // The fake answers by image width, so the 40-pixel call succeeds and the 1-pixel call fails;
    // the check at the end counts failures, so it holds whichever order the two results arrive in.
    engine.respond = [&](const QImage& image) -> Result<QString> {
        // Written from inside the engine call to record which thread recognition ran on; it is
        // atomic because a worker writes it and the main thread reads it after the service is
        // gone.
        offMainThread = QThread::currentThread() != mainThread;
        if (image.width() == 1)
            return unexpected(u"Text recognition could not process the image."_s);
        return u"%1 wide"_s.arg(image.width());
    };
    std::vector<Result<QString>> answers;
    {
        OCRService service(scheduler, engine);
        service.recognizeText(QImage(40, 10, QImage::Format_RGB32), [&](Result<QString> r) { answers.push_back(r); });
        service.recognizeText(QImage(1, 1, QImage::Format_RGB32), [&](Result<QString> r) { answers.push_back(r); });
        // Neither result may come back synchronously from recognizeText, not even the failing one.
        EXPECT_TRUE(answers.empty());
    }  // waits for both recognitions
    // The service's scope has ended and both calls have finished, so the flag's value is final
    // here.
    EXPECT_TRUE(offMainThread);
    // Finished work has only been posted; the callbacks have not run yet.
    EXPECT_TRUE(answers.empty()) << "results wait for the main thread";
    // Only running the scheduler's queued work hands the two results to their callbacks.
    scheduler.runUntilIdle();
    ASSERT_EQ(answers.size(), 2u);
    int failures = 0;
    for (const auto& answer : answers) {
        if (answer) {
            EXPECT_EQ(*answer, u"40 wide"_s);
        } else {
            ++failures;
            EXPECT_EQ(answer.error(), u"Text recognition could not process the image."_s);
        }
    }
    // Exactly one failure, the 1x1 image, and its text is passed through unchanged as the error.
    EXPECT_EQ(failures, 1);
}

TEST(OCRService, RunsAtMostItsThreadCountAtOnce)
{
    ManualScheduler scheduler;
    FakeTextRecognizer engine;
    std::mutex mutex;
    std::condition_variable changed;
    int started = 0;
    bool open = false;
    // Each call counts itself in and then blocks until the test opens the gate, or 5 s pass, so
    // calls pile up to exactly as many as the service lets run at once.
    engine.respond = [&](const QImage&) -> Result<QString> {
        std::unique_lock lock(mutex);
        ++started;
        changed.notify_all();
        changed.wait_for(lock, 5s, [&] { return open; });
        return QString();
    };
    int answers = 0;
    {
        // The third argument caps concurrent recognitions at two.
        OCRService service(scheduler, engine, 2);
        // Five requests against a limit of two, so three must queue behind the two blocked calls.
        for (int i = 0; i < 5; ++i)
            service.recognizeText(QImage(4, 4, QImage::Format_RGB32), [&](Result<QString>) { ++answers; });
        std::unique_lock lock(mutex);
        // Waits until two calls are blocked in the engine before releasing them; the bounded wait
        // keeps a broken limit from hanging the test.
        changed.wait_for(lock, 5s, [&] { return started >= 2; });
        // open is set while holding the mutex, so a call cannot check the predicate, miss the
        // change and then sleep through the notify.
        open = true;
        changed.notify_all();
    }
    scheduler.runUntilIdle();
    EXPECT_EQ(answers, 5);
    // mostAtOnce is the fake's high-water mark of calls in flight, and it must equal the limit,
    // not merely stay below it.
    EXPECT_EQ(engine.mostAtOnce.load(), 2);
    // The default is the machine's ideal thread count kept between 1 and 2: 8 reported threads
    // gives 2, and 0 gives 1.
    EXPECT_EQ(OCRService::defaultThreadCount(), std::min(2, std::max(1, QThread::idealThreadCount())));
}

namespace {

// Starts one recognition and delivers its result.
void recognizeOne(OCRService& service, ManualScheduler& scheduler, int& answers)
{
    service.recognizeText(QImage(4, 4, QImage::Format_RGB32), [&](Result<QString>) { ++answers; });
    // Blocks until a worker has posted the result, then delivers it, so the quiet period is
    // counted from this moment.
    ASSERT_TRUE(scheduler.waitForDueWork());
    scheduler.runUntilIdle();
}

}  // namespace

TEST(OCRService, ReleasesTheEngineOnceAfterAQuietMinuteRearmedByEachRecognition)
{
    ManualScheduler scheduler;
    FakeTextRecognizer engine;
    int answers = 0;
    {
        OCRService service(scheduler, engine);
        recognizeOne(service, scheduler, answers);
        // One second short of the idle period, nothing is released yet.
        scheduler.advance(OCRService::idleRelease - 1s);
        EXPECT_EQ(engine.releases(), 0);
        scheduler.advance(1s);
        // waitForReleases allows for the release not being counted synchronously with advance.
        EXPECT_TRUE(engine.waitForReleases(1));
        // Ten more quiet minutes must not bring a second release; the final count checks this.
        scheduler.advance(10min);

        recognizeOne(service, scheduler, answers);
        scheduler.advance(40s);
        recognizeOne(service, scheduler, answers);
        scheduler.advance(40s);  // 80 s after the first of the two
        // These 20 s complete a quiet minute counted from the second recognition; 80 s after the
        // first one nothing had been released, which shows that each recognition restarts the
        // wait.
        scheduler.advance(20s);
        EXPECT_TRUE(engine.waitForReleases(2));
        scheduler.advance(10min);
    }  // waits for anything still queued
    EXPECT_EQ(answers, 3);
    EXPECT_EQ(engine.releases(), 2) << "once after each quiet minute, the second counted from the last recognition";
}

TEST(OCRService, NoReleaseWhileARecognitionRuns)
{
    ManualScheduler scheduler;
    FakeTextRecognizer engine;
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    bool open = false;
    engine.respond = [&](const QImage& image) -> Result<QString> {
        // Only the 8-pixel image blocks; the 4-pixel warm-up image used by recognizeOne returns at
        // once.
        if (image.width() != 8)
            return QString();
        std::unique_lock lock(mutex);
        started = true;
        changed.notify_all();
        changed.wait_for(lock, 10s, [&] { return open; });
        return QString();
    };
    int answers = 0;
    {
        OCRService service(scheduler, engine);
        // The quick recognition arms a release; 30 s later the slow one starts while that wait is
        // still running.
        recognizeOne(service, scheduler, answers);
        scheduler.advance(30s);
        service.recognizeText(QImage(8, 8, QImage::Format_RGB32), [&](Result<QString>) { ++answers; });
        {
            std::unique_lock lock(mutex);
            ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return started; }));
        }
        // Five idle periods pass with the slow call blocked, and no release may fire in that time,
        // neither from the earlier wait nor from any later one.
        scheduler.advance(5 * OCRService::idleRelease);  // the slow recognition is still running
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        changed.notify_all();
        // The slow result is posted only after the gate opens.
        ASSERT_TRUE(scheduler.waitForDueWork());
        scheduler.runUntilIdle();
        EXPECT_EQ(answers, 2);
        // A full idle period after the slow result's delivery brings the single release.
        scheduler.advance(OCRService::idleRelease);
        EXPECT_TRUE(engine.waitForReleases(1));
    }
    EXPECT_EQ(engine.releases(), 1) << "only the minute after the slow recognition ended";
    // The fake records whether a release ever overlapped a running recognition.
    EXPECT_FALSE(engine.releasedWhileRecognizing);
}

TEST(OCRService, NothingIsScheduledOrReleasedOnceTheServiceIsGone)
{
    ManualScheduler scheduler;
    FakeTextRecognizer engine;
    int answers = 0;
    {
        OCRService service(scheduler, engine);
        service.recognizeText(QImage(4, 4, QImage::Format_RGB32), [&](Result<QString>) { ++answers; });
        // The worker has posted the result, but it is not delivered before the service is
        // destroyed.
        ASSERT_TRUE(scheduler.waitForDueWork());
    }  // gone with its result posted but not yet delivered
    scheduler.runUntilIdle();
    EXPECT_EQ(answers, 1);
    // The callback still ran, and its delivery left nothing queued for the destroyed service.
    EXPECT_EQ(scheduler.pendingCount(), 0) << "the result arms no minute for a service that is gone";

    {
        OCRService service(scheduler, engine);
        recognizeOne(service, scheduler, answers);
    }  // gone with its minute running
    // Two idle periods after destruction, the wait armed by the last delivery must neither fire
    // nor remain queued.
    scheduler.advance(2 * OCRService::idleRelease);
    EXPECT_EQ(scheduler.pendingCount(), 0);
    EXPECT_EQ(engine.releases(), 0);
}

// The engine's language note, as it stood when a result was read, is the service's once that result is
// delivered.
TEST(OCRService, PassesOnTheEnginesLanguageNoteWithEachResult)
{
    ManualScheduler scheduler;
    FakeTextRecognizer engine;
    const QString japanese = u"Text recognition could not read Japanese: Tesseract's Japanese language data is not "
                             u"installed (package tesseract-ocr-jpn)."_s;
    engine.respond = [&](const QImage&) -> Result<QString> {
        // The note is set during the call, on the worker thread.
        engine.setLanguageNote(japanese);
        return u"text"_s;
    };
    OCRService service(scheduler, engine);
    EXPECT_EQ(service.languageNote(), QString());
    std::vector<QString> notesSeen;
    service.recognizeText(QImage(4, 4, QImage::Format_RGB32),
                          [&](Result<QString>) { notesSeen.push_back(service.languageNote()); });
    ASSERT_TRUE(scheduler.waitForDueWork());
    EXPECT_EQ(service.languageNote(), QString()) << "not before the result is delivered";
    scheduler.runUntilIdle();
    EXPECT_EQ(notesSeen, std::vector<QString>{japanese});
}
