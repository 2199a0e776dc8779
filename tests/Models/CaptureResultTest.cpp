/*
 * Exercises the capture model through its text outputs and its JSON form. AXNode::label builds one
 * line per element, while formatted and descendantCount walk the children. CaptureResult combines
 * its tree, text fields, warnings and date into treeText, contextText and readableText. Two
 * helpers supply fixtures: node makes a minimal element, and capture makes a record with a fixed
 * date, app and window, which each test edits before comparing exact strings. The JSON tests pin a
 * twelve-key object per node that round-trips, and they check that fromJson refuses anything
 * incomplete or mistyped.
 */
#include "Models/CaptureResult.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace corvalume;
using namespace Qt::StringLiterals;

namespace {

// Fixes id to 1 and role to AXRole, so tests vary only what label prints: the role description
// first, then title and value.
AXNode node(QString roleDescription, QString title = {}, QString value = {})
{
    return AXNode{.id = 1, .role = u"AXRole"_s, .roleDescription = std::move(roleDescription),
                  .title = std::move(title), .value = std::move(value)};
}

TEST(AXNodeLabel, FollowsTheOrderAndOmissionRules)
{
    struct Case {
        const char* name;
        AXNode node;
        QString expected;
    };
    // A label starts with the role description, or the role when that is empty, and then a space
    // and the name. The space stays even with no role at all, giving " OK". When the title is
    // empty, the element description serves as the name. The value, URL and help are appended only
    // when they differ from text already shown. Strings are compared after Unicode normalisation,
    // so precomposed and decomposed "café" count as equal. For example, image with description
    // Logo and value v gives "image Logo, Value: v". A protected node keeps only its role text and
    // flags.
    const std::vector<Case> cases = {
        {"role when no role description", AXNode{.role = u"AXButton"_s, .title = u"OK"_s}, u"AXButton OK"_s},
        {"neither role nor description", AXNode{.title = u"OK"_s}, u" OK"_s},
        {"settable", AXNode{.roleDescription = u"text field"_s, .isSettable = true}, u"text field (settable)"_s},
        {"protected hides everything",
         AXNode{.roleDescription = u"secure text field"_s, .title = u"Password"_s, .value = u"hunter2"_s,
                .elementDescription = u"d"_s, .help = u"h"_s, .url = u"u"_s, .placeholder = u"p"_s,
                .isSettable = true, .isProtected = true},
         u"secure text field (settable) [protected]"_s},
        {"description is the name when the title is empty",
         AXNode{.roleDescription = u"image"_s, .value = u"Logo"_s, .elementDescription = u"Logo"_s,
                .help = u"Logo"_s},
         u"image Logo"_s},
        {"value differing from the description",
         AXNode{.roleDescription = u"image"_s, .value = u"v"_s, .elementDescription = u"Logo"_s},
         u"image Logo, Value: v"_s},
        {"title, value and URL all equal",
         AXNode{.roleDescription = u"link"_s, .title = u"x"_s, .value = u"x"_s, .url = u"x"_s}, u"link x"_s},
        {"URL compared with the left-out value",
         AXNode{.roleDescription = u"link"_s, .title = u"x"_s, .value = u"x"_s, .url = u"y"_s},
         u"link x, URL: y"_s},
        {"URL shown when the value is empty",
         AXNode{.roleDescription = u"link"_s, .url = u"https://example.org/"_s},
         u"link, URL: https://example.org/"_s},
        {"placeholder and help",
         AXNode{.roleDescription = u"text field"_s, .title = u"Name"_s, .help = u"Your name"_s,
                .placeholder = u"Jane"_s},
         u"text field Name, Placeholder: Jane, Help: Your name"_s},
        {"help equal to the value but not the name is shown",
         AXNode{.roleDescription = u"r"_s, .title = u"n"_s, .value = u"v"_s, .help = u"v"_s},
         u"r n, Value: v, Help: v"_s},
        {"canonically equal value is not repeated",
         AXNode{.roleDescription = u"r"_s, .title = u"caf\u00e9"_s, .value = u"cafe\u0301"_s}, u"r caf\u00e9"_s},
        {"no trimming", AXNode{.roleDescription = u" r "_s, .title = u" t "_s}, u" r   t "_s},
    };
    for (const Case& c : cases) {
        // The case name tags any failure, and EXPECT_EQ lets the loop go on, so one run reports
        // every broken row.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.node.label(), c.expected);
    }
}

TEST(AXNodeFormatted, IndentsChildrenAndContinuationLines)
{
    AXNode root = node(u"window"_s, u"Main"_s);
    AXNode group = node(u"group"_s);
    group.children.push_back(node(u"text"_s, u"T"_s, u"one\ntwo\nthree"_s));
    root.children.push_back(group);
    root.children.push_back(node(u"button"_s, u"OK"_s));

    // Each depth adds one tab. Continuation lines of a multi-line value get the same tabs plus two
    // spaces, so "one\ntwo\nthree" at depth 2 prints under "\t\ttext T, Value: one" as "\t\t  two"
    // and "\t\t  three". The lines are joined without a trailing newline.
    EXPECT_EQ(root.formatted(), u"window Main\n\tgroup\n\t\ttext T, Value: one\n\t\t  two\n\t\t  three\n\tbutton OK"_s);
    // The count includes the node itself: root, group, text and button give 4.
    EXPECT_EQ(root.descendantCount(), 4);
    // The argument is the starting depth, so a subtree formatted at depth 2 matches the lines it
    // produced inside the whole tree.
    EXPECT_EQ(group.children[0].formatted(2), u"\t\ttext T, Value: one\n\t\t  two\n\t\t  three"_s);
}

CaptureResult capture()
{
    // The date carries 890 ms, but the tests expect "05:06:07Z", so the milliseconds are dropped
    // from the Captured line.
    CaptureResult c{.date = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 890), Qt::UTC),
                    .appName = u"Editor"_s,
                    .bundleIdentifier = u"org.example.editor"_s,
                    .windowTitle = u"Notes.txt"_s};
    return c;
}

