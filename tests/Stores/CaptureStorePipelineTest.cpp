// The road of one capture on the virtual clock: the request and its guards, the card with its early and
// completed results, the landing, shelf intake with its limits, removal, clearing and drops.
#include "CaptureStoreFixture.h"

#include "Fakes/FakeTextRecognizing.h"
#include "Platform/Linux/LibheifDecoder.h"
#include "Platform/Linux/PosixLocalFileSystem.h"
#include "Services/CaptureClipboardService.h"
#include "Services/CaptureImportAdapter.h"

using namespace corvalume;
using namespace corvalume::testing;
using namespace Qt::StringLiterals;

namespace {

// The fixture puts another application in front and installs hooks that log each card
// presentation, each dismissal and each flight start with its elapsed time. It keeps the flight's
// finish callback so the test decides when the card lands.
class CaptureStorePipelineTest : public CaptureStoreTest {
protected:
    void SetUp() override
    {
        // A pid other than this process, so the front application is a valid target for a capture.
        frontApplications.frontmost = application(otherPid(), u"Editor"_s);
        makeStore();
        store->onPresentCard = [this](const CaptureResult& capture) {
            // The suffix marks a card shown from a record with an empty tree, which is how the
            // early screenshot looks.
            log << u"present "_s + capture.windowTitle + (capture.axTree.empty() ? u" (screenshot)"_s : QString());
        };
        store->onDismissCard = [this] { log << u"dismiss card"_s; };
        store->onLandCard = [this](std::function<void()> finish) {
            // elapsedMs counts from start, which captureWith moves to the completion, so the
            // logged number is the delay from completion to flight.
            log << u"land at %1"_s.arg(elapsedMs());
            // The card stays in flight until the test calls finish; while this hook is set,
            // nothing lands on its own.
            landing = std::move(finish);
        };
    }

    // The screenshot-only record that comes before `completed`, under the same id.
    static CaptureResult earlyOf(const CaptureResult& completed)
    {
        // The early record keeps the completed record's id and screenshot but has no tree or text,
        // so the completed result can replace it under the same id.
        CaptureResult early = completed;
        early.axTree.clear();
        early.accessibilityText.clear();
        return early;
    }

    // Requests a capture; the service answers with the early result, then with `completed`. The clock's
    // origin moves to the completion.
    void captureWith(const CaptureResult& completed, bool sendEarly = true)
    {
        store->captureFrontmost();
        ASSERT_TRUE(store->isCapturing());
        if (sendEarly) {
            captureService.sendScreenshot(earlyOf(completed));
            // Delivering the early result presents the card and sounds the shutter before
            // completion.
            scheduler.runUntilIdle();
        }
        captureService.complete(completed);
        scheduler.runUntilIdle();
        start = scheduler.now();
    }

    // A completed capture waits on the card; the panel is left as the landing found it.
    void captureAndLand(const CaptureResult& completed)
    {
        captureWith(completed);
        // 1 s is past the 830 ms flight point, so the landing callback is set.
        scheduler.advance(1s);
        ASSERT_TRUE(landing);
        // exchange clears landing before calling it, so later checks of landing only see a new
        // flight.
        std::exchange(landing, nullptr)();
    }

    QList<QUuid> shelfIDs() const
    {
        QList<QUuid> ids;
        for (const CaptureResult& capture : store->captures())
            ids << capture.id;
        return ids;
    }

