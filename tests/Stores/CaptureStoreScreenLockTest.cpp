// A locked screen on the virtual clock: a capture request then is dropped, not kept for later; locking
// closes the panel and puts a card on the shelf without showing it; a capture under way when the screen
// locks lands without a card.
#include "CaptureStoreFixture.h"

using namespace corvalume;
using namespace corvalume::testing;
using namespace Qt::StringLiterals;

namespace {

// Fixture where another process's Editor window is frontmost, giving captureFrontmost a target;
// card shows and dismissals are logged, and the store is already started.
class CaptureStoreScreenLockTest : public CaptureStoreTest {
protected:
    void SetUp() override
    {
        frontApplications.frontmost = application(otherPid(), u"Editor"_s);
        makeStore();
        store->onPresentCard = [this](const CaptureResult& capture) { log << u"present "_s + capture.windowTitle; };
        store->onDismissCard = [this] { log << u"dismiss card"_s; };
        store->start();
    }
};

TEST_F(CaptureStoreScreenLockTest, ARequestWhileLockedDoesNothingAndIsNotKeptForLater)
{
    // Setting the lock only queues its notification; running the scheduler delivers it before the
    // request.
    screenLock.set(true);
    scheduler.runUntilIdle();
    // The locked request sends nothing to the capture service, sets no status message and does not
    // open the panel.
    store->captureFrontmost();
    EXPECT_FALSE(store->isCapturing());
    EXPECT_TRUE(captureService.requests.empty());
    EXPECT_FALSE(store->statusMessage());
    EXPECT_FALSE(store->isExpanded());

    screenLock.set(false);
    scheduler.runUntilIdle();
    // Unlocking replays nothing; only a new request reaches the service, aimed at the frontmost
    // process.
    EXPECT_TRUE(captureService.requests.empty()) << "nothing asked while locked happens after";
    store->captureFrontmost();
    EXPECT_TRUE(store->isCapturing());
    ASSERT_EQ(captureService.requests.size(), 1u);
    EXPECT_EQ(captureService.requests.front().target.pid, otherPid());
}

TEST_F(CaptureStoreScreenLockTest, LockingClosesThePanelAndPutsTheCardOnTheShelfUnseen)
{
    store->showShelf();
    const CaptureResult capture = shot(u"Editor"_s, png());
    store->captureFrontmost();
    // The completed capture is shown as a card while the panel is open, and remains the pending
    // capture.
    captureService.complete(capture);
    scheduler.runUntilIdle();
    ASSERT_EQ(log, QStringList{u"present Editor window"_s});
    ASSERT_TRUE(store->pendingCapture());

    screenLock.set(true);
    // The store reacts to the lock only after the scheduler runs, not during the lock's
    // notification.
    EXPECT_TRUE(store->isExpanded()) << "not from inside the lock's notification";
    scheduler.runUntilIdle();
    EXPECT_FALSE(store->isExpanded());
    // The card is dismissed and no longer pending, but the capture stays in history under the same
    // id.
    EXPECT_EQ(log, (QStringList{u"present Editor window"_s, u"dismiss card"_s}));
    EXPECT_FALSE(store->pendingCapture());
    ASSERT_EQ(store->captures().size(), 1u);
    EXPECT_EQ(store->captures().front().id, capture.id);
}

TEST_F(CaptureStoreScreenLockTest, ACaptureUnderWayWhenTheScreenLocksLandsWithoutACard)
{
    struct Case {
        const char* name;
        bool earlyResult;
    };
    // Two passes: with an early screenshot that arrives before the full result, and with the full
    // result only.
    for (const Case& c : {Case{"with an early result", true}, Case{"without one", false}}) {
        SCOPED_TRACE(c.name);
        log.clear();
        // Each pass starts with an empty log and history; assigning locked directly changes the
        // state without sending any notification.
        store->clearHistory();
        screenLock.locked = false;
        const CaptureResult capture = shot(u"Editor"_s, png());
        store->captureFrontmost();
        ASSERT_TRUE(store->isCapturing());
        // Locked before the lock's notification arrives: the results look for themselves.
        screenLock.locked = true;
        if (c.earlyResult) {
            // The early result is the same capture with an empty accessibility tree, sent through
            // sendScreenshot.
            CaptureResult early = capture;
            early.axTree.clear();
            captureService.sendScreenshot(early);
            scheduler.runUntilIdle();
        }
        captureService.complete(capture);
        scheduler.runUntilIdle();
        // Neither result shows a card or leaves one pending; the capture lands in history once,
        // and the panel stays closed.
        EXPECT_EQ(log.filter(u"present"_s), QStringList());
        EXPECT_FALSE(store->pendingCapture());
        ASSERT_EQ(store->captures().size(), 1u);
        EXPECT_EQ(store->captures().front().id, capture.id);
        EXPECT_FALSE(store->isExpanded());
    }
}

}  // namespace