TEST(CaptureResultTexts, EmptyTree)
{
    CaptureResult c = capture();
    EXPECT_EQ(c.elementCount(), 0);
    // With no elements, treeText is only the header line, and it still ends in a newline.
    // contextText then has just the title, Window and Captured blocks.
    EXPECT_EQ(c.treeText(), u"Window: \"Notes.txt\", App: Editor.\n"_s);
    EXPECT_EQ(c.contextText(), u"# Vistrel \u2014 Editor\n\nWindow: Notes.txt\n\nCaptured: 2026-03-04T05:06:07Z"_s);
}

TEST(CaptureResultTexts, TreeTextJoinsRoots)
{
    CaptureResult c = capture();
    c.windowTitle.clear();
    AXNode a = node(u"a"_s);
    a.children.push_back(node(u"b"_s));
    c.axTree = {a, node(u"c"_s)};
    // elementCount adds each root's count including the root itself, so a(b) plus c gives 3.
    EXPECT_EQ(c.elementCount(), 3);
    // The header quotes the window title even when it is empty. The root trees follow, each on its
    // own line.
    EXPECT_EQ(c.treeText(), u"Window: \"\", App: Editor.\na\n\tb\nc"_s);
}

TEST(CaptureResultTexts, ContextTextSectionsInOrder)
{
    CaptureResult c = capture();
    c.windowTitle.clear();
    c.accessibilityText = u"ax\n"_s;
    c.ocrText = u"ocr"_s;
    c.importedText = u"imported"_s;
    c.axTree = {node(u"button"_s, u"OK"_s)};
    c.warnings = {u"First."_s, u"Second."_s, u"Third."_s};
    // A date in another zone is still written in UTC.
    c.date = QDateTime(QDate(2026, 3, 4), QTime(7, 6, 7), QTimeZone(2 * 3600));

    // The sections always come in this order: accessibility text, OCR, imported text, tree, and
    // notes as "- " bullets. Blank lines separate the sections. Section text is not trimmed, so
    // the "\n" ending the accessibility text yields three newlines before the next heading.
    EXPECT_EQ(c.contextText(), u"# Vistrel \u2014 Editor\n\n"
                               "Window: \n\n"
                               "Captured: 2026-03-04T05:06:07Z\n\n"
                               "## Accessibility text\nax\n\n\n"
                               "## Text recognized from screenshot (OCR)\nocr\n\n"
                               "## Imported text\nimported\n\n"
                               "## Accessibility tree\nWindow: \"\", App: Editor.\nbutton OK\n\n"
                               "## Capture notes\n- First.\n- Second.\n- Third."_s);
    // Accessibility text wins over OCR and imported text.
    EXPECT_EQ(c.readableText(), u"ax\n"_s);
}

