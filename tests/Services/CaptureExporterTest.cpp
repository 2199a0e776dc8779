// Exports written on the exporter's worker: answers come once each, in order, on the main thread, and
// none after the exporter is gone.
#include "Services/CaptureExporter.h"

#include "Fakes/FakeLocalFileSystem.h"
#include "Fakes/HandOffScheduler.h"  // ThreadProbe
#include "Fakes/ManualScheduler.h"

#include <QThread>

#include <gtest/gtest.h>

#include <mutex>
#include <semaphore>

using namespace corvalume;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

CaptureResult shot(const QString& app)
{
    CaptureResult capture;
    capture.appName = app;
    capture.windowTitle = app + u" window"_s;
    capture.accessibilityText = u"Text of "_s + app;
    return capture;
}

// The fake writer runs on the exporter's worker and records its thread under the mutex, because
// the test reads that list from the main thread afterwards. The app "Broken" makes it fail, so the
// three answers mix successes with an error.
TEST(CaptureExporter, WritesOnItsWorkerAndAnswersInOrderOnTheMainThread)
{
    ManualScheduler scheduler;
    FakeLocalFileSystem files;
    std::mutex mutex;
    std::vector<QThread*> writtenOn;
    CaptureExporter exporter(scheduler, files, [&](const CaptureResult& capture, const QUrl& directory) -> Result<QUrl> {
        {
            std::lock_guard lock(mutex);
            writtenOn.push_back(QThread::currentThread());
        }
        if (capture.appName == u"Broken"_s)
            return unexpected(u"The folder could not be created."_s);
        return QUrl(directory.toString() + u"/"_s + capture.appName);
    });

    QStringList answers;
    std::vector<QThread*> answeredOn;
    // inCall stays true only while exportCapture is being called. An answer delivered during those
    // calls would set answeredInCall, which must stay false.
    bool inCall = true;
    bool answeredInCall = false;
    for (const QString& app : {u"A"_s, u"Broken"_s, u"C"_s}) {
        exporter.exportCapture(shot(app), QUrl(u"file:///exports"_s), [&](Result<QUrl> exported) {
            answeredInCall |= inCall;
            answers << (exported ? exported->toString() : exported.error());
            answeredOn.push_back(QThread::currentThread());
        });
    }
    inCall = false;
    // runUntilIdle runs queued main-thread work and returns how many tasks ran. When nothing ran,
    // the loop waits up to two seconds for the worker to post more. The 100-round cap turns a lost
    // answer into failed checks instead of a hang.
    for (int round = 0; round < 100 && answers.size() < 3; ++round) {
        if (scheduler.runUntilIdle() == 0)
            scheduler.waitForWork(2s);
    }
    EXPECT_FALSE(answeredInCall);
    EXPECT_EQ(answeredOn, std::vector<QThread*>(3, QThread::currentThread()));
    EXPECT_EQ(answers, (QStringList{u"file:///exports/A"_s, u"The folder could not be created."_s,
                                    u"file:///exports/C"_s}));
    // The lock is needed because worker threads filled writtenOn. Comparing each entry with the
    // current thread shows that no write ran on the main thread.
    std::lock_guard lock(mutex);
    ASSERT_EQ(writtenOn.size(), 3u);
    for (QThread* thread : writtenOn)
        EXPECT_NE(thread, QThread::currentThread());
}

// With no writer passed in, the exporter uses its own writer over the fake file system. The test
// checks that the writer made a folder inside the given directory and wrote into it.
TEST(CaptureExporter, TheRealWriterMakesTheFolder)
{
    FakeLocalFileSystem files;
    files.addFolder(u"/home/user/Exports"_s);
    ManualScheduler scheduler;
    CaptureExporter exporter(scheduler, files);
    std::optional<Result<QUrl>> answer;
    exporter.exportCapture(shot(u"Editor"_s), QUrl::fromLocalFile(u"/home/user/Exports"_s),
                           [&](Result<QUrl> exported) { answer = std::move(exported); });
    for (int round = 0; round < 100 && !answer; ++round) {
        if (scheduler.runUntilIdle() == 0)
            scheduler.waitForWork(2s);
    }
    ASSERT_TRUE(answer && answer->has_value());
    // folders() holds the pre-added folder first, then the new one, and the answer's URL names the
    // new one.
    EXPECT_EQ(files.folders(), (QStringList{u"/home/user/Exports"_s, (*answer)->toLocalFile()}));
    EXPECT_FALSE(files.writesIn((*answer)->toLocalFile()).isEmpty());
}

// The semaphores make the write happen mid-destruction: writing tells the test that the writer has
// started, and proceed lets it return. The exporter is then destroyed while its answer is still
// owed.
TEST(CaptureExporter, GoneMidWriteAnswersNothingAndLetsGoOnTheMainThread)
{
    ManualScheduler scheduler;
    std::binary_semaphore writing(0), proceed(0);
    std::atomic<int> writes = 0;
    // diedOn is shared with the probe captured in the callback. The final check expects it to hold
    // the main thread, where that callback is released.
    auto diedOn = std::make_shared<QThread*>(nullptr);
    int answers = 0;
    {
        FakeLocalFileSystem files;
        CaptureExporter exporter(scheduler, files, [&](const CaptureResult&, const QUrl& directory) -> Result<QUrl> {
            ++writes;
            writing.release();
            proceed.acquire();
            return directory;
        });
        auto probe = std::make_shared<ThreadProbe>(diedOn);
        exporter.exportCapture(shot(u"A"_s), QUrl(u"file:///a"_s), [&answers, probe](Result<QUrl>) { ++answers; });
        // Dropping the test's own reference leaves the callback's captured copy as the only one,
        // so releasing the callback decides which thread diedOn records.
        probe.reset();
        // Blocking until the writer has started ensures the exporter goes away during the write
        // rather than before the task begins.
        writing.acquire();  // the write is under way
        // Releasing proceed lets the write return. The closing brace then destroys the exporter,
        // which waits for the write to finish.
        proceed.release();
    }  // waits for the write
    // This runs whatever the finished write posted back; with the exporter gone, answers must stay
    // 0.
    scheduler.runUntilIdle();
    EXPECT_EQ(writes.load(), 1);
    EXPECT_EQ(answers, 0);
    EXPECT_EQ(*diedOn, QThread::currentThread()) << "the callback is let go on the main thread";
}

}  // namespace
