// The detail page's tab contents as plain functions: the tree filter, the tree tab's choice and
// permission panel, the text sections and the screenshot's info bar and frame.
#include "Views/CapturePreviewContent.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace corvalume;
using namespace Qt::StringLiterals;

namespace {

// Sets the default locale to US English so that grouped counts and case folding do not depend on
// the machine, and TearDown puts the system locale back so that later tests see it again.
class EnglishLocale : public ::testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

using FilteredTreeTest = EnglishLocale;

// A capture header line followed by tab-indented element lines, holding an em dash, a composed é
// and regex characters, so that each filter case below has something to exercise.
const QString tree = u"Window: \"Inbox \u2014 Mail\", App: Mail.\n"
                     u"AXWindow \"Inbox\"\n"
                     u"\tAXButton \"Send\"\n"
                     u"\tAXGroup\n"
                     u"\t\tAXStaticText \"Caf\u00e9 (a.b)*\"\n"
                     u"\t\tAXButton \"Reply all\""_s;

struct FilterCase {
    const char* name;
    QString query;
    QString expected;
};

TEST_F(FilteredTreeTest, NarrowsToMatchingLines)
{
    // The tree as filteredTree returns it in full: each tab becomes two spaces, so "\t\tAXButton"
    // comes back as four spaces and then "AXButton".
    const QString whole = QString(tree).replace(u"\t"_s, u"  "_s);
    // Each case pairs a query with the exact output expected: the matching lines in their order,
    // joined by \n, with tabs already widened.
    const std::vector<FilterCase> cases = {
        {"empty query shows the whole tree, tabs as two spaces", u""_s, whole},
        {"a blank query shows the whole tree", u"  \t\u2028 "_s, whole},
        {"untrimmed query, any letter case", u"  bUTTon "_s, u"  AXButton \"Send\"\n    AXButton \"Reply all\""_s},
        {"the header line matches like any other", u"inbox \u2014"_s, u"Window: \"Inbox \u2014 Mail\", App: Mail."_s},
        {"regex characters are literal", u"(a.b)*"_s, u"    AXStaticText \"Caf\u00e9 (a.b)*\""_s},
        {"inner spaces never match indentation", u"\tAXGroup"_s, u"  AXGroup"_s},
        {"spaces in the query must be in the line", u"reply all"_s, u"    AXButton \"Reply all\""_s},
        {"accents must match", u"cafe"_s, u""_s},
        {"decomposed query matches the composed letter", u"CAFE\u0301"_s, u"    AXStaticText \"Caf\u00e9 (a.b)*\""_s},
        {"a query found nowhere gives nothing", u"slider"_s, u""_s},
        {"a string in every line keeps every line", u"a"_s, whole},
    };
    // The case name is streamed into the failure message, so a failing row can be told apart
    // inside this single test.
    for (const FilterCase& c : cases)
        EXPECT_EQ(filteredTree(tree, c.query), c.expected) << c.name;
}

TEST_F(FilteredTreeTest, SplitsAtEveryKindOfLineBreak)
{
    // CRLF, U+2028, NEL and a lone CR each end a line; "three" has no x and is dropped, and the
    // kept lines come back joined by plain \n.
    const QString text = u"one x\r\ntwo x\u2028three\u0085four x\rfive x"_s;
    EXPECT_EQ(filteredTree(text, u"x"_s), u"one x\ntwo x\nfour x\nfive x"_s);
}

TEST_F(FilteredTreeTest, ComposedLineMatchesDecomposedQueryOnlyAtWholeCharacters)
{
    // The line spells each é as an e followed by a combining acute, not as the single composed
    // letter.
    const QString line = u"Re\u0301sume\u0301 button"_s;  // decomposed accents
    // The upper-case query uses composed É, yet it still matches the decomposed line, so both
    // sides are compared in one normal form.
    EXPECT_EQ(filteredTree(line, u"R\u00c9SUM\u00c9"_s), line);
    // "Re" would match code unit by code unit, but the line's e and its accent form one character,
    // so the match must not stop halfway through it.
    EXPECT_EQ(filteredTree(line, u"Re"_s), QString()) << "the e carries an accent";
    EXPECT_EQ(filteredTree(line, u"\u0301"_s), QString()) << "a lone combining mark is no character of the line";
}

// Case is folded under the locale passed in, whatever the machine's locale and whichever locales it has
// installed: Turkish pairs "I" with the dotless "\u0131" and "\u0130" with "i", English folds "\u0130" to "i"
// with its dot kept as a combining mark, so that it matches only another dotted I.
TEST(FilteredTreeLocaleTest, FoldsCaseUnderTheLocalesRules)
{
    const QString line = u"Turkish: \u0130stanbul \u0131i I\u0130"_s;
    const QLocale turkish(QLocale::Turkish, QLocale::Turkey);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    struct LocaleCase {
        QString query;
        bool underTurkish;
        bool underEnglish;
    };
    // Each row gives the query and whether the whole line is expected under Turkish and under
    // English; e.g. "istanbul" matches under Turkish because İstanbul folds to istanbul there,
    // while English folds İ to i plus a combining dot.
    const LocaleCase cases[] = {
        {u"istanbul"_s, true, false},
        {u"ISTANBUL"_s, false, false},
        {u"TURK\u0130SH"_s, true, false},
        {u"\u0131i"_s, true, true},
        {u"TURKISH"_s, false, true},
        {u"turkish"_s, true, true},
        {u"II"_s, false, false},
        {u"i\u0307stanbul"_s, false, true},  // i and a combining dot: how English folds the dotted capital
        {u"I\u0307STANBUL"_s, true, true},   // the dotted capital I spelt with a combining dot
        {u"\uff54\uff55\uff52\uff4b"_s, false, false},  // full-width letters are other characters
    };
    // A match returns the one-line input unchanged and a miss returns an empty string, so each row
    // checks a single yes or no per locale.
    for (const LocaleCase& c : cases) {
        EXPECT_EQ(filteredTree(line, c.query, turkish), c.underTurkish ? line : QString()) << "tr_TR: " << c.query.toStdString();
        EXPECT_EQ(filteredTree(line, c.query, english), c.underEnglish ? line : QString()) << "en_US: " << c.query.toStdString();
    }
    // An ASCII line, where English compares without folding the line.
    EXPECT_EQ(filteredTree(u"ISTANBUL"_s, u"istanbul"_s, turkish), QString());
    EXPECT_EQ(filteredTree(u"ISTANBUL"_s, u"\u0131stanbul"_s, turkish), u"ISTANBUL"_s);
    EXPECT_EQ(filteredTree(u"ISTANBUL"_s, u"istanbul"_s, english), u"ISTANBUL"_s);
    // "STAN" contains no I, so Turkish folding makes no difference and the line matches.
    EXPECT_EQ(filteredTree(u"ISTANBUL"_s, u"STAN"_s, turkish), u"ISTANBUL"_s);
}

// Full case folding: a letter that folds to two matches them.
TEST_F(FilteredTreeTest, FoldsLettersThatBecomeTwo)
{
    // ß folds to "ss", so one letter of the line matches two letters of the query, and the reverse
    // holds on the next line.
    EXPECT_EQ(filteredTree(u"AXLabel \"Stra\u00dfe\""_s, u"STRASSE"_s), u"AXLabel \"Stra\u00dfe\""_s);
    EXPECT_EQ(filteredTree(u"AXLabel \"STRASSE\""_s, u"stra\u00dfe"_s), u"AXLabel \"STRASSE\""_s);
}

// Counts are grouped with the en_US comma from the fixture and keep the plural noun even for 1.
TEST_F(FilteredTreeTest, CountsAreGroupedAndAlwaysPlural)
{
    EXPECT_EQ(elementCountText(1), u"1 elements"_s);
    EXPECT_EQ(elementCountText(1234), u"1,234 elements"_s);
    EXPECT_EQ(characterCountText(1), u"1 characters"_s);
    EXPECT_EQ(characterCountText(1234), u"1,234 characters"_s);
    // A whitespace-only query still shows the clear button, even though the filter treats such a
    // query as empty; only an empty query hides it.
    EXPECT_TRUE(showsClearButton(u"  "_s));
    EXPECT_FALSE(showsClearButton(QString()));
}

// Builds a capture that carries an app name and bundle identifier; withTree adds a single AXWindow
// node.
CaptureResult appCapture(bool withTree)
{
    CaptureResult capture;
    capture.appName = u"Mail"_s;
    capture.bundleIdentifier = u"mail"_s;
    if (withTree)
        capture.axTree.push_back(AXNode{.id = 1, .role = u"AXWindow"_s});
    return capture;
}

TEST(TreeTabTest, ChoosesContentByTreeAndSource)
{
    // Clearing the bundle identifier turns the capture into a drop, as the expected kinds below
    // show.
    CaptureResult drop = appCapture(false);
    drop.bundleIdentifier.clear();
    CaptureResult dropWithTree = appCapture(true);
    dropWithTree.bundleIdentifier.clear();
    // Whenever a tree is present the browser is chosen, whatever the source; without a tree, an
    // app capture gets the accessibility panel and a drop gets the placeholder.
    const std::vector<std::pair<CaptureResult, TreeTabKind>> cases = {
        {appCapture(true), TreeTabKind::browser},
        {appCapture(false), TreeTabKind::accessibilityPanel},
        {drop, TreeTabKind::dropPlaceholder},
        {dropWithTree, TreeTabKind::browser},
    };
    for (const auto& [capture, kind] : cases)
        EXPECT_EQ(treeTabKind(capture), kind);
}

TEST(TreeTabTest, PermissionPanelFollowsThePermissionNow)
{
    const CaptureResult capture = appCapture(false);
    // Without the permission, the panel offers to enable it and its explanation names the app from
    // capture.appName.
    const AccessibilityPanelContent missing = accessibilityPanel(capture, false, false);
    EXPECT_EQ(missing.title, u"Accessibility is not enabled"_s);
    EXPECT_EQ(missing.symbol, u"lock"_s);
    EXPECT_EQ(missing.explanation,
              u"Enable Corvalume in Settings, then return to Mail and capture again to include its text and controls."_s);
    EXPECT_EQ(missing.buttonTitle, u"Enable Accessibility"_s);
    EXPECT_EQ(missing.action, AccessibilityPanelContent::Action::enableAccessibility);
    EXPECT_TRUE(missing.note.isEmpty());
    EXPECT_TRUE(missing.buttonEnabled);

    // With the permission granted the panel switches to capture-again wording and adds a note;
    // here the button is expected disabled, per the message below.
    const AccessibilityPanelContent granted = accessibilityPanel(capture, true, true);
    EXPECT_EQ(granted.title, u"This capture has no accessibility tree"_s);
    EXPECT_EQ(granted.explanation, u"Accessibility is enabled now. Open Mail and capture again to read its tree. "
                                   u"Saved captures do not update when permission changes."_s);
    EXPECT_EQ(granted.buttonTitle, u"Capture again"_s);
    EXPECT_EQ(granted.action, AccessibilityPanelContent::Action::captureAgain);
    EXPECT_EQ(granted.note, u"Some apps may still limit the accessibility information they share."_s);
    EXPECT_FALSE(granted.buttonEnabled) << "disabled while a capture runs";
}

using TextSectionsTest = EnglishLocale;

TEST_F(TextSectionsTest, OneSectionPerTextInFixedOrder)
{
    CaptureResult capture;
    // An e and a combining acute form one character, so the OCR section's detail reads "1
    // characters".
    capture.ocrText = u"e\u0301"_s;
    std::vector<TextSectionContent> sections = textSections(capture);
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].title, u"RECOGNIZED FROM IMAGE \u00b7 OCR"_s);
    EXPECT_EQ(sections[0].detail, u"1 characters"_s) << "a letter and its combining mark are one character";

    // The texts are set in a different order from the sections they produce, showing that the
    // order is fixed by the section type: accessibility, then OCR, then imported.
    capture.importedText = QString(1234, u'x');
    capture.accessibilityText = u"Hello"_s;
    sections = textSections(capture);
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_EQ(sections[0].title, u"ACCESSIBILITY TEXT"_s);
    EXPECT_EQ(sections[1].title, u"RECOGNIZED FROM IMAGE \u00b7 OCR"_s);
    EXPECT_EQ(sections[2].title, u"IMPORTED TEXT"_s);
    EXPECT_EQ(sections[2].detail, u"1,234 characters"_s);
    // A capture with no text gives no sections at all, not empty ones.
    EXPECT_TRUE(textSections(CaptureResult{}).empty());
}

