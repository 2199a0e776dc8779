// The card's controller against the real store over fakes, on the virtual clock: the frame ticker is a
// repeating task of the same scheduler that times the store's landing, so both move together.
#include "Windows/CaptureCardController.h"

#include "Fakes/FakeCaptureCardSurface.h"
#include "Fakes/ManualFrameTicker.h"
#include "Presentation/CaptureCardMotion.h"
#include "Stores/CaptureStoreFixture.h"
#include "Support/FrameClock.h"

#include <QFile>
#include <QTemporaryDir>

using namespace corvalume;
using namespace corvalume::testing;
using namespace Qt::StringLiterals;
using Content = FakeCaptureCardSurface::Content;

namespace {

// The screen is 1440 × 900, and its visible frame leaves out a 25-point strip.
const QRectF screenFrame(0, 0, 1440, 900);
const QRectF visibleFrame(0, 0, 1440, 875);
const QRectF windowListFrame(200, 100, 1000, 600);  // the captured window, y down
// Flipping y on a 900-high screen gives 900 − 100 − 600 = 200 for the bottom edge of the captured
// window.
const QRectF windowFrame(200, 200, 1000, 600);      // the same, y up
// The window's centre is (700, 500) with y up, so a 268 × 218 card centred on it starts at (700 −
// 134, 500 − 109) = (566, 391).
const QRectF cardFrame(566, 391, 268, 218);         // the card centred over it
// This is the notchFrame lambda in makeController applied to 28 × 18: x = 720 − 14 = 706 and y =
// 900 − 18 = 882.
const QRectF notchFrame(706, 882, 28, 18);          // 28 × 18 under the top edge, centred
const QRectF slotFrame(640, 700, 70, 36);           // the shelf's incoming slot

// Tests drive a real store over fake services. The card surface and the frame ticker are fakes
// that the fixture keeps raw pointers to, while the controller owns them.
class CaptureCardControllerTest : public CaptureStoreTest {
public:
    void SetUp() override
    {
        // A frontmost application from another process gives the store a target to capture.
        frontApplications.frontmost = application(otherPid(), u"Editor"_s);
        makeStore();
    }

    // Each call builds a new controller with its own fake surface and ticker, which replaces the
    // previous controller. The raw pointers are taken before ownership moves into the environment.
    // The screens and reduceMotion lambdas read the fixture's members each time they are called,
    // so a test can change them after this point. The frame clock runs on the store's scheduler,
    // so card motion and store timing move together.
    void makeController(bool reduce = false)
    {
        auto fake = std::make_unique<FakeCaptureCardSurface>();
        surface = fake.get();
        CaptureCardEnvironment environment;
        environment.surface = std::move(fake);
        environment.screens = [this] { return screens; };
        environment.clock = std::make_unique<SchedulerFrameClock>(scheduler);
        auto frames = std::make_unique<ManualFrameTicker>();
        ticker = frames.get();
        environment.ticker = std::move(frames);
        environment.notchFrame = [](QSizeF size) {
            return std::optional<QRectF>(QRectF(720 - size.width() / 2, 900 - size.height(), size.width(), size.height()));
        };
        environment.tracePath = [this] { return tracePath; };
        controller = std::make_unique<CaptureCardController>(*store, true, [this] { return reduceMotion; },
                                                             std::move(environment));
        // Setting reduceMotion after construction still takes effect, since the controller only
        // reads it through the lambda.
        reduceMotion = reduce;
        // The store's card hooks are routed to this controller. A landing is counted when it
        // starts, and its completion when the controller calls back, just before the store's own
        // finish runs, so a cut flight leaves completions unchanged.
        store->onPresentCard = [this](const CaptureResult& capture) { controller->present(capture); };
        store->onDismissCard = [this] { controller->dismiss(); };
        store->onLandCard = [this](std::function<void()> finish) {
            ++landings;
            controller->landInShelf([this, finish = std::move(finish)] {
                ++completions;
                finish();
            });
        };
    }

    // The shelf's landing target: reports the slot as soon as the capture starts landing.
    void reportSlotWhileLanding()
    {
        // Whenever the landing flag turns on while a capture is pending, the test reports
        // slotFrame for that capture's id under the fixture's owner id, as the shelf would.
        QObject::connect(store.get(), &CaptureStore::isLandingCaptureChanged, store.get(), [this] {
            if (store->isLandingCapture() && store->pendingCapture())
                store->reportShelfLandingFrame(slotFrame, store->pendingCapture()->id, owner);
        });
    }

