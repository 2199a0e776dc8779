/*
 * Checks how RtfDocument escapes text, and the whole RTF string it builds from one PNG picture and
 * two text runs.
 */
#include "Support/RtfDocument.h"

#include <gtest/gtest.h>

using namespace corvalume;
using namespace Qt::StringLiterals;

namespace {

TEST(RtfDocument, EscapesEveryCharacterOfText)
{
    struct Case {
        const char* name;
        QString text;
        QByteArray rtf;
    };
    // Non-ASCII units are written as their signed 16-bit value followed by ?. U+00E9 gives 233,
    // and U+FFFF gives 65535 - 65536 = -1. An unpaired surrogate becomes U+FFFD, which gives 65533
    // - 65536 = -3.
    const std::vector<Case> cases = {
        {"plain ASCII", u"Hello, world!"_s, "Hello, world!"},
        {"backslash and braces", u"\\par {x}"_s, "\\\\par \\{x\\}"},
        {"line breaks of every kind", u"a\nb\r\nc\rd"_s, "a\\par\nb\\par\nc\\par\nd"},
        {"tab", u"a\tb"_s, "a\\tab b"},
        {"other control characters dropped", QString(u"a\u0000b\u0007c\u001bd\u007fe"_s), "abcde"},
        {"non-ASCII as signed 16-bit units", u"\u00e9\u2014\uffff"_s, "\\u233?\\u8212?\\u-1?"},
        {"pairs stay pairs", u"\U0001F600"_s, "\\u-10179?\\u-8704?"},
        {"a lone half becomes the replacement character", u"x\xDC00y\xD800"_s, "x\\u-3?y\\u-3?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RtfDocument::escaped(c.text), c.rtf);
    }
}

TEST(RtfDocument, PicturesAndTextInOneDocument)
{
    RtfDocument document;
    document.addPngPicture(QByteArray("\x01\xab", 2), QSize(2880, 1800), QSize(640, 400));
    document.addText(u"\n\n"_s);
    document.addText(u"Body"_s, 13);
    // The goal size is in twips, twenty per point, so 640 x 400 becomes 12800 x 8000. The picture
    // bytes appear as lowercase hex. The 13 given to the second run appears as \fs26, twice the
    // value.
    EXPECT_EQ(document.toRtf(),
              "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl{\\f0\\fswiss\\fcharset0 Sans;}}\\f0\n"
              "{\\pict\\pngblip\\picw2880\\pich1800\\picwgoal12800\\pichgoal8000\n01ab\n}"
              "{\\par\n\\par\n}{\\fs26 Body}}");
}

}  // namespace
