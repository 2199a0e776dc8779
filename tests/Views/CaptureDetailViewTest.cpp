// The detail page on the real store: copies reach the clipboard through the store, the page follows the
// selected shot and keeps its tab, the tree search narrows and resets, the permission panel's buttons,
// the screenshot decoded off the main thread, and the notes badge's popover.
#include "Views/NotchViewFixture.h"

#include "Platform/PasteboardType.h"
#include "Views/CaptureDetailView.h"
#include "Views/CaptureNotesView.h"
#include "Views/CapturePreviewContent.h"
#include "Views/CapturePreviewView.h"
#include "Views/Popover.h"
#include "Views/ReadOnlyCaptureTextView.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStackedLayout>
#include <QTextEdit>

#include <cmath>

using namespace corvalume;
using namespace corvalume::testing;
using namespace Qt::StringLiterals;

namespace {

// Runs the detail page on a store with both permissions granted and another application frontmost;
// each test opens the page through open.
class CaptureDetailViewTest : public NotchViewTest {
protected:
    void SetUp() override
    {
        frontApplications.frontmost = application(otherPid(), u"Editor"_s);
        // The store takes in the fake's permissions only on refreshPermissions, which the tests
        // below repeat after each change.
        permissions.current = {.accessibility = true, .screenRecording = true};
        makeStore();
        store->refreshPermissions();
    }

    // Opens the page on `capture`, put on the shelf first.
    void open(const CaptureResult& capture)
    {
        // The capture is put on the shelf and chosen in the store before the view is built, so the
        // view starts on it; the fixed 412 by 390 size and show give its layouts real geometry.
        addToShelf(capture);
        store->showCaptureDetail(capture.id);
        view = std::make_unique<CaptureDetailView>(*store, environment());
        view->resize(412, 390);
        view->show();
    }

    // Lets the off-thread screenshot decode report back.
    void settleScreenshot()
    {
        // Each time the scheduler has work, runUntilIdle delivers it to the main thread; the loop
        // ends once the preview settles or no more work arrives.
        while (!view->preview()->isScreenshotSettled() && scheduler.waitForWork())
            scheduler.runUntilIdle();
    }

    QWidget* shown(const QString& stackChild) const
    {
        // Returns a named child only if it would be visible within the view, so a hidden stack
        // page counts as absent.
        QWidget* widget = child(*view, stackChild);
        return widget && widget->isVisibleTo(view.get()) ? widget : nullptr;
    }

