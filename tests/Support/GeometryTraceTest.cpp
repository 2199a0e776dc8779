/*
 * Pins down traceNumber's text for doubles and the two GeometryTrace helpers. cardLine joins a
 * time, a name, four geometry values and a last value with spaces and a final newline, each number
 * in traceNumber's form. append creates the file on its first line, adds to it after that, and
 * returns quietly for a path it cannot write.
 */
#include "Support/GeometryTrace.h"
#include "Support/TraceNumber.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace corvalume;
using namespace Qt::StringLiterals;

namespace {

TEST(TraceNumber, ShortestRoundTripWithAFractionOrAnExponent)
{
    // 2^53 = 9007199254740992 is the last value shown in fixed form; the next double, 2^53 + 2,
    // switches to exponent form. Whole numbers in fixed form carry .0, and 0.1 + 0.2 needs all 17
    // digits to read back as the same double.
    const std::vector<std::pair<double, QString>> cases = {
        {268, u"268.0"_s},
        {440, u"440.0"_s},
        {0.25, u"0.25"_s},
        {-0.5, u"-0.5"_s},
        {-0.0, u"-0.0"_s},
        {0, u"0.0"_s},
        {328.5, u"328.5"_s},
        {0.1 + 0.2, u"0.30000000000000004"_s},
        {12345.678, u"12345.678"_s},
        {123456789012, u"123456789012.0"_s},
        // Fixed from 1e-4 up to 2^53, exponent form beyond, with at least two exponent digits.
        {1e-4, u"0.0001"_s},
        {1e-5, u"1e-05"_s},
        {-1.5e-7, u"-1.5e-07"_s},
        {1e15, u"1000000000000000.0"_s},
        {9007199254740992.0, u"9007199254740992.0"_s},
        {-9007199254740992.0, u"-9007199254740992.0"_s},
        {9007199254740994.0, u"9.007199254740994e+15"_s},
        {1e16, u"1e+16"_s},
        {2.5e123, u"2.5e+123"_s},
        {std::numeric_limits<double>::infinity(), u"inf"_s},
        {-std::numeric_limits<double>::infinity(), u"-inf"_s},
        {std::nan(""), u"nan"_s},
    };
    for (const auto& [value, text] : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(traceNumber(value), text);
    }
}

TEST(GeometryTrace, CardLine)
{
    EXPECT_EQ(GeometryTrace::cardLine(12.5, u"preview", {586, 328.5, 268, 218}, 1),
              "12.5 preview 586.0 328.5 268.0 218.0 1.0\n");
}

TEST(GeometryTrace, FirstLineCreatesTheFileLaterLinesAppend)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"card.log"_s);
    GeometryTrace::append(path, "one\n");
    GeometryTrace::append(path, "two\n");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "one\ntwo\n");

    // A path that cannot be written is ignored: a missing folder, a folder itself, none at all.
    GeometryTrace::append(dir.filePath(u"missing/card.log"_s), "three\n");
    // No expectation follows these calls: the test passes as long as each one returns.
    GeometryTrace::append(dir.path(), "four\n");
    GeometryTrace::append(QString(), "five\n");
}

}  // namespace
