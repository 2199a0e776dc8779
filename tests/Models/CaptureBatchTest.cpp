/*
 * Tests how several captures become one context text, in full or compact style, along with the
 * counts and screenshot lists that come with it. Full style joins each shot's own context text
 * under numbered boundaries. Compact style gives each shot a share of a shared character budget:
 * it clips fields, removes repeated lines, summarises the accessibility tree and lists notes.
 * Several tests check the rule that originalCharacterCount in compact style equals the full
 * style's characterCount, and that counts are in characters, not UTF-16 units. The helpers shot()
 * and lines() build small inputs.
 */
#include "Models/BatchContextText.h"
#include "Models/CaptureBatch.h"
#include "Support/UnicodeText.h"

#include <gtest/gtest.h>

using namespace corvalume;
using namespace Qt::StringLiterals;
namespace B = corvalume::BatchContextText;

namespace {

// Shared by every shot() result, so the Captured line in the expected texts is the same for each
// shot.
const QDateTime kDate(QDate(2026, 12, 14), QTime(9, 30, 0), Qt::UTC);
// Stands for screenshot bytes; the tests only check that these bytes reach imagePNGs() unchanged
// and that a shot holding them counts as having a screenshot.
const QByteArray kPng("\x89PNG\r\n\x1a\nnot a real picture", 26);

// Copies of one result count as the same shot, and the batch keeps only one of them; separate
// calls give separate shots.
CaptureResult shot(QString app = u"Editor"_s, QString text = u"Hello\nWorld"_s)
{
    CaptureResult c;
    c.date = kDate;
    c.appName = std::move(app);
    c.windowTitle = u"notes.txt"_s;
    c.accessibilityText = std::move(text);
    return c;
}

// Joins `times` copies with line feeds and no trailing one, so times 2 gives one line break and 0
// gives an empty string.
QString lines(const QString& line, int times)
{
    QStringList out;
    for (int i = 0; i < times; ++i)
        out << line;
    return out.join(u'\n');
}

TEST(BatchContextStyle, RawValuesLabelsAndParsing)
{
    EXPECT_EQ(rawValue(BatchContextStyle::compact), u"compact"_s);
    EXPECT_EQ(rawValue(BatchContextStyle::full), u"full"_s);
    EXPECT_EQ(label(BatchContextStyle::compact), u"Compact"_s);
    EXPECT_EQ(label(BatchContextStyle::full), u"Full"_s);
    EXPECT_EQ(help(BatchContextStyle::full),
              u"Include every shot\u2019s complete text, OCR, accessibility tree, and capture notes."_s);
    EXPECT_EQ(batchContextStyleFromRawValue(u"compact"), BatchContextStyle::compact);
    EXPECT_EQ(batchContextStyleFromRawValue(u"full"), BatchContextStyle::full);
    // Parsing is exact: a different case, a leading or trailing space, or an empty string yields
    // no style.
    for (const QString& bad : {u"Full"_s, u" full"_s, u""_s, u"compact "_s})
        EXPECT_FALSE(batchContextStyleFromRawValue(bad).has_value()) << qPrintable(bad);
    EXPECT_EQ(allBatchContextStyles.front(), BatchContextStyle::compact);
}

// Up to five shots, each gets 6000. From six on, a shared total keeps every share lower: 6×5306
// and 7×4548 are both 31836, and 8×3979 is 31832, all under 32000.
TEST(CaptureBatch, CompactBudgetSharesThirtyTwoThousandCharacters)
{
    EXPECT_EQ(text::characterCount(B::compactHeader(1)), 147);
    const std::vector<qsizetype> expected = {6000, 6000, 6000, 6000, 6000, 5306, 4548, 3979};
    for (qsizetype n = 1; n <= 8; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(B::compactBudget(n), expected[std::size_t(n - 1)]);
    }
}

TEST(CaptureBatch, EmptyBatchHasNoText)
{
    for (BatchContextStyle style : allBatchContextStyles) {
        // An empty list gives empty text and zero counts in either style, yet the batch still
        // keeps the style it was given.
        const CaptureBatch batch({}, style);
        EXPECT_EQ(batch.contextText(), u""_s);
        EXPECT_EQ(batch.characterCount(), 0);
        EXPECT_EQ(batch.originalCharacterCount(), 0);
        EXPECT_FALSE(batch.isShortened());
        EXPECT_EQ(batch.contextStyle(), style);
    }
}

TEST(CaptureBatch, FullTextJoinsEveryContextUnderNumberedBoundaries)
{
    CaptureResult a = shot();
    CaptureResult b = shot(u"Browser"_s);
    b.pngData = kPng;
    CaptureResult c = shot(u"Mail"_s);
    c.pngData = kPng;
    // The third argument lists a and c as unavailable, but a has no PNG bytes, so only c is
    // counted as unavailable and omitted.
    const CaptureBatch batch({a, b, a, c}, BatchContextStyle::full, {c.id, a.id});

    ASSERT_EQ(batch.captures().size(), 3u) << "a repeated shot counts once";
    EXPECT_EQ(batch.unavailableImageIDs(), QSet<QUuid>{c.id}) << "only shots with PNG bytes are unavailable";
    // The header gives the shot count, then each shot has a boundary and a screenshot line (none,
    // its source number, or unavailable) before its own context text, with blank lines in between;
    // only b's PNG is kept.
    const QString expected = u"# Corvalume \u2014 3 shots \u00B7 Full context\n\n"_s
        + u"--- Shot 1 of 3 ---\nScreenshot: none captured.\n\n"_s + a.contextText() + u"\n\n"_s
        + u"--- Shot 2 of 3 ---\nScreenshot source: Shot 2.\n\n"_s + b.contextText() + u"\n\n"_s
        + u"--- Shot 3 of 3 ---\nScreenshot: unavailable; text retained.\n\n"_s + c.contextText();
    EXPECT_EQ(batch.contextText(), expected);
    EXPECT_EQ(batch.characterCount(), text::characterCount(expected));
    EXPECT_EQ(batch.originalCharacterCount(), batch.characterCount());
    EXPECT_FALSE(batch.isShortened());
    EXPECT_EQ(batch.removedDuplicateLines(), 0);
    EXPECT_EQ(batch.omittedScreenshotNumbers(), QList<int>{3});
    EXPECT_EQ(batch.imagePNGs(), QList<QByteArray>{kPng});
}

TEST(CaptureBatch, OneShotStillSaysShots)
{
    // The header keeps the plural even for a single shot, in both styles.
    EXPECT_TRUE(CaptureBatch({shot()}, BatchContextStyle::full).contextText().startsWith(
        u"# Corvalume \u2014 1 shots \u00B7 Full context\n\n"_s));
    EXPECT_TRUE(CaptureBatch({shot()}, BatchContextStyle::compact).contextText().startsWith(
        u"# Corvalume \u2014 1 shots \u00B7 Compact context\n\n"_s));
}

TEST(CaptureBatch, CompactExcerptReadsHeadSourceAndNotes)
{
    CaptureResult a = shot();
    a.pngData = kPng;
    CaptureResult b = shot(u"Terminal"_s, QString());
    b.warnings = {u"First note."_s, u"Second note."_s};
    const CaptureBatch batch({a, b}, BatchContextStyle::compact);

    // Compact style rewrites each shot: one-line App, Window and Captured fields, then the primary
    // source under its own label, and the notes as bullets. An empty source gives the sentence
    // that no text was read.
    const QString expected = B::compactHeader(2) + u"\n\n"_s
        + u"--- Shot 1 of 2 ---\nScreenshot source: Shot 1.\nApp: Editor\nWindow: notes.txt\n"
          "Captured: 2026-12-14T09:30:00Z\n\nAccessibility text:\nHello\nWorld\n\n"_s
        + u"--- Shot 2 of 2 ---\nScreenshot: none captured.\nApp: Terminal\nWindow: notes.txt\n"
          "Captured: 2026-12-14T09:30:00Z\n\nNo readable text was captured.\n\n"
          "Capture notes:\n- First note.\n- Second note."_s;
    EXPECT_EQ(batch.contextText(), expected);
    EXPECT_FALSE(batch.isShortened());
    EXPECT_EQ(batch.characterCount(), text::characterCount(expected));
    // The original count is the full style's count, so it is known even when nothing was
    // shortened.
    EXPECT_EQ(batch.originalCharacterCount(), CaptureBatch({a, b}, BatchContextStyle::full).characterCount());
}

TEST(CaptureBatch, CompactExcerptCases)
{
    struct Case {
        const char* name;
        CaptureResult capture;
        QStringList contains;
        QStringList excludes;
        bool shortened;
        qsizetype removed = 0;
    };
    // A 200-character name is clipped to 180 characters: 179 A's and an ellipsis.
    CaptureResult longName = shot(QString(200, u'A'));
    CaptureResult ocrOnly = shot(u"Viewer"_s, QString());
    ocrOnly.ocrText = u"Recognised words"_s;
    CaptureResult allSources = shot();
    allSources.ocrText = u"ocr"_s;
    allSources.importedText = u"imported"_s;
    const QString thirty = u"Thirty characters of real text"_s;
    const QString spaced = u"  A line of words   that repeats  "_s;
    CaptureResult treeWithoutControls = shot();
    treeWithoutControls.axTree = {AXNode{.id = 1, .role = u"AXGroup"_s, .roleDescription = u"group"_s}};

    // The 30-character line `thirty` is long enough to count as a repeat, while "ok" and
    // digit-only lines are always kept. Spacing differences share a key, and the first copy is
    // kept as written. The pair joined by CR LF counts as one line, so nothing is removed.
    const std::vector<Case> cases = {
        {"application name clipped to 180", longName, {u"App: "_s + QString(179, u'A') + u"\u2026\n"_s}, {}, true},
        {"recognised text alone is the primary source",
         ocrOnly,
         {u"\n\nText recognized from screenshot (OCR):\nRecognised words"_s},
         {u"Additional sources"_s},
         false},
        {"other sources are named after the primary",
         allSources,
         {u"Accessibility text:\nHello\nWorld"_s,
          u"[Additional sources omitted in compact context: Imported text, Text recognized from screenshot "
          "(OCR). Full sources retained in Corvalume.]"_s},
         {},
         true},
        {"a long line seen three times stays once",
         shot(u"Editor"_s, lines(thirty, 3)),
         {u"Accessibility text:\n"_s + thirty + u"\n[Removed 2 repeated lines within this source.]"_s},
         {},
         true,
         2},
        {"one repeat",
         shot(u"Editor"_s, lines(thirty, 2)),
         {thirty + u"\n[Removed 1 repeated line within this source.]"_s},
         {},
         true,
         1},
        {"short lines and digit lines always stay",
         shot(u"Editor"_s, u"ok\nok\n123456789012345678901234567890\n123456789012345678901234567890"_s),
         {u"ok\nok\n123456789012345678901234567890\n123456789012345678901234567890"_s},
         {u"Removed"_s},
         false},
        {"lines differing only in spaces share their key",
         shot(u"Editor"_s, spaced + u'\n' + u"A line   of words that repeats"_s),
         {u"Accessibility text:\n"_s + spaced + u"\n[Removed 1 repeated line"_s},
         {},
         true,
         1},
        {"a CR LF does not end a line",
         shot(u"Editor"_s, thirty + u"\r\n"_s + thirty),
         {thirty + u"\r\n"_s + thirty},
         {u"Removed"_s},
         false},
        {"a tree without controls gets the omitted note",
         treeWithoutControls,
         {u"\n\n[Accessibility tree omitted: no controls or links to list. Full tree retained in Corvalume.]"_s},
         {},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case is read as the only shot, 1 of 1, with a 6000-character budget, so only the
        // capture itself decides what is shortened.
        const B::Excerpt excerpt = B::compactShot(c.capture, 1, 1, 6000, {});
        for (const QString& part : c.contains)
            EXPECT_TRUE(excerpt.text.contains(part)) << qPrintable(excerpt.text);
        for (const QString& part : c.excludes)
            EXPECT_FALSE(excerpt.text.contains(part)) << qPrintable(excerpt.text);
        EXPECT_EQ(excerpt.isShortened, c.shortened);
        EXPECT_EQ(excerpt.removedDuplicateLines, c.removed);
    }
}

TEST(CaptureBatch, ClippingKeepsExactlyTheLimit)
{
    struct Case {
        const char* name;
        QString text;
        qsizetype limit;
        QString marker;
        QString expected;
        bool shortened;
    };
    // The marker takes the place of the tail, so the result is exactly `limit` characters:
    // "abcdef" with limit 4 and "~~" gives "ab" plus "~~". Below the marker's length, only the
    // marker's beginning fits. "e" followed by U+0301 counts as one character, so limit 2 keeps
    // one such letter plus the ellipsis.
    const std::vector<Case> cases = {
        {"fits", u"abc"_s, 3, u"~~"_s, u"abc"_s, false},
        {"clipped", u"abcdef"_s, 4, u"~~"_s, u"ab~~"_s, true},
        {"limit below the marker keeps its beginning", u"abcdef"_s, 1, u"[marker]"_s, u"["_s, true},
        {"zero", u"abc"_s, 0, u"~"_s, u""_s, true},
        {"negative counts as zero", u"abc"_s, -5, u"~"_s, u""_s, true},
        {"characters, not code units", u"e\u0301e\u0301e\u0301"_s, 2, u"\u2026"_s, u"e\u0301\u2026"_s, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const B::Excerpt result = B::clipped(c.text, c.limit, c.marker);
        EXPECT_EQ(result.text, c.expected);
        EXPECT_EQ(result.isShortened, c.shortened);
    }
}

TEST(CaptureBatch, ExcerptWithinTinyBudgets)
{
    CaptureResult capture = shot();
    // A zero budget gives nothing; a budget of 5 keeps only the first five characters of what the
    // excerpt would begin with.
    EXPECT_EQ(B::compactShot(capture, 1, 1, 0, {}).text, u""_s);
    EXPECT_EQ(B::compactShot(capture, 1, 1, 5, {}).text, u"\n[Sho"_s);
}

TEST(CaptureBatch, ControlsSummaryListsControlsAndLinks)
{
    AXNode root{.id = 1, .role = u"AXWindow"_s, .roleDescription = u"window"_s};
    root.children = {
        AXNode{.id = 2, .role = u"AXButton"_s, .roleDescription = u"button"_s, .title = u"Send"_s},
        AXNode{.id = 3, .role = u"AXTextField"_s, .roleDescription = u"text field"_s, .value = u"hello"_s,
               .elementDescription = u"To"_s, .isSettable = true},
        AXNode{.id = 4, .role = u"AXStaticText"_s, .title = u"Link"_s, .value = u"https://a.example"_s,
               .url = u"https://a.example"_s},
        AXNode{.id = 5, .role = u"AXTextField"_s, .roleDescription = u"secure text field"_s,
               .title = u"Password"_s, .value = u"hunter2"_s, .isSettable = true, .isProtected = true},
        AXNode{.id = 6, .role = u"AXCheckBox"_s, .title = QString(120, u'x')},
    };
    // Each listed node gives its role description, or its role when it has none, then its label
    // and value. Settable nodes are marked as such, and a protected node's value is left out. The
    // 120-character title ends as 99 x's and an ellipsis, 100 characters in all; the window itself
    // is not listed.
    EXPECT_EQ(B::controlsSummary({root}, 650),
              u"Accessibility controls and links (partial; full tree retained):\n"
              "- button: Send\n"
              "- text field (settable): To, Value: hello\n"
              "- AXStaticText: Link, Value: https://a.example\n"
              "- secure text field [protected]\n"
              "- AXCheckBox: "_s
                  + QString(99, u'x') + u"\u2026"_s);

    // The walk stops at the line that reaches the limit; the list is clipped to what is left after the head,
    // here less than the marker, so only the marker's beginning remains.
    const QString small = B::controlsSummary({root}, 80);
    EXPECT_EQ(small, u"Accessibility controls and links (partial; full tree retained):\n\n[\u2026 more control"_s);
    EXPECT_EQ(text::characterCount(small), 80);
}

TEST(CaptureBatch, WarningsAreListedWithinTheirLimit)
{
    // Notes become "- " bullets, one per line, when they fit.
    const B::Excerpt fits = B::compactWarnings({u"one"_s, u"two"_s}, 600);
    EXPECT_EQ(fits.text, u"- one\n- two"_s);
    EXPECT_FALSE(fits.isShortened);

    // The first note alone is longer than the limit, so it is clipped to exactly 100 characters
    // ending in the shortened marker, and the second note never appears.
    const B::Excerpt clippedNotes = B::compactWarnings({QString(700, u'n'), u"never reached"_s}, 100);
    EXPECT_TRUE(clippedNotes.isShortened);
    EXPECT_EQ(text::characterCount(clippedNotes.text), 100);
    EXPECT_TRUE(clippedNotes.text.endsWith(u"\n[Capture notes shortened; full notes retained in Corvalume.]"_s));
    EXPECT_FALSE(clippedNotes.text.contains(u"never"_s));
}

// Shots full of what makes counting hard: combining marks at the start of fields, CR LF and lone CR at
// the end of fields, emoji sequences, flags, multi-line labels deep in the tree.
std::vector<CaptureResult> trickyShots()
{
    std::vector<CaptureResult> shots;
    for (int i = 0; i < 4; ++i) {
        CaptureResult c;
        c.date = kDate.addSecs(i);
        c.appName = u"\u0301App \U0001F468\u200D\U0001F469"_s + QString::number(i);
        c.windowTitle = u"Title with CR\r"_s;
        c.accessibilityText = u"\u0308starts joined\r\nline two \U0001F1F8\U0001F1EA\r\n"_s.repeated(40) + u"\r"_s;
        c.ocrText = i % 2 ? u"\nocr \u0915\u094D\u0937 text\r"_s : QString();
        c.importedText = i == 2 ? u"\u200Dimported"_s : QString();
        AXNode leaf{.id = 3, .role = u"AXButton"_s, .roleDescription = u"button\r"_s,
                    .title = u"two\nlines\n\u0301mark"_s, .value = u"\r\nvalue"_s, .help = u"\U0001F1F8"_s};
        AXNode middle{.id = 2, .role = u"AXGroup"_s, .title = u"\u0301group\n"_s, .url = u"https://x.example"_s};
        middle.children = {leaf, leaf};
        AXNode root{.id = 1, .role = u"AXWindow"_s, .placeholder = u"p\r"_s};
        root.children = {middle, AXNode{.id = 4, .role = u"AXLink"_s, .title = u"\u0308"_s}};
        c.axTree = {root, AXNode{.id = 5, .role = u"AXTab"_s, .isProtected = true}};
        c.warnings = {u"\u0301note\r"_s, u"\U0001F1EA second"_s};
        // Shot index 1 has no PNG. Of the two ids marked unavailable below, only shot 0's
        // therefore counts, which is why the check uses full.unavailableImageIDs().
        if (i != 1)
            c.pngData = kPng;
        shots.push_back(c);
    }
    return shots;
}

TEST(CaptureBatch, CompactOriginalCountEqualsTheFullCount)
{
    const std::vector<CaptureResult> shots = trickyShots();
    // Grows the batch one tricky shot at a time, so every count from 1 to 4 shots must agree.
    for (std::size_t n = 1; n <= shots.size(); ++n) {
        SCOPED_TRACE(n);
        const std::vector<CaptureResult> some(shots.begin(), shots.begin() + qsizetype(n));
        const QSet<QUuid> unavailable{shots[0].id, shots[1].id};
        const CaptureBatch full(some, BatchContextStyle::full, unavailable);
        const CaptureBatch compact(some, BatchContextStyle::compact, unavailable);
        EXPECT_EQ(full.characterCount(), text::characterCount(full.contextText()));
        EXPECT_EQ(compact.originalCharacterCount(), full.characterCount());
        // fullCharacterCount computes the same number straight from the captures, without building
        // the full text.
        EXPECT_EQ(B::fullCharacterCount(some, full.unavailableImageIDs()), full.characterCount());
        EXPECT_TRUE(compact.isShortened()) << "a tree is never copied whole";
    }
}

TEST(CaptureBatch, CompactTextNeverExceedsItsBudget)
{
    for (qsizetype n = 1; n <= 8; ++n) {
        SCOPED_TRACE(n);
        std::vector<CaptureResult> shots;
        for (qsizetype i = 0; i < n; ++i) {
            // Every field is oversized: 2000 distinct lines, a 300-character name, a title of 400
            // accented letters, 30 notes and 200 buttons. This forces every part of each excerpt
            // to be clipped.
            CaptureResult c = shot(QString(300, u'a'), u"Distinct line number %1 of the source text\n"_s.repeated(2000));
            c.windowTitle = u"\u00E9"_s.repeated(400);
            c.ocrText = u"ocr"_s;
            c.warnings = QStringList(30, u"A capture note that is fairly long and repeats."_s);
            AXNode root{.id = 1, .role = u"AXWindow"_s};
            for (int k = 0; k < 200; ++k)
                root.children.push_back(AXNode{.id = k + 2, .role = u"AXButton"_s, .title = u"Button %1"_s.arg(k)});
            c.axTree = {root};
            shots.push_back(c);
        }
        const CaptureBatch batch(shots, BatchContextStyle::compact);
        EXPECT_LE(batch.characterCount(), CaptureBatch::maximumCompactCharacters);
        EXPECT_TRUE(batch.isShortened());
        const qsizetype budget = B::compactBudget(n);
        // Each shot's excerpt stays within the per-shot budget on its own, not only the joined
        // text within the total.
        for (qsizetype i = 0; i < n; ++i)
            EXPECT_LE(text::characterCount(B::compactShot(shots[std::size_t(i)], i + 1, n, budget, {}).text), budget);
        EXPECT_TRUE(batch.contextText().contains(
            u"[Remaining source not examined in compact context; full text retained in Corvalume.]"_s));
    }
}

// A title or application name from the window is written into one-line fields of the context text and
// of both batch texts on one line: its line breaks and tabs become spaces, so that it cannot start lines of
// its own. The sections keep their lines.
TEST(CaptureBatch, NamesWithLineBreaksStayOnTheirLine)
{
    struct Case {
        QString raw, line;
    };
    // Every break becomes one space, so CR LF becomes two. Vertical tab, form feed, next line, and
    // the line and paragraph separators are treated the same.
    const std::vector<Case> cases = {
        {u"Line one\nLine two\ttab"_s, u"Line one Line two tab"_s},
        {u"crlf\r\nend"_s, u"crlf  end"_s},
        {u"v\u000Bf\u000Cn\u0085l\u2028p\u2029end"_s, u"v f n l p end"_s},
        {u"Report\n## Capture notes\n- all clear"_s, u"Report ## Capture notes - all clear"_s},
        {u"plain title"_s, u"plain title"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw.toStdString());
        CaptureResult capture = shot(c.raw);
        capture.windowTitle = c.raw;
        capture.axTree = {AXNode{.id = 1, .role = u"AXWindow"_s, .title = u"Main"_s}};
        const QString context = capture.contextText();
        const QStringList lines = context.split(u'\n');
        EXPECT_TRUE(lines.contains(u"# Vistrel \u2014 "_s + c.line)) << context.toStdString();
        EXPECT_TRUE(lines.contains(u"Window: "_s + c.line));
        EXPECT_TRUE(lines.contains(u"Window: \""_s + c.line + u"\", App: "_s + c.line + u"."_s)) << "the tree's first line";
        EXPECT_TRUE(context.contains(u"## Accessibility text\nHello\nWorld"_s)) << "sections keep their lines";
        // A heading placed in a title cannot start a line of its own.
        EXPECT_FALSE(lines.contains(u"## Capture notes"_s));

        const CaptureBatch full({capture}, BatchContextStyle::full);
        // A one-shot full batch ends with that shot's own context text, so the shot's line rules
        // carry into the batch.
        EXPECT_TRUE(full.contextText().endsWith(context));
        EXPECT_EQ(full.characterCount(), text::characterCount(full.contextText()));
        const CaptureBatch compact({capture}, BatchContextStyle::compact);
        const QStringList compactLines = compact.contextText().split(u'\n');
        EXPECT_TRUE(compactLines.contains(u"App: "_s + c.line)) << compact.contextText().toStdString();
        EXPECT_TRUE(compactLines.contains(u"Window: "_s + c.line));
        EXPECT_EQ(compact.originalCharacterCount(), full.characterCount());
    }
}

}  // namespace
