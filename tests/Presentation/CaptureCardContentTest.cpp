/*
 * Tests how CaptureCardContent::make turns a CaptureResult and two flags, whether a capture is
 * still being read and whether auto-collect is on, into the card's status, texts and enabled
 * actions. It also covers the free helpers elideCardLine, which fits a header line to one line,
 * and reachesCardDragThreshold, which decides when a press becomes a drag.
 */
#include "Presentation/CaptureCardContent.h"

#include <gtest/gtest.h>

using namespace corvalume;
using namespace Qt::StringLiterals;
using Status = CaptureCardContent::Status;

namespace {

// A single enabled flag stands for both drag and add, because the card enables or disables them
// together.
struct StateCase {
    const char* name;
    bool isCapturing;
    bool autoCollect;
    Status status;
    QString text;
    bool enabled;
    double addOpacity;
};

TEST(CaptureCardContent, StatusAndActionsFollowTheStore)
{
    // While reading, isCapturing decides the status whatever autoCollect says, and add is dimmed
    // to 0.35. Once reading is over, autoCollect chooses between moving to the shelf and the drag
    // hint.
    const std::vector<StateCase> cases = {
        {"reading", true, true, Status::progress, u"Reading app context\u2026"_s, false, 0.35},
        {"reading without auto-collect", true, false, Status::progress, u"Reading app context\u2026"_s, false, 0.35},
        {"moving", false, true, Status::moving, u"Moving to shelf\u2026"_s, true, 1},
        {"drag hint", false, false, Status::dragHint, u"Drag to the notch"_s, true, 1},
    };
    CaptureResult capture;
    capture.appName = u"Notes"_s;
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CaptureCardContent content = CaptureCardContent::make(capture, c.isCapturing, c.autoCollect);
        EXPECT_EQ(content.status, c.status);
        EXPECT_EQ(content.statusText, c.text);
        EXPECT_EQ(content.isDragEnabled, c.enabled);
        EXPECT_EQ(content.isAddEnabled, c.enabled);
        // Exact equality on doubles holds because the expected values are the literal constants
        // the card is expected to use.
        EXPECT_EQ(content.addOpacity, c.addOpacity);
    }
}

TEST(CaptureCardContent, HeaderAndPreviewTexts)
{
    CaptureResult capture;
    // The markup is expected back verbatim in the accessible name and appName, neither escaped nor
    // stripped.
    capture.appName = u"Text <b>Editor</b>"_s;
    const CaptureCardContent untitled = CaptureCardContent::make(capture, false, true);
    // Without a window title the header falls back to a fixed line.
    EXPECT_EQ(untitled.windowLine, u"Captured window"_s);
    EXPECT_FALSE(untitled.hasScreenshot);
    EXPECT_EQ(untitled.previewAccessibleName, u"Preview of Text <b>Editor</b>. Drag this capture to the notch shelf."_s);

    capture.windowTitle = u"report.txt"_s;
    capture.pngData = QByteArray();  // present, even when empty
    const CaptureCardContent titled = CaptureCardContent::make(capture, false, true);
    EXPECT_EQ(titled.windowLine, u"report.txt"_s);
    // hasScreenshot follows whether pngData is set, not whether it holds bytes.
    EXPECT_TRUE(titled.hasScreenshot);
    EXPECT_EQ(titled.appName, capture.appName);
}

TEST(CaptureCardContent, HeaderLinesAreCutToOneLineWithAnEllipsis)
{
    // The ASSERT below checks that the long title really overflows 177 pixels at a 9-pixel font,
    // so the elision cases stay meaningful with whatever font the system supplies.
    QFont font;
    font.setPixelSize(9);
    const QFontMetricsF metrics(font);
    const QString longTitle = u"A very long window title that does not fit on the card's single line.txt"_s;
    const double width = 177;
    ASSERT_GT(metrics.horizontalAdvance(longTitle), width);

    struct Case {
        const char* name;
        QString text;
        QString expected;  // empty: cut with an ellipsis
    };
    const std::vector<Case> cases = {
        {"fits", u"report.txt"_s, u"report.txt"_s},
        {"line breaks become spaces", u"one\ntwo\r\nthree\tfour"_s, u"one two  three four"_s},
        {"too wide", longTitle, QString()},
        {"too wide after joining lines", u"A very long window title\nthat does not fit on the card's single line"_s, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString line = elideCardLine(c.text, metrics, width);
        // Every result, cut or not, must fit the width and stay on one line.
        EXPECT_LE(metrics.horizontalAdvance(line), width);
        EXPECT_FALSE(line.contains(u'\n'));
        if (!c.expected.isEmpty()) {
            EXPECT_EQ(line, c.expected);
        } else {
            ASSERT_TRUE(line.endsWith(u'\u2026')) << line.toStdString();
            // More than ten characters shows the text was cut near the width and not far sooner.
            EXPECT_GT(line.size(), 10) << "cut at the width, not sooner";
            const QString kept = line.chopped(1);
            // The kept prefix is compared with the text after newlines become spaces, as
            // elideCardLine joins lines before cutting.
            EXPECT_TRUE(QString(c.text).replace(u'\n', u' ').startsWith(kept)) << line.toStdString();
        }
    }
}

TEST(CaptureCardContent, DragThresholdIsThreePoints)
{
    // The threshold is a Euclidean distance of 3, inclusive: from (10, 10), x = 13 is exactly 3
    // away and counts, while 12.9 is 2.9 away and does not.
    const QPointF press(10, 10);
    EXPECT_FALSE(reachesCardDragThreshold(press, {12.9, 10}));
    EXPECT_TRUE(reachesCardDragThreshold(press, {13, 10}));
    EXPECT_TRUE(reachesCardDragThreshold(press, {11.8, 12.4}));  // 1.8² + 2.4² = 3²
    // 1.8² + 2.3² = 3.24 + 5.29 = 8.53, which is under 9, so this point is still short of the
    // threshold.
    EXPECT_FALSE(reachesCardDragThreshold(press, {11.8, 12.3}));
    EXPECT_FALSE(reachesCardDragThreshold(press, press));
}

}  // namespace