    // By default the shot has a PNG and the captured window's frame, which is the case where the
    // card grows out of the window.
    CaptureResult completedShot(std::optional<QByteArray> pngData = png(), std::optional<QRectF> frame = windowListFrame)
    {
        CaptureResult capture = shot(u"Editor"_s, std::move(pngData));
        capture.sourceWindowFrame = frame;
        return capture;
    }

    // The capture's early result arrives (the card appears), then, unless `completeNow` is false, the
    // completed one. Time starts when the card appears.
    void capture(const CaptureResult& completed, bool completeNow = true)
    {
        store->captureFrontmost();
        CaptureResult early = completed;
        early.axTree.clear();
        captureService.sendScreenshot(early);
        scheduler.runUntilIdle();
        origin = scheduler.now();
        if (completeNow) {
            captureService.complete(completed);
            scheduler.runUntilIdle();
        }
    }

    // Moves the store's clock and the frame clock together, with a display frame every 1/60 s and one at
    // the end.
    void advanceMs(int ms)
    {
        using namespace std::chrono;
        // The frame interval is converted from double seconds to nanoseconds. Each step is at most
        // one frame and is followed by a tick, so a leftover shorter than a frame still gets a
        // final frame: advanceMs(20) ticks after about 16.7 ms and again after the last 3.3 ms.
        const auto frame = duration_cast<nanoseconds>(duration<double>(ManualFrameTicker::frameInterval));
        nanoseconds left = milliseconds(ms);
        while (left > nanoseconds::zero()) {
            const nanoseconds step = std::min(left, frame);
            scheduler.advance(step);
            left -= step;
            ticker->frame();
        }
    }
    // The time since the card appeared, taken from the scheduler, which is the time that advanceMs
    // moves.
    qint64 ms() const { return std::chrono::duration_cast<std::chrono::milliseconds>(scheduler.now() - origin).count(); }

