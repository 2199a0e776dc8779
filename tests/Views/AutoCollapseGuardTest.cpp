/*
 * Checks that AutoCollapseGuard keeps an expanded, idle panel open while shown. Releasing it, by
 * hide, by destruction, or by its widget being hidden or destroyed, starts a full 3 s
 * auto-collapse delay from that moment. Each guard keeps one owner id for its life, and several
 * shown guards hold the panel until the last one lets go. Time runs only on the fixture's
 * scheduler, and collapsedAt keeps the time of the latest collapse.
 */
#include "Views/AutoCollapseGuard.h"

#include "Stores/CaptureStoreFixture.h"

#include <QWidget>

using namespace corvalume;
using namespace corvalume::testing;

namespace {

// An expanded, idle panel (auto-collapse after 3 s) and the time it collapsed, in ms from the start.
class AutoCollapseGuardTest : public CaptureStoreTest {
protected:
    void SetUp() override
    {
        makeStore();
        // Expansions are ignored, so collapsedAt stays empty until the panel actually collapses.
        QObject::connect(store.get(), &CaptureStore::isExpandedChanged, store.get(), [this] {
            if (!store->isExpanded())
                collapsedAt = elapsedMs();
        });
        expandIdle();
    }

    std::optional<qint64> collapsedAt;
};

TEST_F(AutoCollapseGuardTest, TwoGuardsKeepThePanelOpenUntilTheLastHides)
{
    AutoCollapseGuard notes(*store);
    AutoCollapseGuard review(*store);
    EXPECT_NE(notes.owner(), review.owner());
    // The panel expanded at 0 would collapse at 3 s; showing the guards at 1 s stops that.
    scheduler.advance(1s);
    notes.show();
    review.show();
    scheduler.advance(10s);
    notes.hide();
    scheduler.advance(10s);
    EXPECT_FALSE(collapsedAt);
    review.hide();  // t = 21 s: a full delay starts now, not earlier
    scheduler.advance(2999ms);
    EXPECT_FALSE(collapsedAt);
    scheduler.advance(1ms);
    // The last hide at 21 s plus the 3 s delay.
    EXPECT_EQ(collapsedAt, 24000);
}

TEST_F(AutoCollapseGuardTest, ShowingTwiceRegistersOnce)
{
    AutoCollapseGuard guard(*store);
    const QUuid owner = guard.owner();
    guard.show();
    guard.show();
    EXPECT_EQ(guard.owner(), owner);  // one owner for the guard's life
    scheduler.advance(5s);
    guard.hide();
    scheduler.advance(3s);
    // Hidden at 5 s plus 3 s; the second show left no extra registration that would keep the panel
    // open.
    EXPECT_EQ(collapsedAt, 8000);
}

TEST_F(AutoCollapseGuardTest, HidingAGuardThatWasNeverShownRestartsTheCountdown)
{
    AutoCollapseGuard guard(*store);
    scheduler.advance(2s);
    // The idle countdown that began at 0 restarts at 2 s, so the collapse lands at 5 s instead of
    // 3 s.
    guard.hide();
    scheduler.advance(2999ms);
    EXPECT_FALSE(collapsedAt);
    scheduler.advance(1ms);
    EXPECT_EQ(collapsedAt, 5000);
}

TEST_F(AutoCollapseGuardTest, DestroyingAShownGuardGivesTheProtectionBack)
{
    auto guard = std::make_unique<AutoCollapseGuard>(*store);
    guard->show();
    scheduler.advance(10s);
    guard.reset();
    scheduler.advance(3s);
    EXPECT_EQ(collapsedAt, 13000);
}

TEST_F(AutoCollapseGuardTest, FollowsAWidgetShownHiddenAndDestroyed)
{
    auto widget = std::make_unique<QWidget>();
    // Created with new and never deleted here, because the test relies on the widget's destruction
    // to end the guard.
    auto* guard = new AutoCollapseGuard(*store, widget.get());
    EXPECT_FALSE(guard->isShown());
    widget->show();
    EXPECT_TRUE(guard->isShown());
    scheduler.advance(10s);
    widget->hide();
    EXPECT_FALSE(guard->isShown());
    scheduler.advance(3s);
    EXPECT_EQ(collapsedAt, 13000);

    // Reopens the shelf for a fresh idle expansion at 13 s before the second round.
    store->showShelf();
    expandIdle();
    collapsedAt.reset();
    widget->show();
    scheduler.advance(10s);
    widget.reset();  // destroyed while shown
    scheduler.advance(3s);
    // Shown from 13 s, destroyed at 23 s, collapsed 3 s later.
    EXPECT_EQ(collapsedAt, 26000);
}

TEST_F(AutoCollapseGuardTest, OutlivingTheStoreIsHarmless)
{
    auto guard = std::make_unique<AutoCollapseGuard>(*store);
    guard->show();
    // The store goes first; the only check is that the later hide and destruction run without
    // crashing.
    store.reset();
    guard->hide();
    guard.reset();
}

}  // namespace
