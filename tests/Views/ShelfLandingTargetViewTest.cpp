// The landing target on the real store: it reports its screen rectangle only while shown and while the
// capture it waits for is landing, follows the moves of the widgets above it, and withdraws only its
// own report. The placeholder shelf lays one over its incoming slot while a capture lands.
#include "Views/NotchViewFixture.h"

#include "Support/ScreenSpace.h"
#include "Views/ExpandedNotchPages.h"
#include "Views/ExpandedNotchView.h"
#include "Views/ShelfLandingTargetView.h"
#include "Views/ShotShelfCellView.h"
#include "Views/ShotShelfView.h"

#include <QAccessible>
#include <QCoreApplication>

using namespace corvalume;
using namespace corvalume::testing;
using namespace Qt::StringLiterals;

namespace {

class ShelfLandingTargetViewTest : public NotchViewTest {
protected:
    void SetUp() override
    {
        frontApplications.frontmost = application(otherPid(), u"Editor"_s);
        makeStore();
        store->refreshPermissions();
        // The flight is held: the landing stays under way, and the frame it would fly to is kept.
        store->onLandCard = [this](std::function<void()> finish) {
            flightTarget = store->shelfLandingFrame();
            finishFlight = std::move(finish);
        };
    }

    // A capture whose card has been shown for the landing delay: the store starts landing it.
    QUuid startLanding()
    {
        const CaptureResult capture = shot(u"Editor"_s, png());
        store->captureFrontmost();
        captureService.sendScreenshot(capture);
        scheduler.runUntilIdle();
        captureService.complete(capture);
        scheduler.runUntilIdle();
        scheduler.advance(550ms);
        EXPECT_TRUE(store->isLandingCapture());
        return capture.id;
    }

    // `widget`'s rectangle in the card's y-up screen space.
    static QRectF screenRect(const QWidget& widget, const QRect& local)
    {
        return ScreenSpace::current().fromQt(QRectF(QPointF(widget.mapToGlobal(local.topLeft())), QSizeF(local.size())));
    }

    std::optional<QRectF> flightTarget;
    std::function<void()> finishFlight;
};

TEST_F(ShelfLandingTargetViewTest, ReportsWhileShownFollowsItsAncestorsAndWithdrawsOnlyItsOwn)
{
    QWidget window;
    window.setGeometry(100, 100, 400, 200);
    auto* row = new QWidget(&window);
    row->setGeometry(10, 40, 300, 60);
    auto* first = new ShelfLandingTargetView(row);
    first->setGeometry(11, 21, 70, 36);
    const QUuid id = startLanding();

    first->configure(*store, id);
    EXPECT_FALSE(store->shelfLandingFrame()) << "not on screen yet";
    window.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(store->shelfLandingFrame(), screenRect(*first, first->rect()));

    row->move(30, 60);  // as the expanded layer slides down
    EXPECT_EQ(store->shelfLandingFrame(), screenRect(*first, first->rect()));

    // A report for another capture is not taken.
    auto* stranger = new ShelfLandingTargetView(row);
    stranger->setGeometry(200, 0, 70, 36);
    stranger->configure(*store, QUuid::createUuid());
    EXPECT_EQ(store->shelfLandingFrame(), screenRect(*first, first->rect()));

    // The last report wins; the first target's withdrawal then leaves the second's in place.
    auto* second = new ShelfLandingTargetView(row);
    second->setGeometry(100, 21, 70, 36);
    second->configure(*store, id);
    second->show();
    EXPECT_EQ(store->shelfLandingFrame(), screenRect(*second, second->rect()));
    first->stopReporting();
    first->move(0, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(store->shelfLandingFrame(), screenRect(*second, second->rect()));

    second->hide();
    EXPECT_FALSE(store->shelfLandingFrame());
}

TEST_F(ShelfLandingTargetViewTest, TheShelfsIncomingThumbnailReportsItsPictureOnlyWhileOnScreen)
{
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "expanded on the shelf" : "panel hidden");
        store.reset();
        SetUp();
        store->showShelf();
        ExpandedNotchView view(*store, environment());
        view.move(300, 0);
        view.setVisible(shown);
        QCoreApplication::processEvents();

        startLanding();
        scheduler.advance(280ms);  // the shelf's preparation delay
        ASSERT_TRUE(finishFlight) << "the card was asked to fly";
        const auto* shelf = view.findChild<ShotShelfView*>(u"notch.page.shelf"_s);
        ASSERT_NE(shelf, nullptr);
        const ShotShelfCellView* incoming = shelf->cell(store->pendingCapture()->id);
        ASSERT_NE(incoming, nullptr);
        EXPECT_TRUE(incoming->cell().isIncoming);
        // Not an accessibility element: the cell holds its buttons only.
        QAccessibleInterface* cell = QAccessible::queryAccessibleInterface(const_cast<ShotShelfCellView*>(incoming));
        for (int i = 0; i < cell->childCount(); ++i)
            EXPECT_NE(cell->child(i)->object(), incoming->landingTarget());
        EXPECT_EQ(cell->indexOfChild(QAccessible::queryAccessibleInterface(incoming->landingTarget())), -1);
        EXPECT_TRUE(QAccessible::queryAccessibleInterface(incoming->landingTarget())->state().invisible);
        if (shown)
            EXPECT_EQ(flightTarget, screenRect(*incoming, ShotShelfCellView::picture));
        else
            EXPECT_FALSE(flightTarget);

        // On the shelf, the capture is no longer landing: the report is gone.
        finishFlight();
        finishFlight = {};
        EXPECT_FALSE(store->isLandingCapture());
        EXPECT_FALSE(store->shelfLandingFrame());
    }
}

}  // namespace
