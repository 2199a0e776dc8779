// Captures of real applications whose accessibility trees hold more than the window shows: Chromium,
// whose elements' texts repeat their children's and whose long pages have child lists too long to read
// in one request, and a GTK 4 editor, which keeps the pages of its hidden tabs in the tree. Each capture
// is taken as a user takes it (ShortcutCapture) and its text is checked line by line against the
// strings the window shows: each once, on a line of its own, in reading order, and nothing of a tab
// the window does not show.
#include "DesktopSupport.h"
#include "ShortcutCapture.h"

#include "Platform/AccessibilitySession.h"

#include <QDir>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <deque>

using namespace corvalume;
using namespace corvalume::desktop;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString childListsNote = u"Some accessibility child lists could not be read; the tree is partial."_s;

QByteArray page(const QString& title, const QString& body)
{
    return u"<!doctype html><html><head><meta charset=\"utf-8\"><title>%1</title></head><body>%2</body></html>"_s
        .arg(title, body)
        .toUtf8();
}

// Each of `shown` is one line of the text, once, in this order, with nothing glued to it; nothing of
// `absent` is anywhere in the text.
void expectLines(const CaptureResult& result, const QStringList& shown, const QStringList& absent)
{
    const std::string failure = describeCapture(result).toStdString();
    const QStringList lines = result.accessibilityText.split(u'\n');
    qsizetype previous = -1;
    for (const QString& string : shown) {
        qsizetype at = -1, count = 0;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (lines[i].trimmed() == string) {
                ++count;
                at = at < 0 ? i : at;
            } else {
                EXPECT_FALSE(lines[i].contains(string)) << "glued: \"" << lines[i].toStdString() << "\"\n" << failure;
            }
        }
        EXPECT_EQ(count, 1) << "\"" << string.toStdString() << "\" once\n" << failure;
        EXPECT_GT(at, previous) << "\"" << string.toStdString() << "\" in reading order\n" << failure;
        previous = std::max(previous, at);
    }
    for (const QString& string : absent)
        EXPECT_FALSE(result.accessibilityText.contains(string)) << string.toStdString() << "\n" << failure;
}

// The long page's paragraphs in the text: 1, 2, 3... each once, on lines of their own, in order, as
// many as the walk's budgets take (its elements, or on a slow machine its time), and at least
// `atLeast`: the page did not come back without its children.
void expectParagraphsInOrder(const CaptureResult& result, int atLeast)
{
    const std::string failure = describeCapture(result).toStdString();
    static const QRegularExpression paragraph(u"^Long page paragraph (\\d+)\\.$"_s);
    int next = 1;
    for (const QString& line : result.accessibilityText.split(u'\n')) {
        if (!line.contains(u"Long page paragraph"_s))
            continue;
        const QRegularExpressionMatch match = paragraph.match(line);
        ASSERT_TRUE(match.hasMatch()) << "glued: \"" << line.toStdString() << "\"\n" << failure;
        ASSERT_EQ(match.captured(1).toInt(), next) << failure;
        ++next;
    }
    EXPECT_GE(next - 1, atLeast) << failure;
    EXPECT_FALSE(result.warnings.contains(childListsNote)) << failure;
    EXPECT_TRUE(result.ocrText.isEmpty()) << "the walk read the page: no recognition\n" << failure;
}

