// Window text properties by their type; compound text is decoded in the desktop tests, where there is
// an X display for Xlib to convert with.
#include "Platform/Linux/XcbWindowProperties.h"

#include <gtest/gtest.h>

using namespace corvalume;
using namespace Qt::StringLiterals;

namespace {

TEST(XTextProperty, DecodesByType)
{
    struct Case {
        const char* name;
        XTextEncoding encoding;
        QByteArray bytes;
        std::optional<QString> text;
    };
    const Case cases[] = {
        {"Latin-1", XTextEncoding::latin1, "Gr\xfc\xdf" "e caf\xe9", u"Grüße café"_s},
        {"Latin-1 list", XTextEncoding::latin1, QByteArray("xterm\0XTerm", 11), u"xterm\0XTerm"_s},
        {"UTF-8", XTextEncoding::utf8, "\xd0\x9f\xd1\x80\xd0\xb8 \xf0\x9f\x8d\x8f", u"Пр\u0438 🍏"_s},
        {"invalid UTF-8", XTextEncoding::utf8, "caf\xe9", std::nullopt},
        {"cut UTF-8", XTextEncoding::utf8, "\xf0\x9f\x8d", std::nullopt},
        {"empty compound text", XTextEncoding::compoundText, "", QString()},
        {"other type", XTextEncoding::unknown, "title", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeTextProperty(c.encoding, c.bytes), c.text);
    }
}

}  // namespace