    QStringList traceLines() const
    {
        // If the trace file cannot be opened, the result is an empty list, so tests that set no
        // trace path see no lines.
        QFile file(tracePath);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    // The phase labels of the trace, each run of equal labels once.
    QStringList tracePhases() const
    {
        // The label is the second space-separated field of each line. Repeats in a row are
        // collapsed, so "entrance, entrance, preview, entrance" becomes "entrance, preview,
        // entrance".
        QStringList phases;
        for (const QString& line : traceLines()) {
            const QString label = line.section(u' ', 1, 1);
            if (phases.isEmpty() || phases.last() != label)
                phases << label;
        }
        return phases;
    }

    // The state a finished or dismissed card must leave: hidden, with no capture, phase idle, full
    // alpha, taking mouse events again, and the ticker stopped.
    void expectGone()
    {
        EXPECT_FALSE(surface->visible);
        EXPECT_FALSE(controller->captureID());
        EXPECT_EQ(controller->phase(), u"idle"_s);
        EXPECT_EQ(surface->alpha(), 1);
        EXPECT_FALSE(surface->ignoresMouse);
        EXPECT_FALSE(ticker->isRunning());
    }

    // One screen with its visible frame, with index 0 preferred.
    CaptureCardScreens screens{{{screenFrame, visibleFrame}}, 0};
    MonotonicClock::time_point origin = scheduler.now();
    ManualFrameTicker* ticker = nullptr;
    bool reduceMotion = false;
    QString tracePath;
    QUuid owner = QUuid::createUuid();
    FakeCaptureCardSurface* surface = nullptr;
    std::unique_ptr<CaptureCardController> controller;
    int landings = 0;
    int completions = 0;
};

// The early result must show the card once, ordered front once, with a single snapshot at card
// size. The completed result, arriving 200 ms into the entrance, must only refresh the live
// content, without moving the card, ordering it front again or taking a new snapshot. A further
// 270 ms makes 470 ms, past the 0.46 s entrance, so the card has settled in the preview.
TEST_F(CaptureCardControllerTest, EarlyThenCompletedResultRefreshOneCard)
{
    makeController();
    const CaptureResult completed = completedShot();
    capture(completed, false);

    EXPECT_TRUE(surface->visible);
    EXPECT_EQ(surface->ordersFront, 1);
    EXPECT_EQ(controller->phase(), u"entrance"_s);
    EXPECT_EQ(surface->content, Content::transition);
    EXPECT_TRUE(surface->ignoresMouse);
    EXPECT_EQ(surface->frame(), windowFrame) << "the card starts on the captured window";
    EXPECT_TRUE(surface->liveCapture->axTree.empty());
    EXPECT_EQ(surface->snapshots, 1);
    EXPECT_EQ(surface->snapshotSize, QSizeF(268, 218));

    advanceMs(200);
    const QRectF midway = surface->frame();
    EXPECT_NE(midway, windowFrame);
    captureService.complete(completed);
    scheduler.runUntilIdle();
    EXPECT_FALSE(surface->liveCapture->axTree.empty()) << "the content shows the completed capture";
    EXPECT_EQ(surface->liveContentUpdates, 2);
    EXPECT_EQ(surface->frame(), midway);
    EXPECT_EQ(controller->phase(), u"entrance"_s);
    EXPECT_EQ(surface->ordersFront, 1);
    EXPECT_EQ(surface->snapshots, 1);

    advanceMs(270);
    EXPECT_EQ(controller->phase(), u"preview"_s);
    EXPECT_EQ(surface->content, Content::live);
    EXPECT_EQ(surface->frame(), cardFrame);
    EXPECT_FALSE(surface->ignoresMouse);
    EXPECT_EQ(controller->previewFrame(), cardFrame);
}

TEST_F(CaptureCardControllerTest, EntranceFlashesOnTheWindowThenMoves)
{
    makeController();
    capture(completedShot());
    double flash = 0;
    // Stepping 4 ms at a time up to 110 ms stays inside the 119.6 ms flash, where the card must
    // stay exactly on the window with zero progress. The loop records the highest flash value it
    // sees.
    while (ms() < 110) {  // 0.26 of 0.46 s is 119.6 ms
        advanceMs(4);
        EXPECT_EQ(surface->frame(), windowFrame) << "at " << ms() << " ms";
        EXPECT_EQ(surface->progress, 0);
        flash = std::max(flash, surface->flash);
    }
    EXPECT_GT(flash, 0.95);
    // At about 140 ms the flash is over, and the move toward the preview has begun.
    advanceMs(30);
    EXPECT_EQ(surface->flash, 0);
    EXPECT_GT(surface->progress, 0);
    EXPECT_NE(surface->frame(), windowFrame);
}

// growsFromWindow says whether the card should start on the captured window at full alpha rather
// than scale in.
struct SourceCase {
    const char* name;
    std::optional<QByteArray> png;
    std::optional<QRectF> frame;
    bool growsFromWindow;
};

// Only a decodable screenshot together with a usable window frame lets the card grow from the
// window. The last case is 2900 wide, more than twice the 1440-wide screen (2880). In every case,
// 470 ms later the card must rest on the preview frame at full alpha.
TEST_F(CaptureCardControllerTest, EntranceScalesInWithoutAUsableWindowOrScreenshot)
{
    const std::vector<SourceCase> cases = {
        {"screenshot and window", png(), windowListFrame, true},
        {"no screenshot", std::nullopt, windowListFrame, false},
        {"screenshot that does not decode", QByteArray("not a png"), windowListFrame, false},
        {"no window frame", png(), std::nullopt, false},
        {"zero-sized window", png(), QRectF(200, 100, 0, 0), false},
        {"window off every screen", png(), QRectF(5000, 5000, 300, 200), false},
        {"window wider than twice the screen", png(), QRectF(-100, 100, 2900, 600), false},
    };
    for (const SourceCase& c : cases) {
        SCOPED_TRACE(c.name);
        makeController();
        CaptureResult shot = completedShot(c.png, c.frame);
        controller->present(shot);
        if (c.growsFromWindow) {
            EXPECT_EQ(surface->frame(), windowFrame);
            EXPECT_EQ(surface->alpha(), 1);
        } else {
            EXPECT_EQ(surface->alpha(), 0) << "a scale-in starts transparent";
            EXPECT_LT(surface->frame().width(), controller->previewFrame().width());
        }
        advanceMs(470);
        EXPECT_EQ(controller->phase(), u"preview"_s);
        EXPECT_EQ(surface->frame(), controller->previewFrame());
        EXPECT_EQ(surface->alpha(), 1);
        // The card is dismissed so the next case starts without one.
        controller->dismiss();
    }
}

TEST_F(CaptureCardControllerTest, FliesIntoTheReportedSlotAtTheStoresDelayThenHandsOff)
{
    QTemporaryDir dir;
    // The trace file goes in a temporary directory that is removed when the test ends.
    tracePath = dir.filePath(u"card.log"_s);
    makeController();
    reportSlotWhileLanding();
    const CaptureResult completed = completedShot();
    capture(completed);

    advanceMs(829);  // the store's 550 ms preview plus 280 ms for the shelf to lay out
    EXPECT_EQ(controller->phase(), u"preview"_s);
    EXPECT_EQ(landings, 0);
    advanceMs(1);
    // The landing starts on the 830 ms frame, not before.
    EXPECT_EQ(landings, 1);
    EXPECT_EQ(controller->phase(), u"flight"_s);
    EXPECT_EQ(surface->style, CaptureCardTransition::Style::landing);
    EXPECT_EQ(surface->snapshots, 2) << "the flight starts from a fresh still of the live card";
    EXPECT_FALSE(surface->snapshotOf->axTree.empty());
    EXPECT_TRUE(surface->ignoresMouse);

    // 830 + 519 ms is still inside the 520 ms flight. The next 20 ms ends in the frame that passes
    // it, and that frame calls the completion.
    advanceMs(519);
    EXPECT_EQ(completions, 0);
    advanceMs(20);  // the first frame past the flight's 520 ms
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(surface->frame(), slotFrame) << "the last flight frame is the slot, exactly";
    ASSERT_EQ(store->captures().size(), 1u);
    EXPECT_EQ(store->captures().front().id, completed.id);
    EXPECT_FALSE(store->pendingCapture());
    EXPECT_EQ(controller->phase(), u"handoff"_s);
    EXPECT_TRUE(surface->visible) << "the card stays for the hand-off fade";

    // The hand-off fade keeps the card on the slot while its alpha falls. 70 ms in it is part-way,
    // and 150 ms in the card is gone.
    advanceMs(70);
    EXPECT_EQ(surface->frame(), slotFrame);
    EXPECT_GT(surface->alpha(), 0);
    EXPECT_LT(surface->alpha(), 1);
    advanceMs(80);
    expectGone();
    EXPECT_EQ(completions, 1);

    // Each trace line ends with the phase, the frame's x, y, width and height, and the alpha. The
    // checks pin the preview on cardFrame, the arrival on the slot at alpha 1, and the last
    // hand-off line on the slot at alpha 0.
    EXPECT_EQ(tracePhases(), QStringList({u"entrance"_s, u"preview"_s, u"flight"_s, u"arrived"_s, u"handoff"_s}));
    const QStringList lines = traceLines();
    const QStringList arrived = lines.filter(u" arrived "_s);
    ASSERT_EQ(arrived.size(), 1);
    EXPECT_TRUE(arrived.front().endsWith(u" arrived 640.0 700.0 70.0 36.0 1.0"_s)) << arrived.front().toStdString();
    EXPECT_TRUE(lines.last().endsWith(u" handoff 640.0 700.0 70.0 36.0 0.0"_s)) << lines.last().toStdString();
    EXPECT_TRUE(lines.filter(u" preview "_s).front().endsWith(u" preview 566.0 391.0 268.0 218.0 1.0"_s));
}

// landsAtMs is when the landing is expected after the card appears, and flies says whether the
// card flies to the notch rather than hiding.
struct NoSlotCase {
    const char* name;
    bool openShelf;
    int landsAtMs;
    bool flies;
};

// No slot is ever reported here. With the shelf opening, the landing comes at 830 ms and completes
// at once with the card hidden. With the shelf shut, it comes at 550 ms and the card flies into
// the notch: 540 ms covers the flight, and 150 ms more covers the fade.
TEST_F(CaptureCardControllerTest, WithoutAReportedSlot)
{
    const std::vector<NoSlotCase> cases = {
        {"the shelf opens: hidden at once", true, 830, false},
        {"the shelf stays shut: into the notch", false, 550, true},
    };
    for (const NoSlotCase& c : cases) {
        SCOPED_TRACE(c.name);
        store->setOpenShelfAfterCapture(c.openShelf);
        makeController();
        landings = completions = 0;
        capture(completedShot());
        advanceMs(c.landsAtMs);
        EXPECT_EQ(landings, 1);
        if (!c.flies) {
            EXPECT_EQ(completions, 1);
            expectGone();
        } else {
            EXPECT_EQ(controller->phase(), u"flight"_s);
            advanceMs(540);
            EXPECT_EQ(completions, 1);
            EXPECT_EQ(surface->frame(), notchFrame);
            advanceMs(150);
            expectGone();
        }
        EXPECT_FALSE(store->pendingCapture());
        // History and the shelf are reset so the next case starts from an empty, collapsed store.
        store->clearHistory();
        store->collapse();
    }
}

// With motion reduced from the start, the card is shown straight in the preview and writes a
// single trace line. At 830 ms it lands and completes with no flight, and the ticker is never
// started.
TEST_F(CaptureCardControllerTest, ReduceMotionShowsAndLandsWithoutAnimation)
{
    QTemporaryDir dir;
    tracePath = dir.filePath(u"card.log"_s);
    makeController(true);
    reportSlotWhileLanding();
    capture(completedShot());

    EXPECT_EQ(controller->phase(), u"preview"_s);
    EXPECT_EQ(surface->content, Content::live);
    EXPECT_EQ(surface->frame(), cardFrame);
    EXPECT_TRUE(surface->visible);
    EXPECT_EQ(traceLines().size(), 1);
    EXPECT_TRUE(traceLines().front().endsWith(u" preview 566.0 391.0 268.0 218.0 1.0"_s));

    advanceMs(830);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(store->captures().size(), 1u);
    expectGone();
    EXPECT_EQ(ticker->startCount, 0);
}

TEST_F(CaptureCardControllerTest, ReduceMotionSwitchedOnMidEntranceEndsItAtTheNextFrame)
{
    makeController();
    capture(completedShot());
    advanceMs(50);
    EXPECT_EQ(controller->phase(), u"entrance"_s);
    // The setting is read on each frame, so the next frame, at most about 16.7 ms away, ends the
    // entrance in the preview.
    reduceMotion = true;
    advanceMs(17);
    EXPECT_EQ(controller->phase(), u"preview"_s);
    EXPECT_EQ(surface->frame(), cardFrame);
}

// shelf is the number of captures the store must hold after the action.
struct DismissCase {
    const char* name;
    int atMs;
    const char* phase;
    std::function<void()> action;
    std::size_t shelf;
};

// The times fall in each phase: 100 ms is inside the 460 ms entrance, 600 ms is in the preview,
// 1000 ms falls between the 830 ms landing and the flight's end at 1350 ms, and 1400 ms is inside
// the 150 ms hand-off. Each action must leave the card gone, and two more seconds must neither
// complete the landing nor order the card front again.
TEST_F(CaptureCardControllerTest, DismissalInEveryPhaseStopsTheCardForGood)
{
    auto escape = [this] { surface->onEscape(); };
    auto clear = [this] { store->clearHistory(); };
    auto newCapture = [this] { store->captureFrontmost(); };
    const std::vector<DismissCase> cases = {
        {"Escape during the entrance", 100, "entrance", escape, 0},
        {"Escape on the preview", 600, "preview", escape, 0},
        {"Escape during the flight", 1000, "flight", escape, 0},
        {"Escape during the hand-off", 1400, "handoff", escape, 1},
        {"the shelf cleared during the flight", 1000, "flight", clear, 0},
        {"a new capture during the flight", 1000, "flight", newCapture, 1},
        {"a new capture during the entrance", 100, "entrance", newCapture, 1},
    };
    for (const DismissCase& c : cases) {
        SCOPED_TRACE(c.name);
        makeController();
        reportSlotWhileLanding();
        landings = completions = 0;
        capture(completedShot());
        advanceMs(c.atMs);
        ASSERT_EQ(controller->phase(), QString::fromLatin1(c.phase));
        const int completionsBefore = completions;

        c.action();
        expectGone();
        EXPECT_EQ(store->captures().size(), c.shelf);
        EXPECT_FALSE(store->pendingCapture());

        const int ordered = surface->ordersFront;
        advanceMs(2000);
        expectGone();
        EXPECT_EQ(completions, completionsBefore) << "a cut flight never completes";
        EXPECT_EQ(surface->ordersFront, ordered);

        // A new capture leaves the store capturing, so it is failed with targetClosed to let the
        // next case start idle.
        if (store->isCapturing()) {
            captureService.complete(tl::unexpected(CaptureServiceError::targetClosed()));
            scheduler.runUntilIdle();
        }
        store->clearHistory();
    }
}

// The second window, (0, 0, 300, 200) with y down, is at (0, 700) with y up. Centring the card on
// it would give (16, 691), but the expected preview is (20, 637), which is 20 points inside the
// left edge and 875 − 20 − 218 = 637 from the bottom. The first capture stays on the shelf with no
// completion, because its flight was cut.
TEST_F(CaptureCardControllerTest, SecondCaptureMidFlightGetsItsOwnCard)
{
    makeController();
    reportSlotWhileLanding();
    const CaptureResult first = completedShot();
    capture(first);
    advanceMs(1000);
    ASSERT_EQ(controller->phase(), u"flight"_s);

    CaptureResult second = completedShot(png(), QRectF(0, 0, 300, 200));
    capture(second, false);
    EXPECT_EQ(controller->captureID(), second.id);
    EXPECT_EQ(controller->phase(), u"entrance"_s);
    EXPECT_TRUE(surface->visible);
    EXPECT_EQ(surface->frame(), QRectF(0, 700, 300, 200));
    advanceMs(470);
    EXPECT_EQ(controller->phase(), u"preview"_s);
    EXPECT_EQ(surface->frame(), QRectF(20, 637, 268, 218));
    ASSERT_EQ(store->captures().size(), 1u);
    EXPECT_EQ(store->captures().front().id, first.id);
    EXPECT_EQ(completions, 0);
}

// accepted is what the drag's end reports, and cardReturns says whether the card shows again as
// the preview.
struct DragCase {
    const char* name;
    bool accepted;
    bool cardReturns;
};

// The drag begins at 500 ms, in the preview. While it lasts, the card is hidden, and two seconds
// pass without a landing. If the card comes back, it lands 830 ms later, and 700 ms more covers
// the 520 ms flight and the 150 ms hand-off. Either way, the capture ends on the shelf.
TEST_F(CaptureCardControllerTest, DragHidesTheCardUntilItEnds)
{
    const std::vector<DragCase> cases = {
        {"dropped nowhere: the card comes back and lands later", false, true},
        {"taken by another application: onto the shelf", true, false},
    };
    for (const DragCase& c : cases) {
        SCOPED_TRACE(c.name);
        makeController();
        reportSlotWhileLanding();
        landings = completions = 0;
        const CaptureResult completed = completedShot();
        capture(completed);
        advanceMs(500);

        surface->dragBegan();
        EXPECT_TRUE(controller->isDragging());
        EXPECT_TRUE(store->isDraggingCard());
        EXPECT_FALSE(surface->visible);
        advanceMs(2000);
        EXPECT_EQ(landings, 0) << "no landing while the card is dragged";

        surface->dragEnded(c.accepted);
        EXPECT_FALSE(controller->isDragging());
        EXPECT_FALSE(store->isDraggingCard());
        if (c.cardReturns) {
            EXPECT_TRUE(surface->visible);
            EXPECT_EQ(surface->content, Content::live);
            EXPECT_EQ(surface->frame(), cardFrame);
            EXPECT_EQ(controller->phase(), u"preview"_s);
            advanceMs(830);
            EXPECT_EQ(landings, 1);
            advanceMs(700);
        }
        expectGone();
        ASSERT_EQ(store->captures().size(), 1u);
        EXPECT_EQ(store->captures().front().id, completed.id);
        store->clearHistory();
    }
}

TEST_F(CaptureCardControllerTest, DragCallbacksOfAnEarlierCardOnlyClearTheDragFlag)
{
    makeController();
    capture(completedShot());
    // The surface's drag callbacks are copied while the first card is current, so the test can
    // call them after a second card has replaced it.
    const auto oldBegan = surface->dragBegan;
    const auto oldEnded = surface->dragEnded;
    store->dismissPendingCapture();
    capture(completedShot(png(), QRectF(0, 0, 300, 200)));
    advanceMs(500);

    // A drag start from the earlier card must not start a drag or hide the current card.
    oldBegan();
    EXPECT_FALSE(controller->isDragging());
    EXPECT_FALSE(store->isDraggingCard());
    EXPECT_TRUE(surface->visible);

    surface->dragBegan();
    ASSERT_TRUE(controller->isDragging());
    oldEnded(false);
    EXPECT_FALSE(controller->isDragging());
    EXPECT_FALSE(surface->visible) << "the current card is not shown again by an earlier card's drag";
}

// With no screens the card is never shown, yet the capture still reaches the shelf within a
// second.
TEST_F(CaptureCardControllerTest, WithoutScreensTheCaptureGoesStraightToTheShelf)
{
    screens = {};
    makeController();
    const CaptureResult completed = completedShot();
    capture(completed);
    EXPECT_FALSE(surface->visible);
    advanceMs(1000);
    ASSERT_EQ(store->captures().size(), 1u);
    EXPECT_EQ(store->captures().front().id, completed.id);
    EXPECT_FALSE(store->pendingCapture());
    expectGone();
}

TEST_F(CaptureCardControllerTest, LandingDuringTheEntranceFliesFromWhereTheCardStands)
{
    makeController();
    capture(completedShot());
    advanceMs(300);
    const QRectF standing = surface->frame();
    int done = 0;
    store->setOpenShelfAfterCapture(false);
    // The store's hook is replaced with a no-op so only the direct landInShelf call below lands
    // the card.
    store->onLandCard = [](std::function<void()>) {};  // only this test's landing
    // Landing at 300 ms, mid-entrance, starts the flight from where the card stands and keeps the
    // entrance's still. With the shelf shut and no slot, the card ends on the notch 550 ms later.
    controller->landInShelf([&] { ++done; });
    EXPECT_EQ(surface->frame(), standing);
    EXPECT_EQ(surface->snapshots, 1) << "the entrance's still is kept";
    advanceMs(550);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(surface->frame(), notchFrame);
}

TEST_F(CaptureCardControllerTest, LandingWithoutACardOrDuringADragDoesNothing)
{
    makeController();
    int done = 0;
    // With no card yet, landing does nothing, and its completion is never called.
    controller->landInShelf([&] { ++done; });
    capture(completedShot());
    advanceMs(500);
    surface->dragBegan();
    // During a drag, landing is also ignored, and the phase stays as the drag found it.
    controller->landInShelf([&] { ++done; });
    advanceMs(1000);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(controller->phase(), u"preview"_s) << "the phase the drag found";
}

TEST_F(CaptureCardControllerTest, DismissWithoutACardResetsTheWindow)
{
    makeController();
    // Stale alpha and visibility are set by hand, so dismissing with no card must still reset the
    // surface.
    surface->setAlpha(0.3);
    surface->visible = true;
    controller->dismiss();
    expectGone();
}

}  // namespace

namespace {

// visibleFrames is matched to the screens by index. preferred and visible are what
// CaptureCardScreens::from must produce.
struct ScreensCase {
    const char* name;
    std::vector<NotchScreen> screens;
    std::vector<QRectF> visibleFrames;
    std::optional<int> preferred;
    std::vector<QRectF> visible;  // what the card gets
};

// The cases expect the primary screen when no built-in panel is present, the eDP panel even when
// another screen is primary, a screen's whole frame when no visible frame is given, and no
// preferred index when there are no screens.
TEST(CaptureCardScreensTest, TheNotchsScreenIsPreferred)
{
    const QRectF left(0, 0, 1440, 900), right(1440, 0, 1920, 1080);
    const QRectF leftVisible(0, 0, 1440, 875), rightVisible(1440, 0, 1920, 1050);
    const ScreensCase cases[] = {
        {"the primary screen without a built-in panel",
         {{.name = u"HDMI-1"_s, .frame = left, .isPrimary = true}, {.name = u"DP-2"_s, .frame = right}},
         {leftVisible, rightVisible}, 0, {leftVisible, rightVisible}},
        {"a built-in panel that is not primary",
         {{.name = u"HDMI-1"_s, .frame = left, .isPrimary = true}, {.name = u"eDP-1"_s, .frame = right}},
         {leftVisible, rightVisible}, 1, {leftVisible, rightVisible}},
        {"a screen without a visible frame keeps its whole frame",
         {{.name = u"HDMI-1"_s, .frame = left, .isPrimary = true}}, {}, 0, {left}},
        {"no screens", {}, {}, std::nullopt, {}},
    };
    for (const ScreensCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CaptureCardScreens screens = CaptureCardScreens::from(c.screens, c.visibleFrames);
        EXPECT_EQ(screens.preferred, c.preferred);
        ASSERT_EQ(screens.screens.size(), c.screens.size());
        for (std::size_t i = 0; i < c.screens.size(); ++i) {
            EXPECT_EQ(screens.screens[i].frame, c.screens[i].frame);
            EXPECT_EQ(screens.screens[i].visibleFrame, c.visible[i]);
        }
    }
}

}  // namespace
