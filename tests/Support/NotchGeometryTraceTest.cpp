/*
 * Checks the text form of geometry trace records: how traceNumber renders doubles, the single line
 * NotchGeometryTrace::line builds from a NotchGeometryTraceFrame, and how
 * NotchGeometryTrace::append writes lines to a file. The frame helper gives one fully populated
 * record. The line test matches that record exactly, then changes a few fields to check their
 * other spellings.
 */
#include "Support/NotchGeometryTrace.h"
#include "Support/TraceNumber.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

using namespace corvalume;
using namespace Qt::StringLiterals;

namespace {

TEST(TraceNumberTest, ShortestRoundTripWithAFractionOrExponent)
{
    struct Case {
        double value;
        const char* text;
    };
    // The cases pin the format. A whole number keeps a trailing .0, so 440 gives 440.0. 1e-05
    // switches to an exponent while 0.0001 stays plain, and 1e15 stays plain while 1e16 becomes
    // 1e+16. Exponents carry a sign and at least two digits. 0.1 + 0.2 shows all seventeen digits
    // needed to read back the same double.
    for (const Case c : {Case{1, "1.0"}, Case{0.25, "0.25"}, Case{1e-05, "1e-05"}, Case{0.0001, "0.0001"},
                         Case{1.5e-7, "1.5e-07"}, Case{1e16, "1e+16"}, Case{1e15, "1000000000000000.0"},
                         Case{-0.5, "-0.5"}, Case{0.1 + 0.2, "0.30000000000000004"}, Case{123.456, "123.456"},
                         Case{440, "440.0"}, Case{0, "0.0"}, Case{-0.0, "-0.0"}, Case{2.5e123, "2.5e+123"},
                         Case{std::numeric_limits<double>::quiet_NaN(), "nan"},
                         Case{-std::numeric_limits<double>::infinity(), "-inf"}})
        EXPECT_EQ(traceNumber(c.value).toStdString(), c.text);
}

NotchGeometryTraceFrame frame()
{
    NotchGeometryTraceFrame f;
    f.time = 12.5;
    f.reason = u"tick"_s;
    f.expanded = true;
    f.page = NotchPage::settings;
    // These three members appear in the line as progress, velocity and settled. Of size, only the
    // point shows, as sizeVelocity; the QSizeF and the flag do not appear in the expected text.
    f.progress = {0.25, 3.5, false};
    f.size = {QSizeF(300, 100), QPointF(12, -0.5), true};
    f.screen = QRectF(0, 0, 1920, 1080);
    f.panel = QRectF(810, 980, 300, 100);
    f.host = QRectF(0, 0, 300, 100);
    f.presentation = QSizeF(300, 100);
    return f;
}

TEST(NotchGeometryTraceTest, LineFormat)
{
    EXPECT_EQ(NotchGeometryTrace::line(frame()),
              "time=12.5 reason=tick expanded=true page=settings progress=0.25 velocity=3.5 "
              "sizeVelocity=(12.0, -0.5) settled=false screen=(0.0, 0.0, 1920.0, 1080.0) "
              "panel=(810.0, 980.0, 300.0, 100.0) host=Optional((0.0, 0.0, 300.0, 100.0)) "
              "presentation=(300.0, 100.0)\n");
    NotchGeometryTraceFrame settled = frame();
    settled.progress.isSettled = true;
    // With host emptied, the field prints as nil instead of the Optional(...) wrapper in the full
    // line above.
    settled.host.reset();
    settled.page = NotchPage::detail;
    const QByteArray line = NotchGeometryTrace::line(settled);
    EXPECT_TRUE(line.contains(" page=detail ")) << line.constData();
    EXPECT_TRUE(line.contains(" settled=true ")) << line.constData();
    EXPECT_TRUE(line.contains(" host=nil ")) << line.constData();
}

TEST(NotchGeometryTraceTest, FirstLineCreatesTheFileLaterLinesAppend)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"trace.log"_s);
    NotchGeometryTrace::append(path, "one\n");
    NotchGeometryTrace::append(path, "two\n");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "one\ntwo\n");
    // A path that cannot be written is ignored.
    NotchGeometryTrace::append(dir.filePath(u"missing/folder/trace.log"_s), "three\n");
    NotchGeometryTrace::append(dir.path(), "four\n");
}

}  // namespace
