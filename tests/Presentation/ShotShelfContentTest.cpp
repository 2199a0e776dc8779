/*
 * Tests ShotShelfContent::make, which turns a ShotShelfInputs snapshot and an optional hovered
 * shot id into header text, actions, the drop prompt and one cell per displayed shot. It also
 * covers the helpers canPreviewWith, ShelfThumbnailStyle::make and reduceShelfHover. Most tests
 * start from the Shelf fixture, change a few inputs and read the resulting fields, so each
 * expectation follows from the inputs alone.
 */
#include "Presentation/ShotShelfContent.h"

#include <gtest/gtest.h>

using namespace corvalume;
using namespace Qt::StringLiterals;

namespace {

// Every shot gets one empty AXNode unless withTree is false.
CaptureResult shelfShot(const QString& app, bool withTree = true)
{
    CaptureResult capture;
    capture.appName = app;
    if (withTree)
        capture.axTree.push_back(AXNode{});
    return capture;
}

// Three shots, newest first, on an expanded shelf page.
struct Shelf {
    // captures is listed a, b, c, so cells follow that order and cells[0] is Alpha unless a
    // capture is landing.
    CaptureResult a = shelfShot(u"Alpha"_s), b = shelfShot(u"Beta"_s), c = shelfShot(u"Gamma"_s);
    ShotShelfInputs inputs;

    Shelf()
    {
        inputs.captures = {a, b, c};
        inputs.isExpanded = true;
    }

