// The expanded layer as a widget on the real store: header navigation, the page in place, the footer's
// copy and the review popover's open and close rules, and the shelf page's fixed layout.
#include "Views/NotchViewFixture.h"

#include "Services/CaptureClipboardService.h"
#include "Views/ExpandedNotchView.h"
#include "Views/Popover.h"

#include <QLabel>

using namespace corvalume;
using namespace corvalume::testing;
using namespace Qt::StringLiterals;

namespace {

// Each test starts with the store on the shelf page and the expanded view shown; the store is set
// to the shelf before the view is built, so the view starts on that page.
class ExpandedNotchViewTest : public NotchViewTest {
protected:
    void SetUp() override
    {
        // Another application is frontmost before the store is made, so the store starts with it
        // in place.
        frontApplications.frontmost = application(otherPid(), u"Editor"_s);
        makeStore();
        store->refreshPermissions();
        store->showShelf();
        // The first environment() call builds the view parts and their tickers; the base fixture
        // needs `hoverPointer` set before that call.
        view = std::make_unique<ExpandedNotchView>(*store, environment());
        view->show();
    }

    // A text-only capture with no image; unlike the png shot in the preparing test, its batch is
    // ready as soon as it is selected.
    static CaptureResult lightShot(const QString& app)
    {
        CaptureResult capture;
        capture.appName = app;
        capture.windowTitle = app + u" window"_s;
        capture.accessibilityText = u"Text of "_s + app;
        return capture;
    }

    // child() records a failure and returns null when the name is missing; click() then stops the
    // test on that null.
    QAbstractButton* button(const QString& name) const { return child<QAbstractButton>(*view, name); }
    // Visibility relative to the view, so a hidden parent inside the view counts but the top-level
    // window's own state does not.
    bool shows(const QString& name) const { return child(*view, name)->isVisibleTo(view.get()); }

    // Selection mode with two light shots selected: their batch is ready at once.
    void selectTwo()
    {
        const CaptureResult a = lightShot(u"A"_s), b = lightShot(u"B"_s);
        addToShelf(a);
        addToShelf(b);
        // Selection mode must be on before the clicks, so that they select shots.
        store->beginShelfSelection();
        store->handleShelfClick(a.id, true);
        store->handleShelfClick(b.id, true);
        // The copy and review tests below rely on this batch being ready.
        ASSERT_TRUE(store->selectedBatch());
    }