    std::function<void()> landing;
};

TEST_F(CaptureStorePipelineTest, ACaptureGoesFromTheHotKeyThroughTheCardOntoTheShelf)
{
    const CaptureResult completed = shot(u"Editor"_s, png());
    store->captureFrontmost();
    EXPECT_TRUE(store->isCapturing());
    ASSERT_EQ(captureService.requests.size(), 1u);
    // The target is the front application set up in SetUp.
    EXPECT_EQ(captureService.requests[0].target.pid, otherPid());
    EXPECT_EQ(captureService.requests[0].target.appName, u"Editor"_s);
    // A request first cancels any assisted paste.
    EXPECT_EQ(assistedPaste.calls, QStringList{u"cancel"_s});

    captureService.sendScreenshot(earlyOf(completed));
    scheduler.runUntilIdle();
    ASSERT_TRUE(store->pendingCapture());
    EXPECT_EQ(store->pendingCapture()->id, completed.id);
    // The early record has no tree, so it counts no elements.
    EXPECT_EQ(store->pendingCapture()->elementCount(), 0);
    EXPECT_EQ(captureSound->playCount, 1) << "the shutter sounds with the screenshot";

    captureService.complete(completed);
    scheduler.runUntilIdle();
    start = scheduler.now();
    EXPECT_FALSE(store->isCapturing());
    EXPECT_EQ(store->pendingCapture()->elementCount(), 2) << "the completed result replaces the early one";
    EXPECT_EQ(log, (QStringList{u"present Editor window (screenshot)"_s, u"present Editor window"_s}));
    EXPECT_EQ(captureSound->playCount, 1) << "once per request";
    EXPECT_FALSE(store->isExpanded());
    EXPECT_TRUE(store->captures().empty());

    // Nothing happens at 549 ms; at 550 ms the landing phase begins and the shelf opens.
    scheduler.advance(549ms);
    EXPECT_FALSE(store->isLandingCapture());
    scheduler.advance(1ms);
    EXPECT_TRUE(store->isLandingCapture());
    EXPECT_TRUE(store->isExpanded()) << "the shelf opens to receive the card";
    EXPECT_EQ(store->page(), NotchPage::shelf);
    const QUuid thumbnail = QUuid::createUuid();
    // Once the landing phase has begun, a frame reported for the landing capture is kept.
    store->reportShelfLandingFrame(QRectF(600, 20, 64, 40), completed.id, thumbnail);
    EXPECT_EQ(store->shelfLandingFrame(), QRectF(600, 20, 64, 40));

    // The flight starts at 550 + 280 = 830 ms after completion.
    scheduler.advance(279ms);
    EXPECT_FALSE(landing);
    scheduler.advance(1ms);
    ASSERT_TRUE(landing);
    EXPECT_EQ(log.last(), u"land at 830"_s);

    // Finishing the flight moves the card onto the shelf, selects it, clears the landing state and
    // dismisses the card.
    landing();
    ASSERT_EQ(store->captures().size(), 1u);
    EXPECT_EQ(store->captures().front().id, completed.id);
    EXPECT_EQ(store->captures().front().elementCount(), 2);
    EXPECT_FALSE(store->pendingCapture());
    EXPECT_FALSE(store->isLandingCapture());
    EXPECT_FALSE(store->shelfLandingFrame());
    EXPECT_EQ(store->selectedID(), completed.id);
    EXPECT_EQ(log.last(), u"dismiss card"_s);
    // The status names the app and counts the two tree elements, the window and its button.
    EXPECT_EQ(store->statusMessage(), u"Captured Editor · 2 accessibility elements"_s);
    EXPECT_TRUE(clipboard.written.empty()) << "auto-copy is off by default";
    // Nothing is left scheduled once the card has landed.
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

TEST_F(CaptureStorePipelineTest, TheCardFliesAfterThePreviewAndTheShelfsTimeToLayOut)
{
    struct Case {
        const char* name;
        bool expandedOnShelf;
        bool openShelfAfterCapture;
        qint64 flightAt;
        bool expandedAtFlight;
    };
    // When the shelf shows for the landing, either already open or opened because the setting asks
    // for it, the flight waits for layout until 830 ms; otherwise it starts at 550 ms and the
    // panel stays closed.
    const std::vector<Case> cases{
        {"shelf closed, opened for the landing", false, true, 830, true},
        {"already open on the shelf", true, false, 830, true},
        {"shelf neither showing nor to be opened", false, false, 550, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The old store is destroyed before SetUp builds a new one with fresh hooks, so no state
        // carries over between cases.
        store.reset();
        SetUp();
        log.clear();
        landing = nullptr;
        store->setOpenShelfAfterCapture(c.openShelfAfterCapture);
        if (c.expandedOnShelf)
            store->showShelf();
        captureWith(shot(u"Editor"_s));
        scheduler.advance(2s);
        // Exactly one flight, at the case's time.
        EXPECT_EQ(log.filter(u"land"_s), QStringList{u"land at %1"_s.arg(c.flightAt)});
        EXPECT_EQ(store->isExpanded(), c.expandedAtFlight);
        ASSERT_TRUE(landing);
        landing();
        EXPECT_EQ(store->captures().size(), 1u);
        EXPECT_EQ(store->isExpanded(), c.expandedAtFlight) << "landing opens the shelf only when it was to open";
    }
}

TEST_F(CaptureStorePipelineTest, WithoutALandingHookTheCaptureLandsAtOnce)
{
    // Without a landing hook, the capture lands on its own by the 830 ms point.
    store->onLandCard = nullptr;
    captureWith(shot(u"Editor"_s));
    scheduler.advance(830ms);
    EXPECT_EQ(store->captures().size(), 1u);
    EXPECT_FALSE(store->pendingCapture());
}

TEST_F(CaptureStorePipelineTest, ARequestDoesNothingAtAllWhileOtherWorkIsUnderWay)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    // Each case leaves the store busy in a different way before the request is made.
    const std::vector<Case> cases{
        {"capturing", [this] { store->captureFrontmost(); }},
        {"importing", [this] { ASSERT_TRUE(store->receiveDrop(*textDrop())); }},
        {"exporting",
         [this] {
             addToShelf(shot(u"Shelf"_s));
             store->exportSelected();
         }},
        {"dragging the card",
         [this] {
             captureWith(shot(u"Card"_s));
             store->beginCardDrag();
         }},
        {"recording a shortcut", [this] { store->setRecordingShortcut(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store.reset();
        SetUp();
        c.arrange();
        const std::size_t requests = captureService.requests.size();
        const QStringList pasteCalls = assistedPaste.calls;
        const std::optional<QString> message = store->statusMessage();
        const bool expanded = store->isExpanded();
        const NotchPage page = store->page();
        // Every observable the request could touch is saved, so the checks below show it changed
        // none of them, not even by reading the front application.
        const int targetReads = frontApplications.frontmostReads;

        store->captureFrontmost();
        EXPECT_EQ(captureService.requests.size(), requests);
        EXPECT_EQ(assistedPaste.calls, pasteCalls) << "not even assisted paste is cancelled";
        EXPECT_EQ(store->statusMessage(), message);
        EXPECT_EQ(store->isExpanded(), expanded);
        EXPECT_EQ(store->page(), page);
        EXPECT_EQ(frontApplications.frontmostReads, targetReads);
    }
}

TEST_F(CaptureStorePipelineTest, WithoutAnyOtherApplicationInFrontTheShelfAsksForAWindow)
{
    // The front application is this process itself, so there is no other window to capture.
    frontApplications.frontmost = RunningApplication{qint32(QCoreApplication::applicationPid()), true, u"Corvalume"_s,
                                                     u"corvalume"_s};
    store->captureFrontmost();
    EXPECT_TRUE(captureService.requests.empty());
    EXPECT_EQ(store->statusMessage(), u"Open an app window, then press Ctrl+Shift+2 to capture it."_s);
    EXPECT_TRUE(store->isExpanded());
    EXPECT_EQ(store->page(), NotchPage::shelf);
    EXPECT_FALSE(store->isCapturing());
}

TEST_F(CaptureStorePipelineTest, OnePermissionIsEnoughAndNeitherOpensTheSettings)
{
    // The fake reports neither permission.
    permissions.current = {.accessibility = false, .screenRecording = false};
    store->captureFrontmost();
    EXPECT_TRUE(captureService.requests.empty());
    EXPECT_EQ(store->statusMessage(), u"Enable the permissions below, then capture your app."_s);
    EXPECT_TRUE(store->isExpanded());
    // With neither permission, the panel opens on the settings page.
    EXPECT_EQ(store->page(), NotchPage::settings);

    // Screen recording alone is enough to start a request.
    permissions.current = {.accessibility = false, .screenRecording = true};
    store->captureFrontmost();
    EXPECT_EQ(captureService.requests.size(), 1u);
    EXPECT_TRUE(store->isCapturing());
    EXPECT_EQ(store->page(), NotchPage::shelf) << "an open panel switches to the shelf";
    EXPECT_FALSE(store->statusMessage()) << "the request clears the status line";
}

TEST_F(CaptureStorePipelineTest, AFailureAfterTheScreenshotTakesTheCardAwayAndReportsTheError)
{
    struct Case {
        const char* name;
        PermissionStatus afterwards;
        NotchPage page;
    };
    // After a failure, the page depends on the permissions read last: settings when none remains,
    // otherwise the shelf.
    const std::vector<Case> cases{
        {"a permission remains", {.accessibility = true, .screenRecording = false}, NotchPage::shelf},
        {"no permission any more", {.accessibility = false, .screenRecording = false}, NotchPage::settings},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store.reset();
        SetUp();
        log.clear();
        const CaptureResult capture = shot(u"Editor"_s);
        store->captureFrontmost();
        captureService.sendScreenshot(earlyOf(capture));
        scheduler.runUntilIdle();
        ASSERT_TRUE(store->pendingCapture());

        // The permissions as read last, here by a refresh while the capture ran.
        permissions.current = c.afterwards;
        // The refresh stores the new status; the failure must read the permissions again, which
        // the statusReads comparison checks.
        store->refreshPermissions();
        const int reads = permissions.statusReads;
        // The capture fails after its early card has been shown.
        captureService.complete(tl::unexpected(CaptureServiceError::targetClosed()));
        scheduler.runUntilIdle();
        EXPECT_FALSE(store->isCapturing());
        EXPECT_FALSE(store->pendingCapture());
        EXPECT_EQ(log.last(), u"dismiss card"_s);
        ASSERT_TRUE(store->statusNotice());
        EXPECT_EQ(store->statusNotice()->kind(), StatusNotice::Kind::error);
        EXPECT_EQ(store->statusMessage(), CaptureServiceError::targetClosed().description());
        EXPECT_TRUE(store->isExpanded());
        EXPECT_EQ(store->page(), c.page);
        EXPECT_GT(permissions.statusReads, reads);
        EXPECT_TRUE(store->captures().empty());
        // Full permissions are restored because the fake services outlive the store that the next
        // case rebuilds.
        permissions.current = {.accessibility = true, .screenRecording = true};
    }
}

TEST_F(CaptureStorePipelineTest, AResultThatArrivesAfterTheShelfWasClearedIsDropped)
{
    const CaptureResult capture = shot(u"Editor"_s);
    store->captureFrontmost();
    captureService.sendScreenshot(earlyOf(capture));
    scheduler.runUntilIdle();
    // Clearing takes away the waiting card and sets its own status.
    store->clearHistory();
    EXPECT_FALSE(store->pendingCapture());
    EXPECT_EQ(store->statusMessage(), u"Session captures cleared."_s);
    log.clear();

    // The completion arrives after the clearing and must be ignored entirely: no card, no shelf
    // entry, no new status.
    captureService.complete(capture);
    scheduler.runUntilIdle();
    EXPECT_FALSE(store->isCapturing());
    EXPECT_FALSE(store->pendingCapture());
    EXPECT_TRUE(store->captures().empty());
    EXPECT_TRUE(log.isEmpty()) << "no card";
    EXPECT_EQ(store->statusMessage(), u"Session captures cleared."_s);
    scheduler.advance(2s);
    EXPECT_TRUE(store->captures().empty());

    // A failure after clearing is not reported either.
    store->captureFrontmost();
    // A clearing before any result also silences a later failure.
    store->clearHistory();
    captureService.complete(tl::unexpected(CaptureServiceError::targetClosed()));
    scheduler.runUntilIdle();
    EXPECT_EQ(store->statusMessage(), u"Session captures cleared."_s);
}

TEST_F(CaptureStorePipelineTest, DismissingTheCardWhileTheTreeIsReadDropsTheCompletedCapture)
{
    store->setAutoCopyCapture(true);
    const CaptureResult capture = shot(u"Editor"_s, png());
    store->captureFrontmost();
    captureService.sendScreenshot(earlyOf(capture));
    scheduler.runUntilIdle();
    // The early card is dismissed while the tree is still being read.
    store->dismissPendingCapture();
    EXPECT_FALSE(store->pendingCapture());
    log.clear();

    captureService.complete(capture);
    scheduler.runUntilIdle();
    scheduler.advance(2s);
    EXPECT_FALSE(store->isCapturing());
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(captureSound->playCount, 1);
    // Even with auto-copy on, a dismissed capture is not copied.
    EXPECT_TRUE(clipboard.written.empty());
    EXPECT_TRUE(store->captures().empty());
}

TEST_F(CaptureStorePipelineTest, CollapsingDuringACaptureLandsItWithoutACardOrOpeningThePanel)
{
    store->showShelf();
    const CaptureResult capture = shot(u"Editor"_s);
    store->captureFrontmost();
    captureService.sendScreenshot(earlyOf(capture));
    scheduler.runUntilIdle();
    log.clear();
    // Collapsing dismisses the early card; the completion then goes straight onto the shelf, with
    // no card, no flight and nothing scheduled.
    store->collapse();
    EXPECT_EQ(log, QStringList{u"dismiss card"_s});

    captureService.complete(capture);
    scheduler.runUntilIdle();
    EXPECT_EQ(store->captures().size(), 1u) << "straight onto the shelf";
    EXPECT_FALSE(store->pendingCapture());
    EXPECT_FALSE(store->isExpanded());
    EXPECT_EQ(log.filter(u"present"_s), QStringList());
    EXPECT_EQ(captureSound->playCount, 1);
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

TEST_F(CaptureStorePipelineTest, WithoutAnEarlyResultTheShutterSoundsAtCompletion)
{
    // Without an early result, the card is presented once from the completed record, and the
    // shutter sounds then.
    captureWith(shot(u"Editor"_s), false);
    EXPECT_EQ(captureSound->playCount, 1);
    EXPECT_EQ(log, QStringList{u"present Editor window"_s});

    store->setCaptureSoundEnabled(false);
    // The first card is still waiting, so this new request puts it on the shelf before capturing.
    captureAndLand(shot(u"Other"_s));
    EXPECT_EQ(captureSound->playCount, 1) << "capture sounds are off";
}

TEST_F(CaptureStorePipelineTest, AutoCopyCopiesACaptureOnceWhenItCompletes)
{
    store->setAutoCopyCapture(true);
    const CaptureResult capture = shot(u"Editor"_s, png());
    captureWith(capture);
    // The clipboard item is built on a worker, and waitForCopy lets it finish.
    waitForCopy();
    ASSERT_EQ(clipboard.written.size(), 1u);
    EXPECT_EQ(clipboard.items, std::vector{CaptureClipboardService::makeItem(capture)});
    EXPECT_EQ(store->statusMessage(), u"Editor shot copied."_s);
    EXPECT_EQ(copySound->playCount, 1);

    scheduler.advance(1s);
    ASSERT_TRUE(landing);
    landing();
    // The landing notes the earlier copy in its status instead of copying again.
    EXPECT_EQ(clipboard.written.size(), 1u) << "not again when it lands";
    EXPECT_EQ(store->statusMessage(), u"Captured Editor · 2 accessibility elements · copied"_s);
}

TEST_F(CaptureStorePipelineTest, AutoCopyThatCannotWriteLeavesTheCaptureToBeCopiedOnLanding)
{
    store->setAutoCopyCapture(true);
    // The fake clipboard refuses writes, so the auto-copy fails and says so while the card waits.
    clipboard.acceptsWrites = false;
    captureWith(shot(u"Editor"_s));
    EXPECT_EQ(store->statusMessage(), u"Could not copy the capture."_s);
    ASSERT_TRUE(store->pendingCapture());

    clipboard.acceptsWrites = true;
    scheduler.advance(1s);
    landing();
    EXPECT_EQ(clipboard.written.size(), 1u) << "accepting it tries again";
    EXPECT_EQ(store->statusMessage(), u"Captured Editor · 2 accessibility elements · copied"_s);
}

TEST_F(CaptureStorePipelineTest, ANewRequestPutsTheWaitingCardOnTheShelfFirst)
{
    const CaptureResult first = shot(u"First"_s);
    captureWith(first);
    scheduler.advance(100ms);
    // A request 100 ms after completion, before the 550 ms landing phase, moves the waiting card
    // onto the shelf at once.
    store->captureFrontmost();
    ASSERT_EQ(store->captures().size(), 1u);
    EXPECT_EQ(store->captures().front().id, first.id);
    EXPECT_TRUE(store->isCapturing());
    EXPECT_FALSE(store->pendingCapture());
    scheduler.advance(2s);
    EXPECT_FALSE(landing) << "the first card's landing was cancelled";
}

TEST_F(CaptureStorePipelineTest, TheShelfKeepsEightShotsDroppingTheOldest)
{
    std::vector<CaptureResult> shots;
    // Nine shots on a shelf that keeps eight, so the first one added is dropped.
    for (int i = 0; i < 9; ++i) {
        shots.push_back(shot(u"App %1"_s.arg(i)));
        addToShelf(shots.back());
    }
    ASSERT_EQ(store->captures().size(), 8u);
    // The shelf is newest first: shots[8] at the front, shots[1] at the back.
    EXPECT_EQ(store->captures().front().id, shots[8].id);
    EXPECT_EQ(store->captures().back().id, shots[1].id);

    // Collected again, a shot moves to the front and is not duplicated.
    addToShelf(shots[4]);
    EXPECT_EQ(store->captures().size(), 8u);
    EXPECT_EQ(store->captures().front().id, shots[4].id);
    EXPECT_EQ(std::ranges::count(shelfIDs(), shots[4].id), 1);
}

TEST_F(CaptureStorePipelineTest, TrimmingSparesTheShotOpenOnTheDetailPageWhileNavigationIsPreserved)
{
    store->setOpenShelfAfterCapture(false);
    std::vector<CaptureResult> shots;
    for (int i = 0; i < 8; ++i) {
        shots.push_back(shot(u"App %1"_s.arg(i)));
        addToShelf(shots.back());
    }
    const QUuid oldest = shots[0].id;
    // The oldest shot is open on the detail page when the ninth shot arrives.
    store->showCaptureDetail(oldest);
    ASSERT_EQ(store->page(), NotchPage::detail);

    const CaptureResult incoming = shot(u"Incoming"_s);
    captureAndLand(incoming);
    ASSERT_EQ(store->captures().size(), 8u);
    EXPECT_EQ(store->captures().front().id, incoming.id);
    EXPECT_TRUE(shelfIDs().contains(oldest));
    EXPECT_FALSE(shelfIDs().contains(shots[1].id)) << "the next-oldest goes instead";
    EXPECT_EQ(store->page(), NotchPage::detail);
    EXPECT_EQ(store->selectedID(), oldest);
}

TEST_F(CaptureStorePipelineTest, ScreenshotsTogetherStayWithin64MiBButOneLargerShotStillLands)
{
    // 40 MiB each, so two together make 80 MiB, over the 64 MiB limit, and the older one is
    // dropped.
    const QByteArray forty(40 * 1024 * 1024, 'x');
    const CaptureResult first = shot(u"First"_s, forty);
    const CaptureResult second = shot(u"Second"_s, forty);
    addToShelf(first);
    addToShelf(second);
    EXPECT_EQ(shelfIDs(), QList<QUuid>{second.id});

    // At 70 MiB the shot alone exceeds the limit, yet it lands and pushes out everything else.
    const CaptureResult large = shot(u"Large"_s, QByteArray(70 * 1024 * 1024, 'y'));
    addToShelf(large);
    EXPECT_EQ(shelfIDs(), QList<QUuid>{large.id});

    // (64 MiB - 10) + 10 bytes is exactly 64 MiB, which fits.
    const QByteArray exactly(64 * 1024 * 1024 - 10, 'z');
    const CaptureResult small = shot(u"Small"_s, QByteArray(10, 's'));
    // Clearing first keeps the 70 MiB shot from counting.
    store->clearHistory();
    addToShelf(shot(u"Exact"_s, exactly));
    addToShelf(small);
    EXPECT_EQ(store->captures().size(), 2u) << "exactly 64 MiB together is allowed";
}

TEST_F(CaptureStorePipelineTest, RemovingAShotMovesTheFocusToItsNeighbour)
{
    std::vector<CaptureResult> shots;
    for (int i = 0; i < 3; ++i) {
        shots.push_back(shot(u"App %1"_s.arg(i)));
        addToShelf(shots.back());
    }
    // Shelf, newest first: App 2, App 1, App 0.
    store->removeCapture(shots[2].id);
    EXPECT_EQ(store->selectedID(), shots[1].id) << "the shot that took its place";
    EXPECT_EQ(store->statusMessage(), u"Removed App 2 shot."_s);

    store->showCaptureDetail(shots[0].id);
    // Removing the oldest shot while it is open in detail selects the new oldest and stays on the
    // detail page.
    store->removeCapture(shots[0].id);
    EXPECT_EQ(store->selectedID(), shots[1].id) << "the new oldest";
    EXPECT_EQ(store->page(), NotchPage::detail);

    // An unknown id removes nothing.
    store->removeCapture(QUuid::createUuid());
    EXPECT_EQ(store->captures().size(), 1u);

    store->removeCapture(shots[1].id);
    EXPECT_FALSE(store->selectedID());
    EXPECT_EQ(store->page(), NotchPage::shelf) << "an empty shelf leaves the detail page";
}

TEST_F(CaptureStorePipelineTest, DraggingTheCardStopsItsLandingUntilTheDragEnds)
{
    const CaptureResult capture = shot(u"Editor"_s);
    captureWith(capture);
    // The drag begins 300 ms after completion, before the 550 ms landing phase.
    scheduler.advance(300ms);
    store->beginCardDrag();
    EXPECT_TRUE(store->isDraggingCard());
    EXPECT_TRUE(store->isExpanded()) << "the shelf opens as the destination";
    // While the card is dragged, no flight starts, however long the wait.
    scheduler.advance(2s);
    EXPECT_FALSE(landing);

    // The origin moves to the drag's end, so the log shows the flight delay counted from the
    // release.
    start = scheduler.now();
    store->endCardDrag(false);
    EXPECT_FALSE(store->isDraggingCard());
    scheduler.advance(2s);
    EXPECT_EQ(log.filter(u"land"_s), QStringList{u"land at 830"_s}) << "released outside: it lands by itself again";
    landing = nullptr;

    // A drag that begins while the card flies: the flight's end no longer lands it.
    const CaptureResult second = shot(u"Second"_s);
    captureWith(second);
    ASSERT_EQ(store->captures().size(), 1u) << "the first card went onto the shelf with the new request";
    scheduler.advance(1s);
    ASSERT_TRUE(landing);
    store->beginCardDrag();
    // The flight ends while a drag is under way, so the card stays pending.
    landing();
    EXPECT_TRUE(store->pendingCapture());
    // An accepted drag end puts the card onto the shelf.
    store->endCardDrag(true);
    EXPECT_FALSE(store->pendingCapture());
    EXPECT_EQ(store->captures().front().id, second.id);
    // A second accepted end finds no card and adds nothing.
    store->endCardDrag(true);
    EXPECT_EQ(store->captures().size(), 2u) << "accepted once";
}

TEST_F(CaptureStorePipelineTest, OnlyAFiniteFrameForTheLandingCaptureIsTakenAndOnlyItsOwnerClearsIt)
{
    const CaptureResult capture = shot(u"Editor"_s);
    const QUuid owner = QUuid::createUuid();
    const QRectF frame(600, 20, 64, 40);

    captureWith(capture);
    store->reportShelfLandingFrame(frame, capture.id, owner);
    // A frame reported before the landing phase begins is not kept.
    EXPECT_FALSE(store->shelfLandingFrame()) << "not landing yet";
    scheduler.advance(550ms);
    ASSERT_TRUE(store->isLandingCapture());

    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        QRectF frame;
        QUuid captureID;
    };
    // None of these is kept: another capture's id, zero width, infinite width, an infinite origin
    // and a NaN origin.
    const std::vector<Case> ignored{
        {"another capture", frame, QUuid::createUuid()},
        {"empty", QRectF(600, 20, 0, 40), capture.id},
        {"infinite", QRectF(600, 20, inf, 40), capture.id},
        {"null", QRectF(inf, inf, 0, 0), capture.id},
        {"not a number", QRectF(nan, 20, 64, 40), capture.id},
    };
    for (const Case& c : ignored) {
        SCOPED_TRACE(c.name);
        store->reportShelfLandingFrame(c.frame, c.captureID, owner);
        EXPECT_FALSE(store->shelfLandingFrame());
    }

    store->reportShelfLandingFrame(frame, capture.id, owner);
    const QUuid other = QUuid::createUuid();
    // A report from a different owner replaces the frame and takes over ownership.
    store->reportShelfLandingFrame(frame.translated(10, 0), capture.id, other);
    EXPECT_EQ(store->shelfLandingFrame(), frame.translated(10, 0)) << "the last report wins";
    // The former owner's clear is ignored.
    store->clearShelfLandingFrame(owner);
    EXPECT_TRUE(store->shelfLandingFrame()) << "not the owner any more";
    store->clearShelfLandingFrame(other);
    EXPECT_FALSE(store->shelfLandingFrame());
}

TEST_F(CaptureStorePipelineTest, ADroppedImageIsImportedOntoTheShelf)
{
    QMimeData drop;
    drop.setData(u"image/png"_s, png());
    // canReceiveDrop only checks; it starts no import.
    EXPECT_TRUE(store->canReceiveDrop(drop));
    store->setDropTargeted(true);
    EXPECT_TRUE(store->receiveDrop(drop));
    // Receiving the drop also ends the drop-target highlight.
    EXPECT_FALSE(store->isDropTargeted());
    EXPECT_TRUE(store->isImporting());
    EXPECT_TRUE(store->isExpanded());
    EXPECT_EQ(store->statusMessage(), u"Adding dropped Vistrel\u2026"_s);
    ASSERT_EQ(importer.requests.size(), 1u);
    EXPECT_EQ(importer.requests[0].payload.imageData, png());
    // While one import runs, no second drop is accepted.
    EXPECT_FALSE(store->canReceiveDrop(drop)) << "one import at a time";
    EXPECT_FALSE(store->receiveDrop(drop));

    CaptureResult imported;
    imported.windowTitle = u"Imported Vistrel"_s;
    imported.appName = u"Imported"_s;
    imported.pngData = png();
    // The importer's completion reaches the store only when the scheduler runs.
    importer.complete(imported);
    scheduler.runUntilIdle();
    EXPECT_FALSE(store->isImporting());
    ASSERT_EQ(store->captures().size(), 1u);
    EXPECT_EQ(store->captures().front().id, imported.id);
    EXPECT_EQ(store->selectedID(), imported.id);
    EXPECT_EQ(store->statusMessage(), u"Added Imported Vistrel to your shelf."_s);
    // An import sounds the shutter too.
    EXPECT_EQ(captureSound->playCount, 1);
    EXPECT_FALSE(store->pendingCapture()) << "an import never waits on the card";
}

TEST_F(CaptureStorePipelineTest, ADropThatCannotBeReadOrImportedReportsWhy)
{
    // The fake importer fails to read the drop itself, so receiveDrop returns false and no import
    // starts.
    importer.snapshotError = CaptureImportError::inputTooLarge;
    EXPECT_FALSE(store->receiveDrop(*textDrop()));
    EXPECT_FALSE(store->isImporting());
    EXPECT_EQ(store->statusMessage(), description(CaptureImportError::inputTooLarge));
    EXPECT_EQ(store->statusNotice()->kind(), StatusNotice::Kind::error);
    EXPECT_TRUE(store->isExpanded());

    importer.snapshotError.reset();
    ASSERT_TRUE(store->receiveDrop(*textDrop()));
    // This time the drop is read, but its import fails.
    importer.complete(tl::unexpected(CaptureImportError::invalidImage));
    scheduler.runUntilIdle();
    EXPECT_FALSE(store->isImporting());
    EXPECT_EQ(store->statusMessage(), description(CaptureImportError::invalidImage));
    EXPECT_EQ(store->statusNotice()->kind(), StatusNotice::Kind::error);

    // Cleared while importing: neither the capture nor an error shows.
    ASSERT_TRUE(store->receiveDrop(*textDrop()));
    // Clearing during the import must also silence its late result.
    store->clearHistory();
    importer.complete(shot(u"Late"_s));
    scheduler.runUntilIdle();
    EXPECT_FALSE(store->isImporting());
    EXPECT_TRUE(store->captures().empty());
    EXPECT_EQ(store->statusMessage(), u"Session captures cleared."_s);
}

TEST_F(CaptureStorePipelineTest, TheCardOrAShelfShotDroppedOnThePanelIsTakenBack)
{
    const CaptureResult onShelf = shot(u"Shelf"_s);
    addToShelf(onShelf);
    addToShelf(shot(u"Newer"_s));
    const CaptureResult card = shot(u"Card"_s);
    captureWith(card);
    store->collapse();  // puts the card onto the shelf: bring a new one
    const CaptureResult waiting = shot(u"Waiting"_s);
    captureWith(waiting);
    // Card and shelf drags are matched by the store without asking the importer, which the end of
    // this block checks.
    const int canImportCalls = importer.canImportCalls;

    // The card: it lands and the shelf opens on it.
    EXPECT_TRUE(store->canReceiveDrop(*cardDrag(idText(waiting.id))));
    EXPECT_TRUE(store->receiveDrop(*cardDrag(idText(waiting.id))));
    EXPECT_FALSE(store->pendingCapture());
    EXPECT_EQ(store->captures().front().id, waiting.id);
    EXPECT_TRUE(store->isExpanded());

    // A shelf shot, in lower case: it takes the focus.
    store->collapse();
    // A shelf shot's id in lower case matches too, and the shot is selected on the shelf page.
    EXPECT_TRUE(store->receiveDrop(*cardDrag(onShelf.id.toString(QUuid::WithoutBraces))));
    EXPECT_EQ(store->selectedID(), onShelf.id);
    EXPECT_TRUE(store->isExpanded());
    EXPECT_EQ(store->page(), NotchPage::shelf);

    // An id of ours that matches nothing is refused, and the import is not asked.
    EXPECT_FALSE(store->canReceiveDrop(*cardDrag(idText(QUuid::createUuid()))));
    EXPECT_FALSE(store->receiveDrop(*cardDrag(idText(QUuid::createUuid()))));
    EXPECT_EQ(importer.canImportCalls, canImportCalls);
    // Two imports filled the shelf, and no drop since then made another.
    EXPECT_TRUE(importer.requests.size() == 2u) << "only the two imports that filled the shelf";

    // Text under our type that is not a UUID falls through to the import.
    for (const QString& notAnID : {u"{"_s + idText(onShelf.id) + u"}"_s, u"capture"_s, QString()}) {
        SCOPED_TRACE(qPrintable(notAnID));
        EXPECT_TRUE(store->canReceiveDrop(*cardDrag(notAnID)));
    }
    EXPECT_GT(importer.canImportCalls, canImportCalls);
}

TEST_F(CaptureStorePipelineTest, NoDropIsTakenWhileCapturingOrExporting)
{
    addToShelf(shot(u"Shelf"_s));
    const QUuid id = store->captures().front().id;
    store->captureFrontmost();
    // While a capture runs, neither a card drag nor a plain drop is accepted.
    EXPECT_FALSE(store->canReceiveDrop(*cardDrag(idText(id))));
    EXPECT_FALSE(store->canReceiveDrop(*textDrop()));
    // Ending the capture lets the export start.
    captureService.complete(tl::unexpected(CaptureServiceError::targetClosed()));
    scheduler.runUntilIdle();

    store->exportSelected();
    // While exporting, the drop is refused and no import joins the one that filled the shelf.
    EXPECT_FALSE(store->receiveDrop(*textDrop()));
    EXPECT_EQ(importer.requests.size(), 1u);
}

// The real drop import behind the store: a dropped PNG becomes a shot on the shelf.
TEST_F(CaptureStoreTest, ADroppedImageGoesThroughTheImportServiceOntoTheShelf)
{
    // A real import service, with a fake text recognizer but a real HEIF decoder and a real file
    // system.
    FakeTextRecognizing recognizer(scheduler);
    LibheifDecoder heif;
    CaptureImportService service(scheduler, recognizer, heif, std::make_shared<PosixLocalFileSystem>());
    CaptureImportAdapter realImporter(service);
    // The store is given a pointer to realImporter, a local that dies when the test body ends,
    // before the fixture's store would be destroyed.
    CaptureStore& store = makeStore(&realImporter);

    QMimeData drop;
    drop.setData(u"image/png"_s, png(64, 48));
    ASSERT_TRUE(store.canReceiveDrop(drop));
    ASSERT_TRUE(store.receiveDrop(drop));
    // Up to 100 rounds: wait for a worker's post when the queue is empty, then run what is due.
    for (int i = 0; i < 100 && store.isImporting(); ++i) {
        if (scheduler.pendingCount() == 0)
            scheduler.waitForWork();
        scheduler.runUntilIdle();
    }
    EXPECT_FALSE(store.isImporting());
    ASSERT_EQ(store.captures().size(), 1u);
    const CaptureResult& imported = store.captures().front();
    ASSERT_TRUE(imported.pngData);
    EXPECT_EQ(QImage::fromData(*imported.pngData).size(), QSize(64, 48));
    // The OCR text is the fake recognizer's answer, which shows that recognition ran on the
    // imported image.
    EXPECT_EQ(imported.ocrText, u"recognised text"_s);
    EXPECT_EQ(store.statusMessage(), u"Added "_s + imported.windowTitle + u" to your shelf."_s);

    QMimeData nothing;
    nothing.setData(u"application/octet-stream"_s, "bytes");
    // A type the import cannot read is refused.
    EXPECT_FALSE(store.canReceiveDrop(nothing));
    this->store.reset();  // before the import it works through
}

}  // namespace
