#include "Views/Fonts.h"
#include "Views/NotchActionButton.h"
#include "Views/NotchIconButton.h"
#include "Views/NotchStyle.h"

#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace corvalume;
using namespace Qt::StringLiterals;

namespace {

// The widget as it looks over the black panel, at one device pixel per logical pixel.
QImage overBlack(QWidget& widget)
{
    widget.resize(widget.sizeHint());
    QImage image(widget.size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

QColor overBlack(const QColor& colour, qreal opacity = 1)
{
    const qreal a = colour.alphaF() * opacity;
    return QColor::fromRgbF(float(colour.redF() * a), float(colour.greenF() * a), float(colour.blueF() * a));
}

void expectNear(QRgb actual, const QColor& expected, int tolerance = 3)
{
    EXPECT_NEAR(qRed(actual), expected.red(), tolerance);
    EXPECT_NEAR(qGreen(actual), expected.green(), tolerance);
    EXPECT_NEAR(qBlue(actual), expected.blue(), tolerance);
}

// The brightest and the darkest grey level within the label's middle band.
std::pair<int, int> labelRange(const QImage& image)
{
    int brightest = 0;
    int darkest = 255;
    for (int y = image.height() / 3; y < image.height() * 2 / 3; ++y) {
        for (int x = 12; x < image.width() - 12; ++x) {
            const int grey = qGray(image.pixel(x, y));
            brightest = std::max(brightest, grey);
            darkest = std::min(darkest, grey);
        }
    }
    return {brightest, darkest};
}

class NotchButtonsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Fonts::registerApplicationFonts()); }
};

TEST_F(NotchButtonsTest, ActionButtonColoursBorderAndPressedOpacity)
{
    struct Row {
        const char* name;
        bool prominent;
        bool pressed;
        QColor fill;       // inside, away from the label
        QColor edge;       // the outermost pixel column, half-way down
        bool lightLabel;   // white text on a dark fill, or black text on the accent
    };
    const QColor plainEdge = QColor::fromRgbF(0.140f, 0.140f, 0.140f);  // subtle, then the border over it
    const std::vector<Row> rows = {
        {"prominent", true, false, overBlack(NotchStyle::accent()), overBlack(NotchStyle::accent()), false},
        {"prominent pressed", true, true, overBlack(NotchStyle::accent(), 0.65), overBlack(NotchStyle::accent(), 0.65), false},
        {"plain", false, false, overBlack(NotchStyle::subtle()), plainEdge, true},
        {"plain pressed", false, true, overBlack(NotchStyle::subtle(), 0.65), overBlack(plainEdge, 0.65), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        NotchActionButton button(u"Copy text"_s, row.prominent);
        button.setDown(row.pressed);
        const QImage image = overBlack(button);
        EXPECT_EQ(image.height(), 33);
        const int middle = image.height() / 2;
        expectNear(image.pixel(3, middle), row.fill);
        expectNear(image.pixel(0, middle), row.edge);
        expectNear(image.pixel(image.width() / 2, 0), row.edge);
        const auto [brightest, darkest] = labelRange(image);
        // Thin glyphs never cover a whole pixel, so the label's extreme comes close to its colour but
        // never past it: 88 % white at most, or far darker than the accent.
        const qreal dim = row.pressed ? 0.65 : 1;
        if (row.lightLabel) {
            EXPECT_LE(brightest, int(255 * 0.88 * dim) + 2);
            EXPECT_GE(brightest, int(255 * 0.75 * dim));
        } else {
            EXPECT_LE(darkest, qGray(row.fill.rgb()) / 3);
        }
        EXPECT_EQ(qAlpha(button.grab().toImage().pixel(0, 0)), 0);  // the rounded corner stays clear
    }
}

TEST_F(NotchButtonsTest, ActionButtonIsAsWideAsItsLabelPlusPadding)
{
    NotchActionButton shortLabel(u"Copy"_s);
    NotchActionButton longLabel(u"Copy everything you see"_s);
    const QFontMetricsF metrics(NotchActionStyle::font());
    EXPECT_NEAR(shortLabel.sizeHint().width(), metrics.horizontalAdvance(u"Copy"_s) + 18, 1);
    EXPECT_GT(longLabel.sizeHint().width(), shortLabel.sizeHint().width());
    EXPECT_EQ(longLabel.sizeHint().height(), 33);
}

TEST_F(NotchButtonsTest, ActionButtonTakesClicksOnItsWholeRoundedRectangle)
{
    NotchActionButton button(u"Export"_s);
    button.resize(button.sizeHint());
    QSignalSpy clicked(&button, &QAbstractButton::clicked);
    const int w = button.width();
    for (const QPoint inside : {QPoint(4, 16), QPoint(w - 4, 30), QPoint(w / 2, 1)})
        QTest::mouseClick(&button, Qt::LeftButton, {}, inside);
    EXPECT_EQ(clicked.count(), 3);
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(1, 1));  // outside the rounded corner
    EXPECT_EQ(clicked.count(), 3);
}

TEST_F(NotchButtonsTest, IconButtonBrightensWhilePressedAndTakesClicksInItsCircle)
{
    NotchIconButton button(u"xmark"_s);
    EXPECT_EQ(button.sizeHint(), QSize(26, 26));
    const int rest = labelRange(overBlack(button)).first;
    button.setDown(true);
    const int pressed = labelRange(overBlack(button)).first;
    button.setDown(false);
    // Over the same glyph coverage, half-white lifts the circle's fill half as much as full white.
    const int fill = qGray(overBlack(button).pixel(13, 3));
    expectNear(overBlack(button).pixel(13, 3), overBlack(NotchStyle::subtle()));
    EXPECT_GT(pressed, 200);
    EXPECT_NEAR(rest - fill, (pressed - fill) / 2.0, 4);

    QSignalSpy clicked(&button, &QAbstractButton::clicked);
    for (const QPoint inside : {QPoint(13, 13), QPoint(2, 13), QPoint(13, 24)})
        QTest::mouseClick(&button, Qt::LeftButton, {}, inside);
    EXPECT_EQ(clicked.count(), 3);
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(clicked.count(), 3);
}

}  // namespace