// Whether the focused window of `pid` shows a document titled `title` whose last child reads `last` and
// lies in the window, as a user scrolled to the end of the page sees it. The document is looked for level
// by level among what the window shows.
bool showsLastChild(ShortcutCapture& capture, qint64 pid, const QString& title, const QString& last)
{
    const auto snapshot = capture.services().reader.snapshotFocusedWindow(static_cast<qint32>(pid));
    if (!snapshot)
        return false;
    const std::unique_ptr<AccessibilitySession> session = capture.services().accessibility.open(2s);
    const std::optional<QRectF> window = session->frame(snapshot->element);
    std::deque<AccessibleRef> level{snapshot->element};
    for (int looked = 0; !level.empty() && looked < 600; ++looked) {
        const AccessibleRef element = level.front();
        level.pop_front();
        const std::optional<AccessibleKind> kind = session->kind(element);
        if (!kind || kind->hidden)
            continue;
        const AccessibleAnswer<int> count = session->childCount(element);
        if (!count || *count <= 0)
            continue;
        const std::optional<AccessibleTexts> texts = session->texts(element, 100);
        if (kind->document && !kind->documentUnshown && texts && texts->title == title) {
            const auto children = session->children(element, *count);
            if (!children || children->empty())
                return false;
            const std::optional<AccessibleTexts> lastTexts = session->texts(children->back(), 100);
            const std::optional<QRectF> frame = session->frame(children->back());
            return lastTexts && lastTexts->value == last && window && frame && window->intersects(*frame);
        }
        if (const auto children = session->children(element, std::min(*count, 100)))
            level.insert(level.end(), children->begin(), children->end());
    }
    return false;
}

}  // namespace

