// Object replacement characters in AT-SPI2 text: replaced by the embedded objects' texts or dropped, and
// texts made of nothing else.
#include "Platform/Linux/AtspiEmbeddedText.h"

#include <gtest/gtest.h>

using namespace corvalume::atspi;
using namespace Qt::StringLiterals;

namespace {

TEST(AtspiEmbeddedText, ReplacesOrDropsEachObject)
{
    // Each case pairs a text with the texts of its embedded objects, taken in the order of the
    // U+FFFC marks, and the text expected back.
    struct Case {
        const char* name;
        QString text;
        std::vector<QString> embedded;
        QString expected;
    };
    // An object with no text (missing or empty) leaves its two neighbouring spaces as one, and one
    // at either end of a line loses its space. A line holding only objects and spaces is removed
    // along with its newline. Lines without objects keep their spaces and blank lines. A mark
    // inside an object's own text is dropped, not filled in. Extra marks beyond the supplied texts
    // count as textless objects.
    const Case cases[] = {
        {"no object", u"Plain text\n\nwith a blank line"_s, {}, u"Plain text\n\nwith a blank line"_s},
        {"link text", u"Visit the \uFFFC for more."_s, {u"project page"_s}, u"Visit the project page for more."_s},
        {"no link text", u"Visit the \uFFFC for more."_s, {}, u"Visit the for more."_s},
        {"empty link text", u"Visit the \uFFFC for more."_s, {QString()}, u"Visit the for more."_s},
        {"a check box before its label", u"\uFFFC Echo subscribe"_s, {}, u"Echo subscribe"_s},
        {"a button after the text", u"Send it \uFFFC"_s, {}, u"Send it"_s},
        {"in order", u"\uFFFC and \uFFFC"_s, {u"one"_s, u"two"_s}, u"one and two"_s},
        {"fewer texts than objects", u"\uFFFC, \uFFFC, \uFFFC"_s, {u"one"_s}, u"one, ,"_s},
        {"only objects", u"\uFFFC\uFFFC"_s, {}, QString()},
        {"line of objects", u"Heading\n\uFFFC\nBody"_s, {}, u"Heading\nBody"_s},
        {"line left blank", u"Heading\n \uFFFC \nBody"_s, {}, u"Heading\nBody"_s},
        {"line with its text", u"Heading\n\uFFFC\nBody"_s, {u"Figure 1"_s}, u"Heading\nFigure 1\nBody"_s},
        {"last line", u"Heading\n\uFFFC"_s, {}, u"Heading"_s},
        {"blank lines of the text stay", u"A\n\n\uFFFC B"_s, {}, u"A\n\nB"_s},
        {"spaces of lines without objects stay", u" A \n\uFFFC B"_s, {}, u" A \nB"_s},
        {"object in the object's text", u"Go \uFFFC"_s, {u"x\uFFFCy"_s}, u"Go xy"_s},
        {"after a surrogate pair", u"😀\uFFFC!"_s, {u"link"_s}, u"😀link!"_s},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE labels any failure with the case name, so a failing row can be told apart.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(withEmbeddedTexts(c.text, c.embedded), c.expected);
    }
}

TEST(AtspiEmbeddedText, TellsATextOfObjectsAlone)
{
    // The result is true only for a text with at least one object and nothing else but whitespace.
    // Whitespace alone, or an empty text, gives false.
    EXPECT_TRUE(onlyEmbeddedObjects(u"\uFFFC"_s));
    EXPECT_TRUE(onlyEmbeddedObjects(u"\uFFFC \uFFFC\n\uFFFC"_s));
    EXPECT_FALSE(onlyEmbeddedObjects(u"\uFFFC Echo subscribe"_s));
    EXPECT_FALSE(onlyEmbeddedObjects(u"  "_s));
    EXPECT_FALSE(onlyEmbeddedObjects(QString()));
}

TEST(AtspiEmbeddedText, OffsetsCountCodePoints)
{
    // Offsets count code points, not UTF-16 units. "Visit the " is 10 code points, so the first
    // mark is at 10; ", then " adds 7 after it, giving 18. The emoji is two UTF-16 units but one
    // code point, so the mark after it is at 1.
    EXPECT_EQ(embeddedObjectOffsets(u"Visit the \uFFFC, then \uFFFC"_s), (std::vector<int>{10, 18}));
    EXPECT_EQ(embeddedObjectOffsets(u"😀\uFFFC"_s), (std::vector<int>{1}));
    EXPECT_TRUE(embeddedObjectOffsets(u"none"_s).empty());
}

}  // namespace