    std::unique_ptr<ExpandedNotchView> view;
};

TEST_F(ExpandedNotchViewTest, HeaderButtonsNavigateBetweenPages)
{
    EXPECT_EQ(button(u"notch.header.settings"_s)->accessibleName(), u"Corvalume settings"_s);
    EXPECT_EQ(button(u"notch.header.back"_s)->accessibleName(), u"Back to shot shelf"_s);
    EXPECT_EQ(button(u"notch.header.collapse"_s)->accessibleName(), u"Collapse Corvalume"_s);
    struct Step {
        const char* name;
        QString press;
        NotchPage page;
        QString title;
        QString pageView;
    };
    // The order matters: the back button is hidden on the shelf, so the settings step must come
    // first.
    const std::vector<Step> steps{
        {"settings", u"notch.header.settings"_s, NotchPage::settings, u"Settings"_s, u"notch.page.settings"_s},
        {"back", u"notch.header.back"_s, NotchPage::shelf, u"Corvalume"_s, u"notch.page.shelf"_s},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        click(button(s.press));
        EXPECT_EQ(store->page(), s.page);
        EXPECT_EQ(child<QLabel>(*view, u"notch.header.title"_s)->text(), s.title);
        EXPECT_EQ(view->pageView()->objectName(), s.pageView);
        // Back shows only off the shelf, and settings shows everywhere but its own page.
        EXPECT_EQ(shows(u"notch.header.back"_s), s.page != NotchPage::shelf);
        EXPECT_EQ(shows(u"notch.header.settings"_s), s.page != NotchPage::settings);
        EXPECT_TRUE(shows(u"notch.header.collapse"_s));
        EXPECT_TRUE(view->pageView()->isVisibleTo(view.get()));
    }
    EXPECT_TRUE(store->isExpanded());
    click(button(u"notch.header.collapse"_s));
    EXPECT_FALSE(store->isExpanded());
}

TEST_F(ExpandedNotchViewTest, SetupPromptOpensTheSettingsPage)
{
    // Missing screen recording is enough to make the footer offer setup.
    permissions.current = {.accessibility = true, .screenRecording = false};
    // The store reads the fake permissions only when refreshed; without this the footer keeps the
    // state from SetUp.
    store->refreshPermissions();
    QAbstractButton* prompt = button(u"notch.footer.setup"_s);
    ASSERT_TRUE(prompt->isVisibleTo(view.get()));
    EXPECT_EQ(prompt->text(), u"Set up capture permissions"_s);
    click(prompt);
    EXPECT_EQ(store->page(), NotchPage::settings);
    // The footer belongs to the shelf page, so leaving it hides the capture button as well.
    EXPECT_FALSE(child(*view, u"notch.footer.capture"_s)->isVisibleTo(view.get())) << "no footer off the shelf";
}

TEST_F(ExpandedNotchViewTest, CopyButtonCopiesTheSelectionThroughTheStore)
{
    selectTwo();
    QAbstractButton* copy = button(u"notch.footer.copy"_s);
    EXPECT_EQ(copy->text(), u"Copy 2 shots"_s);
    EXPECT_EQ(copy->accessibleName(), u"Copy 2 selected shots with context"_s);
    ASSERT_TRUE(copy->isEnabled());
    click(copy);
    // Exactly one item, built from the store's batch by the clipboard service, so the view copies
    // through the store and not from its own copy of the shots.
    EXPECT_EQ(clipboard.items, std::vector{CaptureClipboardService::makeItem(*store->selectedBatch())});
    EXPECT_EQ(store->statusMessage(), u"2 shots copied."_s);
}

TEST_F(ExpandedNotchViewTest, CopyButtonDoesNothingWhileTheBatchIsPrepared)
{
    // A shot with image data makes the store prepare the batch first, so the copy button is
    // disabled until that finishes.
    const CaptureResult heavy = shot(u"Heavy"_s, png());
    addToShelf(heavy);
    store->beginShelfSelection();
    store->handleShelfClick(heavy.id, true);
    ASSERT_TRUE(store->isPreparingBatch());
    QAbstractButton* copy = button(u"notch.footer.copy"_s);
    EXPECT_EQ(copy->text(), u"Preparing\u2026"_s);
    EXPECT_FALSE(copy->isEnabled());
    click(copy);
    // A click on a disabled button is dropped, so nothing reaches the clipboard.
    EXPECT_TRUE(clipboard.written.empty());
}

TEST_F(ExpandedNotchViewTest, ReviewPopoverClosesWithTheStoreAndStaysClosed)
{
    struct Case {
        const char* name;
        std::function<void()> close;
    };
    const std::vector<Case> cases{
        {"its own close button",
         [&] { click(child<QAbstractButton>(*view->reviewPopover(), u"notch.review.close"_s)); }},
        {"a press in another application", [&] { pressOnDesktop(outside(view->reviewPopover())); }},
        {"the panel collapses", [&] { store->collapse(); }},
        {"selection ends", [&] { store->endShelfSelection(); }},
        {"the settings page", [&] { store->showCaptureSettings(); }},
        {"a detail page", [&] { store->showCaptureDetail(store->captures().front().id); }},
    };
    // Two shots are added once; each case below only reselects them.
    selectTwo();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An earlier case may have collapsed the panel, left the shelf or ended selection, so each
        // case restores the shelf, selection mode and a full selection before opening the review.
        store->showShelf();
        store->beginShelfSelection();
        store->selectAllShelfShots();
        click(button(u"notch.footer.review"_s));
        ASSERT_TRUE(view->isReviewingBatch());
        EXPECT_TRUE(view->reviewPopover()->isVisible());
        c.close();
        EXPECT_FALSE(view->isReviewingBatch());
        // Coming back to the shelf with the same selection must not bring the closed popover back.
        store->showShelf();
        EXPECT_FALSE(view->isReviewingBatch()) << "back on the shelf it does not reopen";
    }
}

TEST_F(ExpandedNotchViewTest, ReviewNeedsASelectedShot)
{
    // The shot is on the shelf but not clicked, so selection mode starts with nothing selected and
    // review stays disabled.
    addToShelf(lightShot(u"A"_s));
    store->beginShelfSelection();
    QAbstractButton* review = button(u"notch.footer.review"_s);
    EXPECT_FALSE(review->isEnabled());
    click(review);
    EXPECT_FALSE(view->isReviewingBatch());
}

TEST_F(ExpandedNotchViewTest, ShelfPageKeepsItsRowsWithinTheLayer)
{
    // A 37-high strip leaves 143 of the shelf page's 180.
    store->setNotchHeight(37);
    // 180 - 37 = 143, the height left below the strip.
    view->resize(440, 143);
    const QRect shelf = view->pageView()->geometry();
    // Inset 14 on each side (440 - 2 × 14 = 412), so the shelf's bottom edge is at 40 + 64 = 104.
    EXPECT_EQ(shelf, QRect(14, 40, 412, 64));
    const QRect footer = child(*view, u"notch.footer.capture"_s)->geometry();
    // The footer starts 8 below the shelf at 112; being 16 high, its centre is at 112 + 8 = 120.
    EXPECT_EQ(footer.top() + footer.height() / 2, 112 + 8) << "16 high, 8 under the shelf";
    // QRect::bottom() is top + height - 1, so the last pixel row inside the layer is 142.
    EXPECT_LE(footer.bottom(), 143 - 1);
}

}  // namespace
