// The expanded notch's header, page and footers, read from the real store on fakes and the virtual clock.
#include "Stores/CaptureStoreFixture.h"

#include "Views/ExpandedNotchContent.h"

using namespace corvalume;
using namespace corvalume::testing;
using namespace Qt::StringLiterals;

namespace {

using Slot = CaptureFooterContent::Slot;

// The frontmost app is set to another process named Editor before the store is made, so captures
// target it. onLandCard only saves the finish callback, so a landing stays in progress until a
// test calls it. Both permissions are granted and both-Shift capture is turned off.
class ExpandedNotchContentTest : public CaptureStoreTest {
protected:
    void SetUp() override
    {
        frontApplications.frontmost = application(otherPid(), u"Editor"_s);
        makeStore();
        store->onLandCard = [this](std::function<void()> finish) { landing = std::move(finish); };
        grant(true, true);
        store->setBothShiftAvailable(false);
    }

    void grant(bool accessibility, bool screenRecording)
    {
        // The fake permission source is changed first and then the store is asked to refresh, so
        // the store's own view of the permissions follows.
        permissions.current = {.accessibility = accessibility, .screenRecording = screenRecording};
        store->refreshPermissions();
    }

    // A shot with text only, whose batch is built at once.
    static CaptureResult lightShot(const QString& app)
    {
        CaptureResult capture;
        capture.appName = app;
        capture.windowTitle = app + u" window"_s;
        capture.accessibilityText = u"Text of "_s + app;
        return capture;
    }

    // Takes a fresh snapshot of the store each time it is called, so it must be called after the
    // state under test has been set up.
    ExpandedNotchInputs inputs() const { return ExpandedNotchInputs::read(*store); }

    // Holds the saved finish callback of the current landing card; it is never called here, which
    // keeps the store landing.
    std::function<void()> landing;
};

TEST_F(ExpandedNotchContentTest, HeaderAndPageFollowTheStorePage)
{
    const CaptureResult shot = lightShot(u"Mail"_s);
    // The shot must be on the shelf so that the detail case can open it by its id.
    addToShelf(shot);
    struct Case {
        const char* name;
        std::function<void()> go;
        bool back;
        QString title;
        bool settings;
        ExpandedPageView view;
        bool footer;
    };
    const std::vector<Case> cases{
        {"shelf", [&] { store->showShelf(); }, false, u"Corvalume"_s, true, ExpandedPageView::shelf, true},
        {"settings", [&] { store->showCaptureSettings(); }, true, u"Settings"_s, false, ExpandedPageView::settings,
         false},
        {"detail", [&] { store->handleShelfClick(shot.id); }, true, u"Shot details"_s, true,
         ExpandedPageView::detail, false},
    };
    // The cases run in order on the same store: shelf, then settings, then detail.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.go();
        // The header is built from the page alone, while the page content is built from the full
        // inputs.
        const NotchHeaderContent header = notchHeader(store->page());
        EXPECT_EQ(header.showsBack, c.back);
        EXPECT_EQ(header.title, c.title);
        EXPECT_EQ(header.showsSettings, c.settings);
        const ExpandedPageContent page = expandedPage(inputs());
        EXPECT_EQ(page.view, c.view);
        EXPECT_EQ(page.showsFooter, c.footer);
        EXPECT_TRUE(page.reviewingPermissions);
        // Only the detail view carries the shown capture's id; the other views leave it empty.
        EXPECT_EQ(page.detailCaptureID, c.view == ExpandedPageView::detail ? std::optional(shot.id) : std::nullopt);
    }
}

TEST_F(ExpandedNotchContentTest, DetailPageWithoutAShotShowsTheShelfWithoutFooter)
{
    // The inputs are edited directly to reach a state the store is not driven into here: the
    // detail page with no selected shot.
    ExpandedNotchInputs in = inputs();
    in.page = NotchPage::detail;
    in.selectedCaptureID.reset();
    const ExpandedPageContent page = expandedPage(in);
    EXPECT_EQ(page.view, ExpandedPageView::shelf);
    EXPECT_FALSE(page.showsFooter);
    EXPECT_FALSE(page.detailCaptureID);
}