    std::unique_ptr<CaptureDetailView> view;
};

TEST_F(CaptureDetailViewTest, CopyButtonPutsExactlyTheTabsContentOnTheClipboard)
{
    CaptureResult capture = shot(u"Mail"_s, png());
    capture.ocrText = u"Recognised"_s;
    open(capture);
    struct Case {
        CaptureTab tab;
        QString type;
        QByteArray expected;
    };
    // The text tab copies the accessibility text and the OCR text under their headings as one
    // plain-text item; the tree tab copies the capture's whole treeText.
    const std::vector<Case> cases = {
        {CaptureTab::screenshot, PasteboardType::png, *capture.pngData},
        {CaptureTab::text, PasteboardType::plainText,
         u"Accessibility text\nText of Mail\n\nText recognized from screenshot (OCR)\nRecognised"_s.toUtf8()},
        {CaptureTab::tree, PasteboardType::plainText, capture.treeText().toUtf8()},
    };
    for (const Case& c : cases) {
        view->selectTab(c.tab);
        auto* copy = child<QAbstractButton>(*view, u"detail.copy"_s);
        EXPECT_EQ(copy->text(), c.tab.copyTitle());
        click(copy);
        waitForCopy();
        // Exactly one item after each click, so each copy replaces the clipboard's contents rather
        // than adding to them.
        ASSERT_EQ(clipboard.items.size(), 1u) << c.tab.rawValue().toStdString();
        EXPECT_EQ(clipboard.items[0].data(c.type), c.expected) << c.tab.rawValue().toStdString();
    }
}

TEST_F(CaptureDetailViewTest, TabPressWithinTheCollapseDelayKeepsThePanelOpen)
{
    open(shot(u"Mail"_s, png()));
    ASSERT_TRUE(store->isExpanded());
    click(child<QAbstractButton>(*view, u"detail.copy"_s));
    waitForCopy();
    // A copy starts the collapse countdown. A tab press 100 ms later, then 200 ms more, 300 ms in
    // all, still finds the panel open; without a press, the copy has collapsed it within 200 ms.
    scheduler.advance(100ms);
    click(child<QAbstractButton>(*view, u"detail.tab.Text"_s));
    EXPECT_EQ(view->tab(), CaptureTab::text);
    scheduler.advance(200ms);
    EXPECT_TRUE(store->isExpanded());

    click(child<QAbstractButton>(*view, u"detail.copy"_s));
    scheduler.advance(200ms);
    EXPECT_FALSE(store->isExpanded()) << "without a tab press the copy collapses the panel";
}

TEST_F(CaptureDetailViewTest, EmptyTabCannotBeCopied)
{
    CaptureResult capture = shot(u"Mail"_s);
    // No PNG and no tree: the page opens on Text, and both empty tabs disable copy, while the tree
    // tab's tooltip still names its action.
    capture.axTree.clear();
    open(capture);
    EXPECT_EQ(view->tab(), CaptureTab::text) << "no screenshot: opens on the text";
    view->selectTab(CaptureTab::screenshot);
    EXPECT_FALSE(child<QAbstractButton>(*view, u"detail.copy"_s)->isEnabled());
    view->selectTab(CaptureTab::tree);
    EXPECT_FALSE(child<QAbstractButton>(*view, u"detail.copy"_s)->isEnabled());
    EXPECT_TRUE(child<QAbstractButton>(*view, u"detail.copy"_s)->toolTip().contains(u"Copy the complete accessibility tree"_s));
}

TEST_F(CaptureDetailViewTest, CopyAllAndExportGoThroughTheStore)
{
    open(shot(u"Mail"_s, png()));
    click(child<QAbstractButton>(*view, u"detail.copyAll"_s));
    waitForCopy();
    ASSERT_EQ(clipboard.items.size(), 1u);
    // Copy all puts one item carrying RTF on the clipboard; export shows up as the store
    // presenting an export.
    EXPECT_TRUE(clipboard.items[0].hasType(PasteboardType::rtf));
    click(child<QAbstractButton>(*view, u"detail.export"_s));
    EXPECT_TRUE(store->isPresentingExport());
}

TEST_F(CaptureDetailViewTest, AnotherShotKeepsTheTabUnlessItHasNoScreenshot)
{
    const CaptureResult withImage = shot(u"Mail"_s, png());
    const CaptureResult textOnly = shot(u"Notes"_s);
    addToShelf(textOnly);
    open(withImage);
    EXPECT_EQ(view->tab(), CaptureTab::screenshot);

    // A shot without a screenshot moves the page from Screenshot to Text, and that tab sticks when
    // a shot with a screenshot is shown again.
    store->showCaptureDetail(textOnly.id);
    EXPECT_EQ(view->capture().id, textOnly.id);
    EXPECT_EQ(view->tab(), CaptureTab::text) << "a shot without screenshot leaves the Screenshot tab";

    store->showCaptureDetail(withImage.id);
    EXPECT_EQ(view->tab(), CaptureTab::text) << "and the page stays on Text for the next";
}

TEST_F(CaptureDetailViewTest, HistoryMenuListsShotsAndChoosesOne)
{
    // The older shot's name holds an ampersand and markup; its menu title doubles the ampersand to
    // && so Qt shows no mnemonic, and keeps the markup as text.
    const CaptureResult older = shot(u"AT&T <b>Notes</b>"_s), newer = shot(u"Mail"_s, png());
    addToShelf(older);
    open(newer);
    EXPECT_EQ(child<QAbstractButton>(*view, u"detail.history"_s)->text(), u"Recent \u00b7 2"_s);
    std::unique_ptr<QMenu> menu(view->makeHistoryMenu());
    const QList<QAction*> actions = menu->actions();
    // Newest first: the open shot, the older one, a separator at index 2 and the clear action at
    // index 3.
    ASSERT_EQ(actions.size(), 4);  // two shots, divider, clear
    EXPECT_TRUE(actions[0]->text().startsWith(u"Mail \u00b7 "_s));
    EXPECT_TRUE(actions[0]->isChecked()) << "the chosen shot is marked";
    EXPECT_FALSE(actions[1]->isChecked());
    EXPECT_TRUE(actions[1]->text().startsWith(u"AT&&T <b>Notes</b> \u00b7 "_s)) << "no mnemonic, no markup";
    actions[1]->trigger();
    EXPECT_EQ(view->capture().id, older.id);
    actions[3]->trigger();
    // Clearing empties the store and sends the notch back to the shelf page.
    EXPECT_TRUE(store->captures().empty());
    EXPECT_EQ(store->page(), NotchPage::shelf);
}

// The contrast ratio of two colours, from 1 (the same) to 21 (black and white).
double contrastRatio(const QColor& a, const QColor& b)
{
    const auto luminance = [](const QColor& c) {
        // Each 0 to 1 channel is linearised: divided by 12.92 at or below 0.03928, raised to the
        // power 2.4 above it.
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    // The 0.05 offsets keep the ratio finite, so black against white gives (1 + 0.05) / (0 + 0.05)
    // = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The strongest contrast against the item's own background (read at its trailing end) in the square at
// its leading end, before its title, where the mark goes.
double markContrast(const QImage& menu, const QRect& item)
{
    // The background is sampled 2 px in from the item's right edge on its centre row, away from
    // where the mark is drawn.
    const QColor background = menu.pixelColor(item.right() - 2, item.center().y());
    // Starting at 1 means a square that matches the background reports no contrast.
    double strongest = 1;
    for (int y = item.top(); y <= item.bottom(); ++y) {
        // The scanned square is as wide as the item is tall, at the item's left end.
        for (int x = item.left(); x < item.left() + item.height(); ++x)
            strongest = std::max(strongest, contrastRatio(menu.pixelColor(x, y), background));
    }
    return strongest;
}

TEST_F(CaptureDetailViewTest, TheOpenShotsMarkStandsOutOnTheMenuAsItIsDrawn)
{
    const CaptureResult older = shot(u"Notes"_s), newer = shot(u"Mail"_s, png());
    addToShelf(older);
    open(newer);
    for (const bool highlighted : {false, true}) {
        SCOPED_TRACE(highlighted ? "under the pointer" : "plain");
        std::unique_ptr<QMenu> menu(view->makeHistoryMenu());
        const QList<QAction*> actions = menu->actions();
        ASSERT_TRUE(actions[0]->isChecked());
        if (highlighted)
            menu->setActiveAction(actions[0]);
        menu->adjustSize();
        const QImage image = menu->grab().toImage();
        // An item's geometry takes in the line the menu draws around itself.
        const auto item = [&](int index) { return menu->actionGeometry(actions[index]).adjusted(2, 2, -2, -2); };
        // The marked item needs at least 3:1, while the unmarked one stays below 1.2, so faint
        // shading never passes for a mark.
        EXPECT_GE(markContrast(image, item(0)), 3.0) << "the open shot's mark";
        EXPECT_LT(markContrast(image, item(1)), 1.2) << "no mark on another shot";
    }
}

TEST_F(CaptureDetailViewTest, RemovedShotGivesWayToItsNeighbour)
{
    const CaptureResult older = shot(u"Notes"_s), newer = shot(u"Mail"_s, png());
    addToShelf(older);
    open(newer);
    // Removing the open shot moves the page to the remaining shot instead of leaving the detail
    // page.
    store->removeCapture(newer.id);
    EXPECT_EQ(view->capture().id, older.id);
    EXPECT_EQ(store->page(), NotchPage::detail);
}

TEST_F(CaptureDetailViewTest, TreeSearchNarrowsClearsAndResetsOnAnotherShot)
{
    const CaptureResult first = shot(u"Mail"_s, png()), second = shot(u"Notes"_s, png());
    addToShelf(second);
    open(first);
    view->selectTab(CaptureTab::tree);
    CapturePreviewView* preview = view->preview();
    auto* search = child<QLineEdit>(*view, u"detail.tree.search"_s);
    auto* text = child<ReadOnlyCaptureTextView>(*view, u"detail.tree.text"_s);
    EXPECT_EQ(child<QLabel>(*view, u"detail.tree.count"_s)->text(), u"2 elements"_s);

    // While a query is set, the clear button replaces the element count; a result with no newline
    // means a single matching line.
    QTest::keyClicks(search, u" ok "_s);
    EXPECT_TRUE(text->text().startsWith(u"  AXButton"_s)) << text->text().toStdString();
    EXPECT_FALSE(text->text().contains(u'\n')) << "only the button's line holds the query";
    EXPECT_TRUE(shown(u"detail.tree.clear"_s));
    EXPECT_FALSE(shown(u"detail.tree.count"_s));

    // keyClicks appends, so the query becomes " ok zzz", which matches nothing and shows the
    // no-matches view with the clear button still there.
    QTest::keyClicks(search, u"zzz"_s);
    EXPECT_TRUE(shown(u"detail.tree.noMatches"_s));
    EXPECT_TRUE(shown(u"detail.tree.clear"_s)) << "the query stays with its clear button";

    // Clearing empties the query and restores the full tree, the same text filteredTree gives for
    // an empty query.
    click(child<QAbstractButton>(*view, u"detail.tree.clear"_s));
    EXPECT_EQ(preview->treeSearch(), QString());
    EXPECT_EQ(text->text(), filteredTree(first.treeText(), QString()));
    EXPECT_TRUE(shown(u"detail.tree.count"_s));

    QTest::keyClicks(search, u"window"_s);
    // The query survives a round trip through the tabs but is reset when the store shows another
    // shot.
    view->selectTab(CaptureTab::text);
    view->selectTab(CaptureTab::tree);
    EXPECT_EQ(preview->treeSearch(), u"window"_s) << "switching tabs keeps the query";
    store->showCaptureDetail(second.id);
    EXPECT_EQ(preview->treeSearch(), QString()) << "another shot starts with an empty search";
    EXPECT_EQ(text->text(), filteredTree(second.treeText(), QString()));
}

TEST_F(CaptureDetailViewTest, PermissionPanelButtonsCallTheStore)
{
    CaptureResult capture = shot(u"Mail"_s, png());
    // With no tree and Accessibility off, the tree tab shows the permission panel and its button
    // asks to enable Accessibility.
    capture.axTree.clear();
    permissions.current = {.accessibility = false, .screenRecording = true};
    store->refreshPermissions();
    open(capture);
    view->selectTab(CaptureTab::tree);
    auto* button = child<QAbstractButton>(*view, u"detail.tree.permission.button"_s);
    EXPECT_EQ(button->text(), u"Enable Accessibility"_s);

    permissions.current = {.accessibility = true, .screenRecording = true};
    store->refreshPermissions();
    // Once the permission is granted, the same button offers a new capture without the view being
    // rebuilt.
    EXPECT_EQ(button->text(), u"Capture again"_s) << "the panel follows the permission now";

    permissions.current = {.accessibility = false, .screenRecording = true};
    store->refreshPermissions();
    // Clicked while Accessibility is off, the button requests it, switches the store to settings
    // and collapses the panel.
    click(button);
    EXPECT_EQ(store->page(), NotchPage::settings);
    EXPECT_FALSE(store->isExpanded());
    EXPECT_TRUE(permissions.log.contains(u"request accessibility"_s));
}

TEST_F(CaptureDetailViewTest, ScreenshotDecodesOffTheMainThreadOrGivesThePlaceholder)
{
    const CaptureResult good = shot(u"Mail"_s, png(120, 80));
    // Bytes that cannot be decoded give the placeholder instead of an image.
    CaptureResult broken = shot(u"Notes"_s, QByteArray("not a picture"));
    addToShelf(broken);
    open(good);
    settleScreenshot();
    EXPECT_TRUE(shown(u"detail.screenshot.image"_s));
    // The size label shows the decoded width × height.
    EXPECT_EQ(child<QLabel>(*view, u"detail.screenshot.size"_s)->text(), u"120 \u00d7 80"_s);

    store->showCaptureDetail(broken.id);
    settleScreenshot();
    EXPECT_TRUE(shown(u"detail.screenshot.placeholder"_s));
}

TEST_F(CaptureDetailViewTest, NotesBadgeOnlyWithNotesAndItsPopoverClosesOnAPressOutsideOrACollapse)
{
    CaptureResult noted = shot(u"Mail"_s, png());
    // One note with markup and one of 10,000 characters, both to be shown as read-only plain text.
    noted.warnings = {u"<b>Tree</b> cut short."_s, QString(10'000, u'x')};
    const CaptureResult plain = shot(u"Notes"_s, png());
    addToShelf(plain);
    open(noted);
    CaptureNotesView* badge = view->notesBadge();
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->accessibleName(), u"Read 2 capture notes"_s);

    badge->click();
    ASSERT_TRUE(badge->isShowingDetails());
    const QList<QTextEdit*> notes = badge->popover()->findChildren<QTextEdit*>(u"detail.notes.note"_s);
    ASSERT_EQ(notes.size(), 2);
    EXPECT_TRUE(notes[0]->isReadOnly());
    EXPECT_EQ(notes[0]->toPlainText(), u"<b>Tree</b> cut short."_s) << "shown as it stands, never as markup";

    // A press at the popover's centre keeps it open; a press outside its geometry closes it.
    pressOnDesktop(badge->popover()->geometry().center());
    EXPECT_TRUE(badge->isShowingDetails()) << "a press inside it keeps it";
    pressOnDesktop(outside(badge->popover()));
    EXPECT_FALSE(badge->isShowingDetails()) << "a press in another application closes it";

    badge->click();
    // Collapsing the store closes the popover, and showing the detail again leaves it closed.
    store->collapse();
    EXPECT_FALSE(badge->isShowingDetails());
    store->showCaptureDetail(noted.id);
    EXPECT_FALSE(badge->isShowingDetails()) << "expanding again never reopens it";
    store->showCaptureDetail(plain.id);
    // Showing a shot without warnings removes the badge, so notesBadge returns null.
    EXPECT_EQ(view->notesBadge(), nullptr) << "a shot without notes has no badge";
}

}  // namespace
