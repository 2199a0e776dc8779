/*
 * Exercises NotchPanelController through the NotchPanelTest harness. The harness provides the
 * store, a manual scheduler, frame tickers, fake screens, a motion setting, the pointer and the
 * trace log. Store changes reach the controller only when the scheduler runs, which re-aims the
 * panel. Frame ticks then spring the panel's frame and presentation toward the aim. Every update
 * writes a trace line with a reason, the progress and whether it has settled, and the tests read
 * these fields back. The tests also cover screens, the lock screen, the export chooser,
 * auto-collapse timing and keyboard return.
 */
#include "NotchPanelHarness.h"

#include "Windows/ShotDropHostingView.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QKeyEvent>

#include <functional>

using namespace corvalume;
using namespace corvalume::testing;
using namespace Qt::StringLiterals;

namespace {

TEST_F(NotchPanelTest, StartsCollapsedUnderTheNotchWithNothingTicking)
{
    auto& c = makeController();
    // Collapsed on an 800 x 800 screen, the panel is centred at x = (800 - 226) / 2 = 287. With y
    // counted up from the bottom, it touches the top at 768 + 32 = 800.
    EXPECT_EQ(c.panel().frame(), QRectF(287, 768, 226, 32));
    EXPECT_EQ(c.presentation().progress(), 0);
    EXPECT_EQ(c.presentation().size(), QSizeF(226, 32));
    EXPECT_EQ(store->notchWidth(), 190);
    // The collapsed width of 226 is the notch's 190 plus 36, and the same gap appears after the
    // screen change below.
    EXPECT_EQ(store->notchHeight(), 28);
    EXPECT_FALSE(ticker.isRunning());
    EXPECT_FALSE(viewTicker.isRunning());
    EXPECT_EQ(traceField(u"reason"_s), QStringList{u"initial"_s});
    EXPECT_TRUE(c.panel().windowFlags().testFlag(Qt::X11BypassWindowManagerHint));
    EXPECT_TRUE(c.panel().testAttribute(Qt::WA_ShowWithoutActivating));
}

TEST_F(NotchPanelTest, ExpandingSpringsOpenAndStopsTickingOnTheSettledFrame)
{
    auto& c = makeController();
    c.show();
    store->showShelf();
    // The re-aim runs only when the scheduler drains. It starts the ticker but does not move
    // anything.
    scheduler.runUntilIdle();
    EXPECT_TRUE(ticker.isRunning());
    const int frames = runFrames();
    // Settled about a quarter of a second after the aim.
    EXPECT_GE(frames, 14);
    EXPECT_LE(frames, 16);
    EXPECT_FALSE(ticker.isRunning());
    EXPECT_EQ(c.presentation().progress(), 1);
    // Expanded, the panel is centred the same way: (800 - 440) / 2 = 180 and 800 - 180 = 620.
    EXPECT_EQ(c.panel().frame(), QRectF(180, 620, 440, 180));
    EXPECT_EQ(c.presentation().size(), QSizeF(440, 180));
    const QStringList reasons = traceField(u"reason"_s);
    ASSERT_GE(reasons.size(), 3);
    EXPECT_EQ(reasons[1], u"retarget"_s);
    // The retarget line is written before any movement, which is why its progress is still 0.
    EXPECT_EQ(traceField(u"progress"_s)[1], u"0.0"_s);
    EXPECT_EQ(reasons.last(), u"tick"_s);
    EXPECT_EQ(traceField(u"settled"_s).last(), u"true"_s);
    // Each frame run writes exactly one tick line, ending with the settled one.
    EXPECT_EQ(reasons.count(u"tick"_s), frames);
}

TEST_F(NotchPanelTest, CollapsingHalfWayReversesWithoutAJump)
{
    auto& c = makeController();
    c.show();
    store->showShelf();
    scheduler.runUntilIdle();
    for (int i = 0; i < 3; ++i)
        frame();
    const double reached = c.presentation().progress();
    // After three frames the spring is past 0.4, so collapsing reverses a panel that is well into
    // its opening.
    EXPECT_GT(reached, 0.4);
    store->collapse();
    scheduler.runUntilIdle();
    runFrames();
    EXPECT_EQ(c.presentation().progress(), 0);
    EXPECT_EQ(c.panel().frame().size(), QSizeF(226, 32));
    double previous = 0, peak = 0;
    for (const QString& value : traceField(u"progress"_s)) {
        const double progress = value.toDouble();
        // No single traced step jumps by 0.3 or more, so the reversal keeps the spring's motion
        // instead of snapping.
        EXPECT_LT(std::abs(progress - previous), 0.3) << value.toStdString();
        peak = std::max(peak, progress);
        previous = progress;
    }
    EXPECT_GT(peak, reached);  // it kept moving up for a moment before it turned
    EXPECT_LT(peak, 0.9);
}

TEST_F(NotchPanelTest, ReduceMotionCompletesInTheRetargetStep)
{
    // Reduce Motion must be on before the controller is built.
    motion.set(true);
    auto& c = makeController();
    for (const bool expand : {true, false}) {
        expand ? store->showShelf() : store->collapse();
        scheduler.runUntilIdle();
        EXPECT_FALSE(ticker.isRunning());
        // Each change ends in its retarget step, with no ticks and no trace lines beyond the
        // retargets.
        EXPECT_EQ(c.presentation().progress(), expand ? 1 : 0);
    }
    EXPECT_EQ(traceField(u"reason"_s), (QStringList{u"initial"_s, u"retarget"_s, u"retarget"_s}));
}

TEST_F(NotchPanelTest, PageChangeMovesOnlyTheHeight)
{
    auto& c = makeController();
    store->showShelf();
    scheduler.runUntilIdle();
    runFrames();
    store->showCaptureSettings();
    scheduler.runUntilIdle();
    for (int i = 0; i < 3; ++i) {
        frame();
        // Changing pages keeps progress at 1 and the width at 440, and only the height moves
        // toward the settings page's 440.
        EXPECT_EQ(c.presentation().progress(), 1);
        EXPECT_EQ(c.panel().frame().width(), 440);
        EXPECT_GT(c.panel().frame().height(), 180);
    }
    runFrames();
    EXPECT_EQ(c.panel().frame().size(), QSizeF(440, 440));
    store->showShelf();
    // Both changes land before the scheduler runs, so together they give a single retarget. That
    // makes three in all, with the expand and the settings change.
    store->collapse();  // two changes in one turn: one re-aim
    scheduler.runUntilIdle();
    EXPECT_EQ(traceField(u"reason"_s).count(u"retarget"_s), 3);
}

// A drag that comes in over the panel opens the shelf, but the panel keeps the size it had as the drag came
// in, so it stays under the pointer, until the drag leaves or drops.
TEST_F(NotchPanelTest, ADragOverThePanelKeepsItsSizeUntilTheDragEnds)
{
    enum class Ending { leaves, drops };
    struct Case {
        const char* name;
        std::function<void()> open;
        QSizeF under;  // while the drag is over the panel
        Ending ending;
    };
    const std::vector<Case> cases = {
        {"settings", [this] { store->showCaptureSettings(); }, QSizeF(440, 440), Ending::drops},
        {"a shot's details", [this] { store->showCaptureDetail(store->captures().front().id); }, QSizeF(440, 480),
         Ending::leaves},
        {"the shelf", [this] { store->showShelf(); }, QSizeF(440, 180), Ending::drops},
        {"collapsed", [this] { store->collapse(); }, QSizeF(440, 180), Ending::leaves},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The controller is destroyed before the store it refers to. Its destruction clears the
        // store's hooks, as the last fixture test shows.
        controller.reset();
        store.reset();
        makeStore();
        // The shot on the shelf gives the detail case a capture id to open.
        addToShelf(shot(u"Notes"_s));
        auto& panel = makeController();
        c.open();
        scheduler.runUntilIdle();
        runFrames();
        const auto drag = textDrop();
        QDragEnterEvent enter(QPoint(220, 300), Qt::CopyAction, drag.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&panel.host(), &enter);
        QDragMoveEvent move(QPoint(220, 301), Qt::CopyAction, drag.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&panel.host(), &move);
        // The panel must accept the move, or the size checks below would test a drag it refused.
        ASSERT_TRUE(move.isAccepted());
        scheduler.runUntilIdle();
        runFrames();
        EXPECT_EQ(store->page(), NotchPage::shelf);
        EXPECT_TRUE(store->isExpanded());
        // Open pages keep their own size, such as 440 x 480 for details. A collapsed panel opens
        // to the shelf's 440 x 180, because the drag switches the page to the shelf.
        EXPECT_EQ(panel.panel().frame().size(), c.under);

        if (c.ending == Ending::drops) {
            QDropEvent drop(QPointF(220, 301), Qt::CopyAction, drag.get(), Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&panel.host(), &drop);
            EXPECT_TRUE(drop.isAccepted());
        } else {
            QDragLeaveEvent leave;
            QApplication::sendEvent(&panel.host(), &leave);
        }
        scheduler.runUntilIdle();
        runFrames();
        // Whether the drag drops or leaves, the panel then settles at the shelf size, because the
        // page stays on the shelf.
        EXPECT_EQ(panel.panel().frame().size(), QSizeF(440, 180)) << "the shelf's own size once the drag is over";
    }
}

TEST_F(NotchPanelTest, AutoCollapseSettingStartsAndStopsWatchingWithoutMovingThePanel)
{
    auto& c = makeController();
    c.show();
    store->showShelf();
    scheduler.runUntilIdle();
    runFrames();
    EXPECT_TRUE(c.attentionMonitor().isWatching());
    const QRectF expanded = c.panel().frame();
    store->setAutoCollapseEnabled(false);
    scheduler.runUntilIdle();
    EXPECT_FALSE(c.attentionMonitor().isWatching());
    // Turning auto-collapse off stops the monitor without re-aiming, so no ticker starts and the
    // frame stays put.
    EXPECT_FALSE(ticker.isRunning());
    store->setAutoCollapseEnabled(true);
    scheduler.runUntilIdle();
    EXPECT_TRUE(c.attentionMonitor().isWatching());
    EXPECT_EQ(c.panel().frame(), expanded);
}

TEST_F(NotchPanelTest, ScreenChangeReanchorsAtOnceAndMeasuresTheNotch)
{
    auto& c = makeController();
    store->showShelf();
    scheduler.runUntilIdle();
    frame();  // mid-flight
    screens.change({NotchScreen{u"HDMI-1"_s, QRectF(0, 0, 800, 800), true},
                    NotchScreen{u"eDP-1"_s, QRectF(800, 0, 600, 400), false, 32, 200, 200}});
    scheduler.runUntilIdle();
    EXPECT_FALSE(ticker.isRunning());
    // Even mid-flight, a screen change jumps straight to the new place and stops the ticker.
    EXPECT_EQ(traceField(u"reason"_s).last(), u"screen-change"_s);
    EXPECT_EQ(store->notchWidth(), 204);
    EXPECT_EQ(store->notchHeight(), 32);
    EXPECT_EQ(c.collapsedSize(), QSizeF(240, 32));
    // The new position follows the same centring: 800 + (600 - 440) / 2 = 880 across and 400 - 180
    // = 220 up.
    EXPECT_EQ(c.panel().frame(), QRectF(880, 220, 440, 180));

    // The built-in panel unplugged: back on the primary screen.
    screens.change({NotchScreen{u"HDMI-1"_s, QRectF(0, 0, 800, 800), true}});
    scheduler.runUntilIdle();
    EXPECT_EQ(c.panel().frame(), QRectF(180, 620, 440, 180));
    EXPECT_EQ(store->notchWidth(), 190);
}

TEST_F(NotchPanelTest, WithoutScreensNothingMovesUntilOneArrives)
{
    screens.list.clear();
    auto& c = makeController();
    // With no screen there is nothing to place, so even the initial trace line is missing.
    EXPECT_TRUE(traceLines().isEmpty());
    store->showShelf();
    scheduler.runUntilIdle();
    EXPECT_FALSE(ticker.isRunning());
    EXPECT_FALSE(c.currentScreen());
    screens.change({NotchScreen{u"HDMI-1"_s, QRectF(0, 0, 800, 800), true}});
    scheduler.runUntilIdle();
    // When the first screen arrives, the expanded aim is applied straight away.
    EXPECT_EQ(c.panel().frame(), QRectF(180, 620, 440, 180));
}

TEST_F(NotchPanelTest, ExportChooserHidesThePanelAndRequestsOnlyResynchronize)
{
    auto& c = makeController();
    c.show();
    store->showShelf();
    scheduler.runUntilIdle();
    runFrames();
    store->collapse();  // what the store does before it reports the chooser
    store->onExportPresentationChange(true);
    scheduler.runUntilIdle();
    EXPECT_FALSE(c.panel().isVisible());
    EXPECT_FALSE(c.attentionMonitor().isWatching());
    EXPECT_FALSE(ticker.isRunning());
    c.show();
    // While the chooser is up, show() does not bring the panel back.
    EXPECT_FALSE(c.panel().isVisible());
    store->showShelf();
    store->onExportPresentationChange(false);
    EXPECT_TRUE(c.panel().isVisible());
    // Returning from the chooser shows the panel already at full progress, and the trace holds
    // only the export-return and one retarget.
    EXPECT_EQ(c.presentation().progress(), 1);
    scheduler.runUntilIdle();
    EXPECT_FALSE(ticker.isRunning());
    const QStringList reasons = traceField(u"reason"_s);
    EXPECT_TRUE(reasons.contains(u"export-hide"_s));
    EXPECT_TRUE(reasons.contains(u"hidden-state-change"_s));
    EXPECT_EQ(reasons.mid(reasons.indexOf(u"export-return"_s)), (QStringList{u"export-return"_s, u"retarget"_s}));
}

TEST_F(NotchPanelTest, ALockedScreenTakesThePanelOffTheScreenUntilItIsUnlocked)
{
    auto& c = makeController();
    c.show();
    scheduler.runUntilIdle();
    ASSERT_TRUE(c.panel().isVisible());
    c.setScreenLocked(true);
    // Locking hides the panel and stops watching at once, with no scheduler run.
    EXPECT_FALSE(c.panel().isVisible());
    EXPECT_FALSE(c.attentionMonitor().isWatching());
    // Nothing that shows the panel otherwise maps it over the lock screen.
    c.show();
    store->onExportPresentationChange(true);
    store->onExportPresentationChange(false);
    scheduler.runUntilIdle();
    EXPECT_FALSE(c.panel().isVisible());
    c.setScreenLocked(false);
    EXPECT_TRUE(c.panel().isVisible());
    // Only unlocking shows the panel again, and it logs its own reason.
    EXPECT_TRUE(traceField(u"reason"_s).contains(u"lock-return"_s));
}

TEST_F(NotchPanelTest, EscapeCollapsesThroughTheStore)
{
    auto& c = makeController();
    store->showShelf();
    // Escape collapses the panel even with a modifier held, and the event is marked accepted.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::ShiftModifier);
    QApplication::sendEvent(&c.panel(), &escape);
    EXPECT_FALSE(store->isExpanded());
    EXPECT_TRUE(escape.isAccepted());
}

TEST_F(NotchPanelTest, IdlePanelCollapsesOneFullDelayAfterThePointerLeaves)
{
    auto& c = makeController();
    c.show();
    // At y 790 the pointer is inside the collapsed strip, which runs from 768 to 800.
    pointer = QPointF(400, 790);  // on the strip
    store->showShelf();
    scheduler.runUntilIdle();
    runFrames();
    ASSERT_TRUE(c.attentionMonitor().lastSnapshot().pointerInside);
    scheduler.advance(10s);
    // While the pointer stays inside, ten seconds pass without a collapse.
    EXPECT_TRUE(store->isExpanded());

    pointer = QPointF(400, 300);
    const auto left = scheduler.now();
    scheduler.advance(120ms);  // the poll notices
    ASSERT_FALSE(c.attentionMonitor().lastSnapshot().pointerInside);
    scheduler.advance(2900ms);
    EXPECT_TRUE(store->isExpanded());
    scheduler.advance(220ms);
    // The poll notices the pointer at 120 ms. At 3020 ms the panel is still open, and by 3240 ms
    // it is closed, so the delay after noticing falls between 2900 and 3120 ms.
    EXPECT_FALSE(store->isExpanded());
    EXPECT_LE(scheduler.now() - left, 3240ms);
    runFrames();
    EXPECT_FALSE(ticker.isRunning());
    // Once the collapse settles, the ticker stops and so does the watching.
    EXPECT_FALSE(c.attentionMonitor().isWatching());
}

TEST_F(NotchPanelTest, ProtectedPopoverKeepsThePanelOpen)
{
    auto& c = makeController();
    c.show();
    store->showShelf();
    scheduler.runUntilIdle();
    runFrames();
    const QUuid owner = QUuid::createUuid();
    store->setAutoCollapseProtection(owner, true);
    // While any owner holds protection, time alone does not collapse the panel.
    scheduler.advance(20s);
    EXPECT_TRUE(store->isExpanded());
    store->setAutoCollapseProtection(owner, false);
    scheduler.advance(2900ms);
    EXPECT_TRUE(store->isExpanded());
    // Releasing protection restarts the full delay: at 2900 ms the panel is still open, and by
    // 3100 ms it is closed.
    scheduler.advance(200ms);
    EXPECT_FALSE(store->isExpanded());
}

TEST_F(NotchPanelTest, CollapseThatSettlesWhileHoldingTheKeyboardGivesItBack)
{
    auto& c = makeController();
    c.show();
    store->showShelf();
    scheduler.runUntilIdle();
    runFrames();
    c.panel().activateWindow();  // a field in the panel took the keyboard
    QCoreApplication::processEvents();
    ASSERT_TRUE(c.panel().isActiveWindow());
    EXPECT_EQ(focusReturns, 0);  // settled while expanded: left alone
    store->collapse();
    scheduler.runUntilIdle();
    runFrames();
    // The keyboard is handed back once, when the collapse settles, and the panel stays on screen
    // collapsed.
    EXPECT_EQ(focusReturns, 1);
    EXPECT_TRUE(c.panel().isVisible());
}

TEST_F(NotchPanelTest, ControllerGoneLeavesHooksHarmless)
{
    makeController();
    store->showShelf();
    controller.reset();
    scheduler.runUntilIdle();
    // Destroying the controller clears the store's hooks, so pending work has nothing left to
    // call.
    EXPECT_FALSE(store->onRefreshNotchAttention);
    EXPECT_FALSE(store->onExportPresentationChange);
}

TEST(NotchPanelControllerSizes, MaximumGrowsToTheCollapsedSize)
{
    // Each dimension is the larger of the collapsed size and 440 x 480. For example, 500 x 40
    // gives 500 x 480, and 0 x 600 gives 440 x 600.
    EXPECT_EQ(NotchPanelController::maximumSize(QSizeF(226, 32)), QSizeF(440, 480));
    EXPECT_EQ(NotchPanelController::maximumSize(QSizeF(500, 40)), QSizeF(500, 480));
    EXPECT_EQ(NotchPanelController::maximumSize(QSizeF(0, 600)), QSizeF(440, 600));
}

}  // namespace