TEST_F(ExpandedNotchContentTest, HeaderButtonsCarryTheirSymbolsNamesAndTooltips)
{
    const HeaderButtonContent back = NotchHeaderContent::backButton();
    const HeaderButtonContent settings = NotchHeaderContent::settingsButton();
    const HeaderButtonContent collapse = NotchHeaderContent::collapseButton();
    EXPECT_EQ(back.symbol, u"chevron.left"_s);
    EXPECT_EQ(back.accessibleName, u"Back to shot shelf"_s);
    EXPECT_EQ(back.toolTip, u"Back to shot shelf"_s);
    EXPECT_EQ(settings.symbol, u"slider.horizontal.3"_s);
    EXPECT_EQ(settings.accessibleName, u"Corvalume settings"_s);
    EXPECT_EQ(settings.toolTip, u"Capture shortcut and permissions"_s);
    EXPECT_EQ(collapse.symbol, u"chevron.up"_s);
    EXPECT_EQ(collapse.accessibleName, u"Collapse Corvalume"_s);
    // The collapse button has a symbol and an accessible name but no tooltip.
    EXPECT_TRUE(collapse.toolTip.isEmpty());
}

TEST_F(ExpandedNotchContentTest, CaptureFooterTellsWhatStandsBeforeACapture)
{
    const QString shortcutHelp = u"Press Ctrl+Shift+2 to capture the frontmost app."_s;
    const QString bothShiftHelp = u"Press left Shift + right Shift together to capture the frontmost app."_s;
    struct Case {
        const char* name;
        std::function<void()> setUp;
        Slot slot;
        QString text;
        QString symbol;
        QString toolTip;
        bool shelfHint;
    };
    // The first case has both screen recording and the shortcut missing, and the permission prompt
    // wins, so missing permissions take precedence over a missing shortcut.
    const std::vector<Case> cases{
        {"screen recording missing, shortcut missing too",
         [&] {
             grant(true, false);
             store->setShortcutAvailable(false);
         },
         Slot::permissionPrompt, u"Set up capture permissions"_s, u"lock.open"_s, {}, false},
        {"accessibility missing", [&] { grant(false, true); }, Slot::permissionPrompt,
         u"Set up capture permissions"_s, u"lock.open"_s, {}, false},
        {"no usable shortcut", [&] { store->setShortcutAvailable(false); }, Slot::shortcutPrompt,
         u"Set a capture shortcut"_s, {}, {}, false},
        {"no usable shortcut while one is recorded",
         [&] {
             store->setShortcutAvailable(false);
             store->setRecordingShortcut(true);
         },
         Slot::statusLine, u"Ctrl+Shift+2 to capture"_s, u"keyboard"_s, shortcutHelp, false},
        {"idle with the shortcut", [] {}, Slot::statusLine, u"Ctrl+Shift+2 to capture"_s, u"keyboard"_s,
         shortcutHelp, false},
        {"idle with both Shift keys, no shortcut",
         [&] {
             store->setShortcutAvailable(false);
             store->setBothShiftAvailable(true);
         },
         Slot::statusLine, u"Shift + Shift to capture"_s, u"keyboard"_s, bothShiftHelp, false},
        {"shots on the shelf", [&] { addToShelf(lightShot(u"Mail"_s)); }, Slot::statusLine,
         u"Ctrl+Shift+2 to capture"_s, u"keyboard"_s, shortcutHelp, true},
        {"capturing, shots on the shelf",
         [&] {
             addToShelf(lightShot(u"Mail"_s));
             // While capturing, the footer's text, tooltip and accessible name all read the
             // progress message.
             store->captureFrontmost();
             ASSERT_TRUE(store->isCapturing());
         },
         Slot::statusLine, u"Reading app context\u2026"_s, u"viewfinder"_s, u"Reading app context\u2026"_s, false},
        {"landing",
         [&] {
             // The capture is completed with an Editor shot, the scheduler is drained, and virtual
             // time is moved 550 ms on; since onLandCard never runs its finish callback, the store
             // stays landing.
             store->captureFrontmost();
             captureService.complete(shot(u"Editor"_s));
             scheduler.runUntilIdle();
             scheduler.advance(550ms);
             ASSERT_TRUE(store->isLandingCapture());
         },
         Slot::statusLine, u"Adding to shelf\u2026"_s, u"viewfinder"_s, u"Adding to shelf\u2026"_s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new store, so state from an earlier case cannot carry over; the landing
        // hook and full permissions are set again before the case's own changes.
        makeStore();
        store->onLandCard = [this](std::function<void()> finish) { landing = std::move(finish); };
        grant(true, true);
        c.setUp();
        const ShelfFooterContent content = shelfFooter(inputs());
        ASSERT_TRUE(std::holds_alternative<CaptureFooterContent>(content));
        const auto& footer = std::get<CaptureFooterContent>(content);
        EXPECT_EQ(footer.slot, c.slot);
        EXPECT_EQ(footer.text, c.text);
        EXPECT_EQ(footer.symbol, c.symbol);
        EXPECT_EQ(footer.toolTip, c.toolTip);
        // The accessible name is expected to equal the tooltip in every case, including the empty
        // ones.
        EXPECT_EQ(footer.accessibleName, c.toolTip);
        EXPECT_EQ(footer.showsShelfHint, c.shelfHint);
    }
}

TEST_F(ExpandedNotchContentTest, SelectionFooterFollowsTheSelectionAndItsBatch)
{
    const CaptureResult a = lightShot(u"A"_s), b = lightShot(u"B"_s), c3 = lightShot(u"C"_s);
    // A shot carrying a PNG, whose batch is not ready as soon as it is selected.
    const CaptureResult heavy = shot(u"Heavy"_s, png());
    struct Case {
        const char* name;
        std::function<void()> setUp;
        bool review;
        QString hint;
        bool copy;
        QString copyText;
        QString copySymbol;
        QString copyName;
    };
    // The copy button shows "0 shots" and "1 shot": unlike the counts in the preview, this label
    // does become singular for 1.
    const std::vector<Case> cases{
        {"nothing selected", [] {}, false, u"Choose shots above"_s, false, u"Copy 0 shots"_s, u"doc.on.doc"_s,
         u"Copy 0 selected shots with context"_s},
        {"one shot, batch ready", [&] { store->handleShelfClick(a.id, true); }, true,
         u"Ctrl+C copies selection"_s, true, u"Copy 1 shot"_s, u"doc.on.doc"_s,
         u"Copy 1 selected shot with context"_s},
        {"three shots, batch ready",
         [&] {
             for (const CaptureResult& s : {a, b, c3})
                 store->handleShelfClick(s.id, true);
         },
         true, u"Ctrl+C copies selection"_s, true, u"Copy 3 shots"_s, u"doc.on.doc"_s,
         u"Copy 3 selected shots with context"_s},
        {"one shot, batch preparing", [&] { store->handleShelfClick(heavy.id, true); }, true, {}, false,
         u"Preparing\u2026"_s, u"clock"_s, u"Preparing selected shot context"_s},
        {"selected, preparation stopped without a batch",
         [&] {
             // Stopping with a preparing shot selected leaves two shots selected but no batch, so
             // review stays enabled while copy is disabled.
             store->handleShelfClick(heavy.id, true);
             store->handleShelfClick(a.id, true);
             store->stop();
             ASSERT_FALSE(store->selectedBatch());
         },
         true, u"Ctrl+C copies selection"_s, false, u"Copy 2 shots"_s, u"doc.on.doc"_s,
         u"Copy 2 selected shots with context"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeStore();
        // Each case starts from a new store holding all four shots, with selection mode turned on
        // before the case's clicks.
        for (const CaptureResult& s : {a, b, c3, heavy})
            addToShelf(s);
        store->beginShelfSelection();
        c.setUp();
        const ShelfFooterContent content = shelfFooter(inputs());
        ASSERT_TRUE(std::holds_alternative<SelectionFooterContent>(content));
        const auto& footer = std::get<SelectionFooterContent>(content);
        EXPECT_EQ(footer.reviewEnabled, c.review);
        EXPECT_EQ(footer.hint, c.hint);
        EXPECT_EQ(footer.copyEnabled, c.copy);
        // canCopyShelfSelection must agree with the footer's copy button in every case.
        EXPECT_EQ(canCopyShelfSelection(inputs()), c.copy);
        EXPECT_EQ(footer.copyText, c.copyText);
        EXPECT_EQ(footer.copySymbol, c.copySymbol);
        EXPECT_EQ(footer.copyAccessibleName, c.copyName);
    }
}

TEST_F(ExpandedNotchContentTest, FooterFormFollowsSelectionModeAtOnce)
{
    addToShelf(lightShot(u"A"_s));
    // The footer's variant changes on the very next read after selection mode begins or ends, with
    // nothing else in between.
    EXPECT_TRUE(std::holds_alternative<CaptureFooterContent>(shelfFooter(inputs())));
    store->beginShelfSelection();
    EXPECT_TRUE(std::holds_alternative<SelectionFooterContent>(shelfFooter(inputs())));
    store->endShelfSelection();
    EXPECT_TRUE(std::holds_alternative<CaptureFooterContent>(shelfFooter(inputs())));
}

}  // namespace
