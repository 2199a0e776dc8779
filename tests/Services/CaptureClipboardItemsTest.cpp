// Each capture's rich item, made once on a worker and kept until the capture is let go.
#include "Services/CaptureClipboardItems.h"

#include "Fakes/ManualScheduler.h"
#include "Platform/PasteboardType.h"
#include "Services/CaptureClipboardService.h"

#include <QBuffer>

#include <gtest/gtest.h>

using namespace corvalume;
using namespace Qt::StringLiterals;

namespace {

QByteArray screenshotPngOf(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

CaptureResult shot(const QString& app, std::optional<QByteArray> png)
{
    CaptureResult capture;
    capture.appName = app;
    capture.windowTitle = app + u" window"_s;
    capture.accessibilityText = u"Text of "_s + app;
    capture.pngData = std::move(png);
    return capture;
}

// Each test gets a fresh scheduler and items object; items is held by pointer so a test can
// destroy it while work is pending, and every onReady call appends its ID to ready so arrivals can
// be counted.
class CaptureClipboardItemsTest : public ::testing::Test {
protected:
    CaptureClipboardItemsTest()
    {
        items->onReady = [this](const QUuid& id) { ready << id; };
    }

    // Lets the worker post what it made (real waiting, bounded) and runs it.
    void finishWork()
    {
        // Fails the test if the worker posts nothing within the bounded wait, instead of running
        // an empty queue and checking stale state.
        ASSERT_TRUE(scheduler.waitForDueWork());
        scheduler.runUntilIdle();
    }

    ManualScheduler scheduler;
    std::unique_ptr<CaptureClipboardItems> items = std::make_unique<CaptureClipboardItems>(scheduler);
    QList<QUuid> ready;
};

TEST_F(CaptureClipboardItemsTest, MakesEachItemOnceAndHandsItOverOnTheMainThread)
{
    struct Case {
        const char* name;
        std::optional<QByteArray> png;
        std::optional<QSize> screenshot;
    };
    // Both cases produce an item; only bytes that decode also give a screenshot preview, carrying
    // the picture's pixel size.
    const std::vector<Case> cases{
        {"screenshot", screenshotPngOf(40, 30), QSize(40, 30)},
        {"bytes that do not decode", QByteArray("not a picture"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ready.clear();
        const CaptureResult capture = shot(u"Editor"_s, c.png);
        // A second prepare for a capture already being made must not start another job; ready
        // holding the ID once confirms a single delivery.
        items->prepare(capture);
        items->prepare(capture);
        EXPECT_TRUE(items->isPreparing(capture.id));
        EXPECT_FALSE(items->find(capture.id)) << "nothing arrives inside the call";
        finishWork();

        EXPECT_EQ(ready, QList{capture.id});
        const auto prepared = items->find(capture.id);
        ASSERT_TRUE(prepared);
        // The item made on the worker must equal the one makeItem builds synchronously for the
        // same capture.
        EXPECT_EQ(prepared->item, CaptureClipboardService::makeItem(capture));
        ASSERT_EQ(prepared->screenshot.has_value(), c.screenshot.has_value());
        if (c.screenshot) {
            EXPECT_EQ(prepared->screenshot->pixelSize, *c.screenshot);
        }

        // A third prepare after the item is ready finds it and schedules nothing, which
        // pendingCount confirms.
        items->prepare(capture);
        EXPECT_FALSE(items->isPreparing(capture.id)) << "ready: not made again";
        EXPECT_EQ(scheduler.pendingCount(), 0);
    }
}

TEST_F(CaptureClipboardItemsTest, ACaptureLetGoIsForgottenAndItsLateItemDropped)
{
    const CaptureResult kept = shot(u"Kept"_s, screenshotPngOf(8, 8));
    const CaptureResult gone = shot(u"Gone"_s, screenshotPngOf(8, 8));
    items->prepare(kept);
    finishWork();
    // gone is still being made when keepOnly drops it, so its pending state clears at once and the
    // result that arrives afterwards is discarded without an onReady call.
    items->prepare(gone);
    items->keepOnly({kept.id});
    EXPECT_FALSE(items->isPreparing(gone.id));
    finishWork();
    EXPECT_EQ(ready, QList{kept.id});
    EXPECT_FALSE(items->find(gone.id));
    EXPECT_TRUE(items->find(kept.id));

    // An empty list lets go of every item, finished ones included.
    items->keepOnly({});
    EXPECT_FALSE(items->find(kept.id));
}

TEST_F(CaptureClipboardItemsTest, KeepsOnlyTheMostRecentlyUsedItems)
{
    std::vector<CaptureResult> shots;
    // The bound is inclusive: maximumKept + 1 items are made, one more than the limit, so exactly
    // one is evicted.
    for (std::size_t i = 0; i <= CaptureClipboardItems::maximumKept; ++i) {
        shots.push_back(shot(u"App %1"_s.arg(i), screenshotPngOf(4, 4)));
        items->prepare(shots.back());
        finishWork();
        // Looking up shot 0 after shot 1 is stored marks it as used, so shot 1 becomes the least
        // recently used and is the one evicted at the end.
        if (i == 1) {
            ASSERT_TRUE(items->find(shots[0].id)) << "used again: the second shot is now the oldest";
        }
    }
    EXPECT_TRUE(items->find(shots[0].id));
    EXPECT_FALSE(items->find(shots[1].id));
    for (std::size_t i = 2; i < shots.size(); ++i)
        EXPECT_TRUE(items->find(shots[i].id));
}

TEST_F(CaptureClipboardItemsTest, NothingArrivesOnceItIsGone)
{
    items->prepare(shot(u"Editor"_s, screenshotPngOf(300, 200)));
    // Destroys items while a 300 × 200 picture is still in work; anything it had posted is then
    // run, and onReady must not fire.
    items.reset();  // waits for the worker
    scheduler.runUntilIdle();
    EXPECT_TRUE(ready.isEmpty());
}

}  // namespace
