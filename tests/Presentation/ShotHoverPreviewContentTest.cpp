/*
 * Tests the hover card text built from a CaptureResult: the short summary, the plain-text excerpt
 * used when there is no screenshot, and the title, subtitle and key-hint lines.
 * ShotHoverPreviewContent::make takes the capture, whether a screenshot exists, whether Ctrl+C is
 * claimed, and the copy and click labels. excerptFor is checked on its own for its length limit.
 */
#include "Presentation/ShotHoverPreviewContent.h"

#include <gtest/gtest.h>

using namespace corvalume;
using namespace Qt::StringLiterals;

namespace {

// Builds an AXWindow root with the given number of AXButton children. The summary therefore counts
// n + 1 elements: 2 children give "3 AX elements" and 0 give "1".
AXNode tree(int children)
{
    AXNode root;
    root.role = u"AXWindow"_s;
    for (int i = 0; i < children; ++i) {
        AXNode child;
        child.role = u"AXButton"_s;
        root.children.push_back(child);
    }
    return root;
}

TEST(ShotHoverPreviewContentTest, ExcerptAndSummaryPerShot)
{
    struct Case {
        const char* name;
        bool screenshot;
        QString text;
        int treeChildren;  // -1: no tree
        QStringList warnings;
        QString excerptStart;
        QString summary;
    };
    const Case cases[] = {
        {"screenshot, text and tree", true, u"Hello"_s, 2, {}, {}, u"Text \u00b7 3 AX elements"_s},
        {"screenshot only", true, {}, -1, {}, {}, u"Screenshot"_s},
        {"blank text and a tree", false, u"  \n \n"_s, 0, {}, u"AXWindow"_s, u"1 AX elements"_s},
        {"leading blank lines are trimmed", false, u"\n\n  First line"_s, -1, {}, u"First line"_s, u"Text"_s},
        {"warnings only", false, {}, -1, {u"The window was gone."_s, u"Second"_s}, u"The window was gone."_s,
         u"Context unavailable"_s},
        {"nothing at all", false, {}, -1, {},
         u"This shot has no screenshot or readable context. Click the shot to view its capture details."_s,
         u"Context unavailable"_s},
    };
    for (const Case& c : cases) {
        CaptureResult capture;
        capture.accessibilityText = c.text;
        if (c.treeChildren >= 0)
            capture.axTree.push_back(tree(c.treeChildren));
        capture.warnings = c.warnings;
        const auto content = ShotHoverPreviewContent::make(capture, c.screenshot, false, u"Copy shot"_s, u"Click"_s);
        EXPECT_EQ(content.summary, c.summary) << c.name;
        // With a screenshot the excerpt stays empty whatever the text. Otherwise it must contain
        // the expected start, which for blank text with a tree is the role name AXWindow.
        if (c.screenshot)
            EXPECT_TRUE(content.excerpt.isEmpty()) << c.name;
        else
            EXPECT_TRUE(content.excerpt.contains(c.excerptStart)) << c.name << ": " << content.excerpt.toStdString();
        // Compares the row by its name so the exact start is checked only where leading blank
        // lines must be gone.
        if (c.name == std::string_view("leading blank lines are trimmed")) {
            EXPECT_TRUE(content.excerpt.startsWith(u"First line"_s));
        }
    }
}

TEST(ShotHoverPreviewContentTest, ExcerptKeepsExactly1200CharactersWithoutEllipsis)
{
    CaptureResult capture;
    // An emoji (two code units) and a combined accent each count as one character.
    QString text;
    // Each repetition adds four UTF-16 code units but two characters, so 700 repetitions give 1400
    // characters. Cutting at 1200 characters keeps 600 repetitions, which is 2400 code units, with
    // no ellipsis added.
    for (int i = 0; i < 700; ++i)
        text += u"\U0001F600e\u0301"_s;
    capture.accessibilityText = text;
    const QString excerpt = ShotHoverPreviewContent::excerptFor(capture);
    EXPECT_TRUE(excerpt == text.left(600 * 4)) << "600 emoji and 600 accented letters";
    EXPECT_FALSE(excerpt.endsWith(u"\u2026"_s));
}

TEST(ShotHoverPreviewContentTest, TitleHintsAndLinuxKeyWords)
{
    CaptureResult capture;
    capture.appName = u"Editor"_s;
    // The third argument claims Ctrl+C, which adds the copy line; the second call turns it off and
    // the line disappears.
    auto content = ShotHoverPreviewContent::make(capture, true, true, u"Copy 3 shots"_s, u"Click to select"_s);
    EXPECT_EQ(content.title, u"Editor"_s);
    EXPECT_EQ(content.subtitle, u"Captured window"_s);
    EXPECT_EQ(content.copyLine, u"Ctrl+C  Copy 3 shots"_s);
    EXPECT_EQ(content.clickLine, u"Click to select"_s);
    content = ShotHoverPreviewContent::make(capture, true, false, u"Copy shot"_s, u"Click shot to open"_s);
    EXPECT_FALSE(content.copyLine) << "no Ctrl+C line while the key is not claimed";
}

}  // namespace