TEST(ShownTextCapture, ChromiumWindowsGiveTheStringsTheirFrontTabsShowOnce)
{
    const QString chromium = u"/usr/bin/chromium"_s;
    ASSERT_TRUE(QFile::exists(chromium)) << "chromium is not installed";
    ShortcutCapture capture;
    ASSERT_TRUE(capture.isReady()) << "the capture shortcut is free on the test desktop";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    // What the content page shows, in reading order: headings, a list, a table, a form with a chosen
    // entry of a drop-down, a sentence with a link in it.
    const QStringList contentStrings{
        u"Alpha heading one"_s, u"Alpha paragraph about the orchard."_s, u"Bravo heading two"_s,
        u"• Bravo list item one"_s, u"• Bravo list item two"_s, u"Col A"_s, u"Col B"_s, u"charlie cell a1"_s,
        u"charlie cell b1"_s, u"charlie cell a2"_s, u"charlie cell b2"_s, u"Your name"_s, u"Delta Person"_s,
        u"Favourite colour"_s, u"Crimson"_s, u"Echo subscribe"_s, u"Foxtrot send"_s,
        u"Golf text with a hotel link inside it."_s};
    ASSERT_TRUE(writeFile(dir.filePath(u"content.html"_s), page(u"Orchard form"_s, uR"(
<h1>Alpha heading one</h1>
<p>Alpha paragraph about the orchard.</p>
<h2>Bravo heading two</h2>
<ul><li>Bravo list item one</li><li>Bravo list item two</li></ul>
<table><thead><tr><th>Col A</th><th>Col B</th></tr></thead>
<tbody><tr><td>charlie cell a1</td><td>charlie cell b1</td></tr>
<tr><td>charlie cell a2</td><td>charlie cell b2</td></tr></tbody></table>
<form><label for="name">Your name</label> <input id="name" value="Delta Person">
<label for="colour">Favourite colour</label>
<select id="colour"><option>Amber</option><option selected>Crimson</option><option>Teal</option></select>
<label><input type="checkbox" checked> Echo subscribe</label>
<button type="button">Foxtrot send</button></form>
<p>Golf text with a <a href="#x">hotel link</a> inside it.</p>)"_s)));
    const QString quietSentence = u"Words of the quiet tab."_s;
    ASSERT_TRUE(writeFile(dir.filePath(u"quiet.html"_s), page(u"Quiet tab"_s, u"<p>%1</p>"_s.arg(quietSentence))));
    const QString fourthSentence = u"Words of the fourth tab."_s;
    ASSERT_TRUE(writeFile(dir.filePath(u"fourth.html"_s), page(u"Fourth tab"_s, u"<p>%1</p>"_s.arg(fourthSentence))));
    QString paragraphs;
    for (int i = 1; i <= 2500; ++i)
        paragraphs += u"<p%1>Long page paragraph %2.</p>"_s.arg(i == 2500 ? u" id=\"end\""_s : QString()).arg(i);
    ASSERT_TRUE(writeFile(dir.filePath(u"long.html"_s), page(u"Long page"_s, paragraphs)));
    const auto url = [&](const QString& file) { return QUrl::fromLocalFile(dir.filePath(file)).toString(); };

    const QStringList options = chromiumOptions(dir.filePath(u"profile"_s));
    // The first window with two tabs; the second, scrolled to the end of the long page, opened by asking
    // the running browser.
    PeerProcess launcher(chromium, options + QStringList{url(u"content.html"_s), url(u"quiet.html"_s)});
    const std::optional<quint32> first = windowOfDescendant(launcher.pid());
    ASSERT_TRUE(first);
    const qint64 browserPid = windowPid(*first);
    const ProcessHandle browserProcess(browserPid);
    const auto stopBrowser = qScopeGuard([&browserProcess] { endProcess(browserProcess); });
    ASSERT_EQ(waitForWindows(browserPid, u"Orchard form"_s, 1, bound::windowShows).size(), 1u);
    {
        PeerProcess remote(chromium, options + QStringList{u"--new-window"_s, url(u"long.html"_s) + u"#end"_s,
                                                           url(u"fourth.html"_s)});
        ASSERT_TRUE(remote.process().waitForFinished(bound::ms(bound::processEnds)));
    }
    const std::vector<quint32> longWindows = waitForWindows(browserPid, u"Long page"_s, 1, bound::windowShows);
    ASSERT_EQ(longWindows.size(), 1u);
    const quint32 second = longWindows.front();

    const QStringList longPage{u"Long page paragraph 1."_s};
    // The content page, the front tab of the first window.
    ASSERT_TRUE(capture.activateShowing(*first, u"Crimson"_s, {quietSentence, fourthSentence, longPage.front()}));
    std::optional<CaptureResult> result = capture.press();
    ASSERT_TRUE(result) << "the capture failed";
    EXPECT_EQ(result->windowID, std::optional<quint32>(*first));
    expectLines(*result, contentStrings, {quietSentence, fourthSentence, longPage.front()});
    // The link's words are part of its sentence's line, not a line of their own again.
    EXPECT_FALSE(result->accessibilityText.split(u'\n').contains(u"hotel link"_s)) << describeCapture(*result).toStdString();

    // The long page, five times in a row: read whole as far as the element budget goes, every time.
    ASSERT_TRUE(capture.activateShowing(second, longPage.front(), {quietSentence, fourthSentence}));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return showsLastChild(capture, browserPid, u"Long page"_s, u"Long page paragraph 2500."_s); },
        bound::ms(bound::accessibleAnswers)))
        << "the long page is not shown scrolled to its end";
    for (int round = 1; round <= 5; ++round) {
        SCOPED_TRACE("long page capture " + std::to_string(round));
        ASSERT_TRUE(capture.activateShowing(second, longPage.front()));
        result = capture.press();
        ASSERT_TRUE(result) << "the capture failed";
        EXPECT_EQ(result->windowID, std::optional<quint32>(second));
        expectParagraphsInOrder(*result, 100);
        expectLines(*result, {}, {quietSentence, fourthSentence, contentStrings.front()});
    }

    // Each window's other tab: its own words, nothing of the tab just hidden.
    struct Switch {
        quint32 window;
        QString title, sentence;
        QStringList hidden;
    };
    for (const Switch& s : {Switch{*first, u"Quiet tab"_s, quietSentence, contentStrings},
                            Switch{second, u"Fourth tab"_s, fourthSentence, longPage}}) {
        SCOPED_TRACE(s.title.toStdString());
        ASSERT_TRUE(activateWindow(s.window));
        ASSERT_TRUE(xdotoolKey(u"ctrl+Page_Down"_s));
        ASSERT_TRUE(QTest::qWaitFor([&] { return windowName(s.window).startsWith(s.title); },
                                    bound::ms(bound::reaction)));
        ASSERT_TRUE(capture.activateShowing(s.window, s.sentence, {s.hidden.front()}));
        result = capture.press();
        ASSERT_TRUE(result) << "the capture failed";
        EXPECT_EQ(result->windowID, std::optional<quint32>(s.window));
        expectLines(*result, {s.sentence}, s.hidden);
    }
}