TEST(ScreenshotInfoTest, SizeInPlainPixelsAndFittedFrame)
{
    // Pixel sizes are printed without grouping separators (2880, not 2,880), joined by a
    // multiplication sign.
    EXPECT_EQ(screenshotSizeText(QSize(2880, 1800)), u"2880 \u00d7 1800"_s);
    EXPECT_EQ(screenshotSizeText(QSize(12000, 40)), u"12000 \u00d7 40"_s);
    // An invalid size gives an empty string.
    EXPECT_EQ(screenshotSizeText(QSize()), QString());

    // Fitted and centred 8 in from the edges.
    EXPECT_EQ(screenshotFrame(QSizeF(216, 116), QSizeF(400, 100)), QRectF(8, 33, 200, 50));
    // 17 or less in a direction leaves a frame of 1.
    const QRectF tiny = screenshotFrame(QSizeF(17, 300), QSizeF(100, 100));
    EXPECT_EQ(tiny.width(), 1);
    EXPECT_EQ(tiny.height(), 1);
}

TEST(PreviewPlaceholderTest, ShowsTheFixedTexts)
{
    // Each placeholder comes from a static factory holding fixed title, symbol and detail texts.
    EXPECT_EQ(PreviewPlaceholder::noScreenshot().title, u"No screenshot in this capture"_s);
    EXPECT_EQ(PreviewPlaceholder::noReadableText().symbol, u"text.viewfinder"_s);
    EXPECT_EQ(PreviewPlaceholder::noMatchingElements().detail, u"Try a role, title, value, or URL."_s);
    EXPECT_EQ(PreviewPlaceholder::dropWithoutTree().title, u"This drop did not include an accessibility tree"_s);
}

}  // namespace