TEST(CaptureResultTexts, ReadableTextPreference)
{
    CaptureResult c = capture();
    // With no text at all, readableText is empty. Imported text outranks OCR, and accessibility
    // text outranks both.
    EXPECT_EQ(c.readableText(), QString());
    c.ocrText = u"ocr"_s;
    EXPECT_EQ(c.readableText(), u"ocr"_s);
    c.importedText = u"imported"_s;
    EXPECT_EQ(c.readableText(), u"imported"_s);
    // Empty sections are left out entirely. Here that means the accessibility text, the empty tree
    // and the absent notes.
    EXPECT_EQ(c.contextText(), u"# Vistrel \u2014 Editor\n\nWindow: Notes.txt\n\nCaptured: 2026-03-04T05:06:07Z\n\n"
                               "## Text recognized from screenshot (OCR)\nocr\n\n## Imported text\nimported"_s);
    c.accessibilityText = u"ax"_s;
    EXPECT_EQ(c.readableText(), u"ax"_s);
}

TEST(CaptureResultIdentity, EachRecordGetsAFreshIdThatCopiesKeep)
{
    CaptureResult a = capture();
    CaptureResult b = capture();
    // The id is assigned when a record is built, so two captures with equal fields still differ.
    // Copying keeps the id.
    EXPECT_NE(a.id, b.id);
    CaptureResult copy = a;
    EXPECT_EQ(copy.id, a.id);
}

TEST(AXNodeJson, RoundTripsWithExactlyTwelveKeys)
{
    AXNode root{.id = 1, .role = u"AXWindow"_s, .roleDescription = u"window"_s, .title = u"T/\"x\""_s,
                .isSettable = true};
    root.children.push_back(AXNode{.id = 2, .role = u"AXButton"_s, .roleDescription = u"button"_s,
                                   .url = u"https://a/b"_s, .isProtected = true});
    const QJsonObject json = root.toJson();
    // The root has twelve keys, and children is among them.
    EXPECT_EQ(json.keys().size(), 12);
    // A leaf still writes children as an empty array rather than omitting the key.
    EXPECT_EQ(json.value(u"children").toArray().at(0).toObject().value(u"children").toArray().size(), 0);

    // The object goes through serialized bytes, so decoding sees what a file would hold, and
    // encoding the result must give back the same object.
    const auto decoded = AXNode::fromJson(QJsonDocument::fromJson(QJsonDocument(json).toJson()).object());
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->toJson(), json);
    EXPECT_EQ(decoded->children.at(0).url, u"https://a/b"_s);
    EXPECT_TRUE(decoded->children.at(0).isProtected);
}

TEST(AXNodeJson, DecodingIsStrict)
{
    const QJsonObject valid = node(u"r"_s).toJson();
    ASSERT_TRUE(AXNode::fromJson(valid).has_value());

    // Dropping any single key makes decoding fail, so every one of the twelve keys is required.
    for (const QString& key : valid.keys()) {
        SCOPED_TRACE(key.toStdString());
        QJsonObject missing = valid;
        missing.remove(key);
        EXPECT_FALSE(AXNode::fromJson(missing).has_value());
    }

    struct Case {
        const char* name;
        const char* key;
        QJsonValue value;
        bool decodes;
    };
    // Types are checked exactly. The id must be a whole number, so 2.0 passes and 1.5 does not.
    // Flags must be JSON booleans, and text must not be null. Children must be an array of
    // complete node objects, checked recursively. Keys beyond the twelve are ignored.
    const std::vector<Case> cases = {
        {"id as text", "id", u"1"_s, false},
        {"fractional id", "id", 1.5, false},
        {"whole id written as a double", "id", 2.0, true},
        {"flag as number", "isSettable", 1, false},
        {"text as null", "title", QJsonValue::Null, false},
        {"children as object", "children", QJsonObject{}, false},
        {"child of the wrong type", "children", QJsonArray{1}, false},
        {"child missing a key", "children", QJsonArray{QJsonObject{{u"id"_s, 2}}}, false},
        {"unknown extra key is ignored", "extra", 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject o = valid;
        o.insert(QLatin1StringView(c.key), c.value);
        EXPECT_EQ(AXNode::fromJson(o).has_value(), c.decodes);
    }
    // A JSON array where an object is expected is refused.
    EXPECT_FALSE(AXNode::fromJson(QJsonArray{}).has_value());
}

}  // namespace
