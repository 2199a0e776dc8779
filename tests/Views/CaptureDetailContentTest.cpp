// The detail page's rules as plain functions: which tab a capture opens on, what each tab's copy button
// offers, the recent-shots menu and the notes badge's texts.
#include "Views/CaptureDetailContent.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace corvalume;
using namespace Qt::StringLiterals;

namespace {

// Five shapes of capture, each with a different mix of screenshot, bundle identifier and text
// sources, so the table below has one row per shape.
enum Kind { appWithTree, appWithoutTree, importedImage, importedText, noScreenshotNoText };

// appWithTree has accessibility text and a one-node tree, appWithoutTree has only OCR text,
// importedImage has only a PNG and no bundle identifier, importedText has only imported text, and
// noScreenshotNoText has only a bundle identifier.
CaptureResult make(Kind kind)
{
    CaptureResult capture;
    capture.appName = u"Mail"_s;
    switch (kind) {
    case appWithTree:
        capture.bundleIdentifier = u"mail"_s;
        capture.pngData = QByteArray("png");
        capture.accessibilityText = u"Inbox"_s;
        capture.axTree.push_back(AXNode{.id = 1, .role = u"AXWindow"_s});
        break;
    case appWithoutTree:
        capture.bundleIdentifier = u"mail"_s;
        capture.pngData = QByteArray("png");
        capture.ocrText = u"Inbox"_s;
        break;
    case importedImage:
        capture.pngData = QByteArray("png");
        break;
    case importedText:
        capture.importedText = u"words"_s;
        break;
    case noScreenshotNoText:
        capture.bundleIdentifier = u"mail"_s;
        break;
    }
    return capture;
}

// One row of the table: the tab fallbackTab picks when asked for the screenshot tab, and whether
// each tab's copy button is enabled.
struct TabCase {
    const char* name;
    Kind kind;
    CaptureTab opensOn;
    std::array<bool, 3> canCopy;  // screenshot, text, tree
};

TEST(CaptureDetailContentTest, TabAndCopyButtonsPerCaptureKind)
{
    const std::vector<TabCase> cases = {
        {"app capture with tree", appWithTree, CaptureTab::screenshot, {true, true, true}},
        {"app capture without tree", appWithoutTree, CaptureTab::screenshot, {true, true, false}},
        {"imported image", importedImage, CaptureTab::screenshot, {true, false, false}},
        {"imported text: no screenshot", importedText, CaptureTab::text, {false, true, false}},
        {"nothing readable: the tree, even empty", noScreenshotNoText, CaptureTab::tree, {false, false, false}},
    };
    for (const TabCase& c : cases) {
        const CaptureResult capture = make(c.kind);
        // Asked for the screenshot tab, a capture with a PNG keeps it, imported text falls back to
        // text, and a capture with neither falls back to tree even when its tree is empty.
        EXPECT_EQ(fallbackTab(capture, CaptureTab::screenshot), c.opensOn) << c.name;
        for (CaptureTab tab : CaptureTab::allCases())
            EXPECT_EQ(canCopy(capture, tab), c.canCopy[tab.value()]) << c.name << " " << tab.rawValue().toStdString();
    }
}

TEST(CaptureDetailContentTest, FallbackLeavesOnlyTheScreenshotTab)
{
    const CaptureResult noScreenshot = make(importedText);
    // A requested tab other than screenshot stays as asked, even tree on a capture that has no
    // tree.
    EXPECT_EQ(fallbackTab(noScreenshot, CaptureTab::tree), CaptureTab::tree);
    EXPECT_EQ(fallbackTab(make(appWithTree), CaptureTab::text), CaptureTab::text);
}

TEST(CaptureDetailContentTest, CopyTooltips)
{
    EXPECT_EQ(copyToolTip(CaptureTab::screenshot), u"Copy image"_s);
    EXPECT_EQ(copyToolTip(CaptureTab::text), u"Copy text"_s);
    EXPECT_EQ(copyToolTip(CaptureTab::tree), u"Copy the complete accessibility tree"_s);
}

TEST(CaptureDetailContentTest, IdentityOfAnUntitledWindow)
{
    CaptureResult capture = make(importedImage);
    // An untitled capture gets the generic line and no tooltip; a set title is returned unchanged,
    // markup included.
    EXPECT_EQ(windowTitleLine(capture), u"Captured window"_s);
    EXPECT_TRUE(windowTitleToolTip(capture).isEmpty());
    capture.windowTitle = u"<b>Draft</b>"_s;
    EXPECT_EQ(windowTitleLine(capture), u"<b>Draft</b>"_s);
}

TEST(CaptureDetailContentTest, HistoryMarksTheChosenShot)
{
    // The locale is pinned to US English so the 12-hour 5:06 can be checked, and it is set back to
    // the system locale at the end.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    CaptureResult a = make(appWithTree), b = make(importedText);
    b.appName = u"Notes"_s;
    // b's date is built in local time and converted to UTC; its title shows it back in local time
    // as hours and minutes, 17:06, without the 59 seconds.
    b.date = QDateTime(QDate(2026, 12, 14), QTime(17, 6, 59)).toUTC();
    const std::vector<CaptureResult> captures = {a, b};

    // Passing b's id marks only b; passing nullopt below marks no item.
    std::vector<HistoryItem> items = historyItems(captures, b.id);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_FALSE(items[0].checked);
    EXPECT_TRUE(items[1].checked);
    EXPECT_EQ(items[1].title, u"Notes \u00b7 "_s + QLocale().toString(QTime(17, 6), QLocale::ShortFormat));
    EXPECT_TRUE(items[1].title.contains(u"5:06"_s)) << "hours and minutes, no seconds";
    EXPECT_TRUE(std::ranges::none_of(historyItems(captures, std::nullopt), &HistoryItem::checked))
        << "the newest shot shown by default is not marked";
    EXPECT_EQ(historyLabel(1), u"Recent \u00b7 1"_s);
    QLocale::setDefault(QLocale::system());
}

TEST(CaptureDetailContentTest, NotesBadgeTexts)
{
    // The count is the number of notes and the accessible name uses it; the tooltip is the first
    // note, or a generic text when there are none.
    EXPECT_EQ(notesCountText({u"Tree cut short."_s}), u"1"_s);
    EXPECT_EQ(notesAccessibleName({u"Tree cut short."_s}), u"Read 1 capture notes"_s);
    EXPECT_EQ(notesToolTip({u"Tree cut short."_s, u"OCR used."_s}), u"Tree cut short."_s);
    EXPECT_EQ(notesCountText({}), u"0"_s);
    EXPECT_EQ(notesToolTip({}), u"Capture notes"_s);
}

}  // namespace
