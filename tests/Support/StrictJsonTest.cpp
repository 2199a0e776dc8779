/*
 * Checks hasOnlyJsonNumbers and parseStrictJson together. Numbers outside strings must follow
 * JSON's grammar: no trailing or leading dot, no leading zero, no plus sign, no empty exponent.
 * Text inside strings is never read as a number, and a refused document parses as null with an
 * error.
 */
#include "Support/StrictJson.h"

#include <QJsonObject>

#include <gtest/gtest.h>

using namespace corvalume;
using namespace Qt::StringLiterals;

namespace {

TEST(StrictJson, NumbersFollowJsonsGrammarOutsideStringsOnly)
{
    struct Case {
        const char* json;
        bool accepted;
    };
    // The last string case holds an escaped backslash, so the closing quote is real and 256. sits
    // outside the string.
    const Case cases[] = {
        {R"({"a": 0, "b": -0.5, "c": 1e3, "d": 2.5E-3, "e": -12})", true},
        {R"({"a": "0. .5 +1 01 1e", "b": "\" 0."})", true},  // number-like text inside strings
        {R"({"a": [1,2,3], "b": true, "e": false})", true},
        {R"({"a": 0.})", false},
        {R"({"a": .5})", false},
        {R"({"a": -.5})", false},
        {R"({"a": 01})", false},
        {R"({"a": +1})", false},
        {R"({"a": 1e})", false},
        {R"({"a": 1.5e+})", false},
        {R"({"a": "\\", "b": 256.})", false},  // an escaped backslash ends the string before the number
        {R"([1, 2.])", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(hasOnlyJsonNumbers(c.json), c.accepted);
        QJsonParseError error{};
        const QJsonDocument document = parseStrictJson(c.json, &error);
        EXPECT_EQ(error.error == QJsonParseError::NoError, c.accepted);
        EXPECT_EQ(document.isNull(), !c.accepted);
    }
}

}  // namespace