    std::vector<QUuid> ids(const ShotShelfContent& content) const { return content.displayedIDs; }
};

// With no captures the header count reads 0 and there are no actions, so no Select action is
// offered.
TEST(ShotShelfContentTest, EmptyShelfShowsTheIdlePromptAndNoSelectAction)
{
    ShotShelfInputs inputs;
    const ShotShelfContent content = ShotShelfContent::make(inputs, std::nullopt);
    EXPECT_TRUE(content.showsDropPrompt);
    EXPECT_EQ(content.headerTitle, u"SHOT SHELF"_s);
    EXPECT_EQ(content.headerCount, u"0"_s);
    EXPECT_TRUE(content.actions.empty());
    EXPECT_EQ(content.promptTitle, u"Drop Vistrels here"_s);
    EXPECT_EQ(content.promptDetail, u"Screenshot + context, together"_s);
    EXPECT_EQ(content.accessibleName, u"Shot shelf, 0 saved shots"_s);
}

TEST(ShotShelfContentTest, TheRowAndPromptFollowDragsAndLandings)
{
    struct Case {
        const char* name;
        bool dragged;
        bool landing;
        bool emptyShelf;
        bool prompt;
        const char16_t* promptTitle;
    };
    // Dragging over the shelf shows the prompt with the release title unless a landing is in
    // progress. A landing hides the prompt even on an empty shelf, which without a landing shows
    // it.
    const Case cases[] = {
        {"shots, nothing dragged", false, false, false, false, u"Drop Vistrels here"},
        {"drag over shots", true, false, false, true, u"Release to add to your shelf"},
        {"drag during a landing keeps the row", true, true, false, false, u"Drop Vistrels here"},
        {"landing onto an empty shelf shows only the incoming cell", false, true, true, false, u"Drop Vistrels here"},
        {"drag over an empty shelf", true, false, true, true, u"Release to add to your shelf"},
    };
    for (const Case& c : cases) {
        Shelf shelf;
        if (c.emptyShelf)
            shelf.inputs.captures.clear();
        shelf.inputs.isDropTargeted = c.dragged;
        const CaptureResult incoming = shelfShot(u"Incoming"_s);
        if (c.landing) {
            shelf.inputs.isLandingCapture = true;
            shelf.inputs.pendingCapture = incoming;
        }
        const ShotShelfContent content = ShotShelfContent::make(shelf.inputs, std::nullopt);
        EXPECT_EQ(content.showsDropPrompt, c.prompt) << c.name;
        EXPECT_EQ(content.promptTitle, QString::fromUtf16(c.promptTitle)) << c.name;
        // A landing onto an empty shelf gives exactly one incoming cell, yet the header still
        // counts 0 and offers no actions.
        if (c.landing && c.emptyShelf) {
            ASSERT_EQ(content.cells.size(), 1u) << c.name;
            EXPECT_TRUE(content.cells[0].isIncoming);
            EXPECT_EQ(content.headerCount, u"0"_s) << "a landing capture is not counted";
            EXPECT_TRUE(content.actions.empty()) << "nor does it bring Select";
        }
    }
}

// A pending capture already on the shelf is moved to the front instead of being duplicated: b, a,
// c instead of a, b, c. The incoming cell has no remove name and a disabled anchor.
TEST(ShotShelfContentTest, AnIncomingCaptureAlreadyOnTheShelfIsShownOnceInFront)
{
    Shelf shelf;
    shelf.inputs.isLandingCapture = true;
    shelf.inputs.pendingCapture = shelf.b;
    const ShotShelfContent content = ShotShelfContent::make(shelf.inputs, std::nullopt);
    EXPECT_EQ(content.displayedIDs, (std::vector{shelf.b.id, shelf.a.id, shelf.c.id}));
    EXPECT_TRUE(content.cells[0].isIncoming);
    EXPECT_EQ(content.cells[0].accessibleName, u"Incoming Beta shot"_s);
    EXPECT_TRUE(content.cells[0].removeAccessibleName.isEmpty());
    EXPECT_FALSE(content.cells[0].anchor.isEnabled) << "landing: no preview at all";
    // A missing pending capture during a landing simply means no incoming cell.
    shelf.inputs.pendingCapture.reset();
    EXPECT_EQ(ShotShelfContent::make(shelf.inputs, std::nullopt).displayedIDs,
              (std::vector{shelf.a.id, shelf.b.id, shelf.c.id}));
}

TEST(ShotShelfContentTest, SelectionMarksAndNumbersFollowShelfOrder)
{
    Shelf shelf;
    // Outside selection mode the newest is marked by default, else the opened shot.
    ShotShelfContent content = ShotShelfContent::make(shelf.inputs, std::nullopt);
    EXPECT_TRUE(content.cells[0].isSelected);
    EXPECT_FALSE(content.cells[1].isSelected);
    EXPECT_EQ(content.cells[0].accessibleHint, u"Click to open details; Ctrl-click to start selecting shots"_s);
    EXPECT_FALSE(content.cells[0].selectionNumber);
    shelf.inputs.selectedID = shelf.b.id;
    content = ShotShelfContent::make(shelf.inputs, std::nullopt);
    EXPECT_FALSE(content.cells[0].isSelected);
    EXPECT_TRUE(content.cells[1].isSelected);

    // Shots 3 and 1 selected (clicked in that order): numbers follow the shelf, not the clicks.
    shelf.inputs.isSelectingShots = true;
    // selectedShotIDs is a set in click order and selectedShelfIDs a shelf-ordered list. Numbers
    // are 1-based positions in the list, so a gets 1, c gets 2 and b none, and the header shows "2
    // SELECTED" with no count.
    shelf.inputs.selectedShotIDs = {shelf.c.id, shelf.a.id};
    shelf.inputs.selectedShelfIDs = {shelf.a.id, shelf.c.id};
    content = ShotShelfContent::make(shelf.inputs, std::nullopt);
    EXPECT_EQ(content.headerTitle, u"2 SELECTED"_s);
    EXPECT_FALSE(content.headerCount);
    ASSERT_EQ(content.actions.size(), 2u);
    EXPECT_EQ(content.actions[0].title, u"All"_s);
    EXPECT_EQ(content.actions[1].title, u"Done"_s);
    EXPECT_EQ(content.cells[0].selectionNumber, 1);
    EXPECT_EQ(content.cells[1].selectionNumber, std::nullopt);
    EXPECT_EQ(content.cells[2].selectionNumber, 2);
    EXPECT_EQ(content.cells[0].accessibleValue, u"Selected shot 1"_s);
    EXPECT_EQ(content.cells[1].accessibleValue, u"Not selected"_s);
    EXPECT_EQ(content.cells[1].accessibleHint, u"Click to toggle selection; Shift-click to select a range"_s);
}

TEST(ShotShelfContentTest, PreviewIsAllowedOnlyOnAQuietExpandedShelfPage)
{
    struct Case {
        const char* name;
        void (*change)(ShotShelfInputs&);
        bool canPreview;
    };
    // Only the untouched expanded shelf page allows previews; each other row sets one blocking
    // input.
    const Case cases[] = {
        {"expanded shelf", [](ShotShelfInputs&) {}, true},
        {"collapsed", [](ShotShelfInputs& i) { i.isExpanded = false; }, false},
        {"settings page", [](ShotShelfInputs& i) { i.page = NotchPage::settings; }, false},
        {"detail page", [](ShotShelfInputs& i) { i.page = NotchPage::detail; }, false},
        {"capturing", [](ShotShelfInputs& i) { i.isCapturing = true; }, false},
        {"importing", [](ShotShelfInputs& i) { i.isImporting = true; }, false},
        {"landing", [](ShotShelfInputs& i) { i.isLandingCapture = true; }, false},
        {"dragged over", [](ShotShelfInputs& i) { i.isDropTargeted = true; }, false},
    };
    for (const Case& c : cases) {
        Shelf shelf;
        c.change(shelf.inputs);
        EXPECT_EQ(ShotShelfContent::canPreviewWith(shelf.inputs), c.canPreview) << c.name;
        // The hover flag never shows while previews are not allowed.
        const ShotShelfContent content = ShotShelfContent::make(shelf.inputs, shelf.a.id);
        // The guard keeps the check from indexing an empty cell list.
        if (!content.cells.empty()) {
            EXPECT_EQ(content.cells[0].isHovered, c.canPreview) << c.name;
        }
    }
}

TEST(ShotShelfContentTest, AnchorArgumentsPerMode)
{
    struct Case {
        const char* name;
        bool selecting;
        int selected;
        bool preparing;
        bool batch;
        bool copyEnabled;
        const char16_t* copyLabel;
        const char16_t* clickLabel;
    };
    // Copy is enabled outside selection mode, and inside it only with at least one selected shot
    // and a ready batch. The label stays "Copy shot" without a selection, otherwise it counts the
    // shots, singular for one. Every cell gets the same arguments.
    const Case cases[] = {
        {"normal", false, 0, false, false, true, u"Copy shot", u"Click shot to open"},
        {"selecting none", true, 0, false, false, false, u"Copy shot", u"Click to select"},
        {"one selected, batch ready", true, 1, false, true, true, u"Copy 1 shot", u"Click to select"},
        {"three selected, preparing", true, 3, true, false, false, u"Copy 3 shots", u"Click to select"},
        {"three selected, batch ready", true, 3, false, true, true, u"Copy 3 shots", u"Click to select"},
    };
    for (const Case& c : cases) {
        Shelf shelf;
        shelf.inputs.isSelectingShots = c.selecting;
        const CaptureResult* all[] = {&shelf.a, &shelf.b, &shelf.c};
        for (int i = 0; i < c.selected; ++i) {
            shelf.inputs.selectedShotIDs.insert(all[i]->id);
            shelf.inputs.selectedShelfIDs.push_back(all[i]->id);
        }
        shelf.inputs.isPreparingBatch = c.preparing;
        shelf.inputs.hasSelectedBatch = c.batch;
        const ShotShelfContent content = ShotShelfContent::make(shelf.inputs, std::nullopt);
        const ShotHoverAnchorArguments expected{true, c.copyEnabled, QString::fromUtf16(c.copyLabel),
                                                QString::fromUtf16(c.clickLabel)};
        for (const ShotShelfCell& cell : content.cells)
            EXPECT_EQ(cell.anchor, expected) << c.name;
    }
}

TEST(ShotShelfContentTest, ThumbnailLookPerState)
{
    struct Case {
        const char* name;
        bool selected, hovered, incoming;
        std::optional<int> number;
        double opacity, tint;
        bool accentBorder;
        double borderOpacity, width;
        bool dashed, badge;
    };
    // Incoming overrides the rest: the picture fades to 0.16 and the border turns dashed at 0.45
    // opacity and width 1. Otherwise selected or hovered gives a full accent border 1.5 wide, and
    // hover adds a 0.1 tint. Here only the selected, numbered, non-incoming row shows the badge.
    const Case cases[] = {
        {"plain", false, false, false, {}, 1, 0, false, 0.13, 1, false, false},
        {"selected", true, false, false, {}, 1, 0, true, 1, 1.5, false, false},
        {"hovered", false, true, false, {}, 1, 0.1, true, 1, 1.5, false, false},
        {"selected and hovered", true, true, false, 2, 1, 0.1, true, 1, 1.5, false, true},
        {"incoming wins over selected and hovered", true, true, true, 2, 0.16, 0.1, true, 0.45, 1, true, false},
    };
    for (const Case& c : cases) {
        const ShelfThumbnailStyle style = ShelfThumbnailStyle::make(c.selected, c.hovered, c.incoming, c.number, true);
        EXPECT_DOUBLE_EQ(style.pictureOpacity, c.opacity) << c.name;
        EXPECT_DOUBLE_EQ(style.tintOpacity, c.tint) << c.name;
        EXPECT_EQ(style.borderIsAccent, c.accentBorder) << c.name;
        EXPECT_DOUBLE_EQ(style.borderOpacity, c.borderOpacity) << c.name;
        EXPECT_DOUBLE_EQ(style.borderWidth, c.width) << c.name;
        EXPECT_EQ(style.dashedBorder, c.dashed) << c.name;
        EXPECT_EQ(style.showsBadge, c.badge) << c.name;
    }
    // The last argument alone picks the placeholder symbol: false gives the document symbol, true
    // the list symbol.
    EXPECT_EQ(ShelfThumbnailStyle::make(false, false, false, {}, false).placeholderSymbol, u"doc.text"_s);
    EXPECT_EQ(ShelfThumbnailStyle::make(false, false, false, {}, true).placeholderSymbol, u"list.bullet.indent"_s);
}

// reduceShelfHover clears the hovered id only when the ending cell is the one hovered. a's late
// end after b began therefore leaves b, and an end with nothing hovered stays nothing.
TEST(ShotShelfContentTest, ALateEndOfOneCellNeverClearsAnotherCellsHover)
{
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid();
    std::optional<QUuid> hovered = reduceShelfHover(std::nullopt, a, true);
    hovered = reduceShelfHover(hovered, b, true);
    hovered = reduceShelfHover(hovered, a, false);
    EXPECT_EQ(hovered, b);
    EXPECT_EQ(reduceShelfHover(hovered, b, false), std::nullopt);
    EXPECT_EQ(reduceShelfHover(std::nullopt, b, false), std::nullopt) << "a repeated end is harmless";
}

}  // namespace