TEST(ShownTextCapture, Gtk4EditorGivesItsFrontDocumentOnly)
{
    const QString editor = u"/usr/bin/gnome-text-editor"_s;
    ASSERT_TRUE(QFile::exists(editor)) << "gnome-text-editor is not installed";
    ShortcutCapture capture;
    ASSERT_TRUE(capture.isReady()) << "the capture shortcut is free on the test desktop";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QStringList firstLines{u"First document line one."_s, u"First document line two."_s};
    const QStringList secondLines{u"Second document alpha."_s, u"Second document beta."_s};
    ASSERT_TRUE(writeFile(dir.filePath(u"first.txt"_s), (firstLines.join(u'\n') + u'\n').toUtf8()));
    ASSERT_TRUE(writeFile(dir.filePath(u"second.txt"_s), (secondLines.join(u'\n') + u'\n').toUtf8()));
    // What the editor keeps in its tree but shows only when asked to: its empty page and its bars.
    const QStringList neverShown{u"Start or Open a Document"_s, u"You do not have permission to open the file."_s,
                                 u"Unsaved document has been restored."_s};

    // Settings and state of its own, so that no earlier session comes back.
    const QStringList environment{u"XDG_CONFIG_HOME="_s + dir.filePath(u"config"_s),
                                  u"XDG_DATA_HOME="_s + dir.filePath(u"data"_s),
                                  u"XDG_STATE_HOME="_s + dir.filePath(u"state"_s),
                                  u"XDG_CACHE_HOME="_s + dir.filePath(u"cache"_s), u"GSETTINGS_BACKEND=memory"_s};
    PeerProcess editorProcess(
        editor, {u"--standalone"_s, dir.filePath(u"first.txt"_s), dir.filePath(u"second.txt"_s)}, environment);
    const std::vector<quint32> windows = waitForWindows(editorProcess.pid(), u"second.txt"_s, 1, bound::windowShows);
    ASSERT_EQ(windows.size(), 1u);
    const quint32 window = windows.front();

    // The second document is in front, then the first.
    struct Front {
        QString file;
        QStringList own, other;
    };
    for (const Front& front : {Front{u"second.txt"_s, secondLines, firstLines}, Front{u"first.txt"_s, firstLines, secondLines}}) {
        SCOPED_TRACE(front.file.toStdString());
        if (!windowName(window).startsWith(front.file)) {
            ASSERT_TRUE(activateWindow(window));
            ASSERT_TRUE(xdotoolKey(u"ctrl+Page_Up"_s));
            ASSERT_TRUE(QTest::qWaitFor([&] { return windowName(window).startsWith(front.file); },
                                        bound::ms(bound::reaction)));
        }
        ASSERT_TRUE(capture.activateShowing(window, front.own.back(), {front.other.front()}));
        const std::optional<CaptureResult> result = capture.press();
        ASSERT_TRUE(result) << "the capture failed";
        EXPECT_EQ(result->windowID, std::optional<quint32>(window));
        expectLines(*result, front.own, front.other + neverShown);
        // GTK 4 names an unnamed widget after its type (GTK's, libadwaita's or the editor's own): no
        // string the window shows, so no line of the text.
        static const QRegularExpression typeName(u"^(?:Gtk|Adw|Gsk|Gdk|Editor)[A-Z][A-Za-z0-9]*$"_s);
        for (const QString& line : result->accessibilityText.split(u'\n'))
            EXPECT_FALSE(typeName.match(line.trimmed()).hasMatch())
                << "a type name: \"" << line.toStdString() << "\"\n" << describeCapture(*result).toStdString();
    }
}
