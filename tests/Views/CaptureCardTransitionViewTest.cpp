/*
 * Checks how CaptureCardTransitionView paints and how its snapshot helper renders. The view
 * combines a screenshot, a card image, an entrance or landing style, a progress and a flash
 * strength, and paintContent draws them into any painter. Solid test colours let each case be
 * judged from two sampled pixels: the centre inside the letterboxed screenshot, and a band above
 * it. snapshot renders a widget at a requested size and must leave the widget at its own size,
 * even when it refuses a zero or infinite size.
 */
#include "Views/CaptureCardTransitionView.h"

#include <QPainter>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace corvalume;
using Style = CaptureCardTransition::Style;

namespace {

QImage solid(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

// Starts transparent, so pixels outside the rounded shape keep alpha 0, which the corner test
// reads.
QImage paint(const CaptureCardTransitionView& view, QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    view.paintContent(painter, QRectF(QPointF(), size));
    return image;
}

void expectColour(QColor actual, QColor expected)
{
    // Two steps per channel absorb rounding in blending.
    EXPECT_NEAR(actual.red(), expected.red(), 2) << "red";
    EXPECT_NEAR(actual.green(), expected.green(), 2) << "green";
    EXPECT_NEAR(actual.blue(), expected.blue(), 2) << "blue";
    EXPECT_NEAR(actual.alpha(), expected.alpha(), 2) << "alpha";
}

const QColor red(255, 0, 0);
const QColor blue(0, 0, 255);
const QColor fill(14, 14, 14);  // white 0.055

struct PaintCase {
    const char* name;
    Style style;
    double progress;
    bool screenshot;
    bool card;
    double flash;
    QColor centre;  // inside the screenshot's fitted rectangle
    QColor band;    // above it: the letterbox, or the stretched card
};

TEST(CaptureCardTransitionView, CrossFadeFlashAndLetterbox)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Red and blue mixed about evenly, which the entrance expects at progress 0.81. halfOverFill
    // is blue at about half alpha over the fill: 14 / 2 ≈ 7 and 14 / 2 + 255 / 2 ≈ 134.
    const QColor half(128, 0, 127);
    const QColor halfOverFill(7, 7, 134);
    // 14 + (255 − 14) × 0.22 ≈ 67 on each channel.
    const QColor flashed(67, 67, 67);  // the fill under white at 0.22
    const std::vector<PaintCase> cases = {
        {"entrance start: the screenshot alone", Style::entrance, 0, true, true, 0, red, fill},
        {"entrance halfway through the fade", Style::entrance, 0.81, true, true, 0, half, halfOverFill},
        {"entrance end: the card", Style::entrance, 1, true, true, 0, blue, blue},
        {"landing start: the card", Style::landing, 0, true, true, 0, blue, blue},
        {"landing: card gone at 0.65", Style::landing, 0.65, true, true, 0, red, fill},
        {"no screenshot: the card whatever the progress", Style::entrance, 0, false, true, 0, blue, blue},
        {"no screenshot while landing", Style::landing, 1, false, true, 0, blue, blue},
        {"neither image", Style::entrance, 0.5, false, false, 0, fill, fill},
        {"neither image, full flash", Style::entrance, 0.5, false, false, 1, flashed, flashed},
        {"flash below zero draws nothing", Style::entrance, 0.5, false, false, -1, fill, fill},
        {"NaN progress counts as 0", Style::landing, nan, true, true, 0, blue, blue},
    };
    for (const PaintCase& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureCardTransitionView view;
        if (c.screenshot)
            view.setScreenshot(solid({200, 100}, red));  // letterboxed into 100 × 50 at y 25
        if (c.card)
            view.setCardImage(solid({10, 10}, blue));  // stretched over the whole view
        view.setStyle(c.style);
        // NaN goes straight in; the last case expects it painted like progress 0, so a landing
        // shows the card.
        view.setProgress(c.progress);
        view.setFlash(c.flash);
        const QImage image = paint(view, {100, 100});
        {
            SCOPED_TRACE("centre");
            expectColour(image.pixelColor(50, 50), c.centre);
        }
        {
            SCOPED_TRACE("band");
            // y 12 lies above the screenshot's rectangle, which runs from y 25 to 75 after 200 ×
            // 100 is halved to fit the width.
            expectColour(image.pixelColor(50, 12), c.band);
        }
    }
}

TEST(CaptureCardTransitionView, CornersFollowTheStyleAndTheSize)
{
    struct Case {
        const char* name;
        Style style;
        double progress;
        QSize size;
        QPoint inside;   // just inside the rounded corner
        QPoint outside;  // just outside it
    };
    // Each case samples one pixel just inside and one just outside the expected corner arc. A 20 ×
    // 10 view caps the radius at 5, half its height, so (3, 3) is still inside and (0, 0) outside.
    const std::vector<Case> cases = {
        {"entrance start: radius 12", Style::entrance, 0, {100, 100}, {6, 6}, {1, 1}},
        {"entrance end: radius 16", Style::entrance, 1, {100, 100}, {8, 8}, {3, 3}},
        {"landing end: radius 6", Style::landing, 1, {100, 100}, {3, 3}, {0, 0}},
        {"small view: radius at most half the height", Style::landing, 0, {20, 10}, {3, 3}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureCardTransitionView view;
        view.setStyle(c.style);
        view.setProgress(c.progress);
        const QImage image = paint(view, c.size);
        // With no images set, the rounded shape is filled opaque, so the inside pixel has full
        // alpha.
        EXPECT_EQ(image.pixelColor(c.inside).alpha(), 255);
        EXPECT_EQ(image.pixelColor(c.outside).alpha(), 0);
    }
}

TEST(CaptureCardTransitionView, SnapshotRendersAtTheSizeAndRestoresTheView)
{
    QWidget card;
    card.setAttribute(Qt::WA_DontShowOnScreen);
    auto* layout = new QVBoxLayout(&card);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* child = new QWidget;
    child->setAutoFillBackground(true);
    QPalette palette = child->palette();
    palette.setColor(QPalette::Window, blue);
    child->setPalette(palette);
    layout->addWidget(child);
    card.resize(100, 50);

    // A 100 × 50 card rendered at 268 × 218. The bottom-right pixel is still the child's blue,
    // showing the layout filled the larger size, and the card is back at 100 × 50 afterwards.
    const QImage image = CaptureCardTransitionView::snapshot(card, {268, 218});
    EXPECT_EQ(image.deviceIndependentSize(), QSizeF(268, 218));
    expectColour(image.pixelColor(image.width() - 2, image.height() - 2), blue);
    EXPECT_EQ(card.size(), QSize(100, 50));

    const double inf = std::numeric_limits<double>::infinity();
    // A zero or infinite dimension yields a null image, and the card still keeps its size.
    EXPECT_TRUE(CaptureCardTransitionView::snapshot(card, {0, 218}).isNull());
    EXPECT_TRUE(CaptureCardTransitionView::snapshot(card, {inf, 218}).isNull());
    EXPECT_EQ(card.size(), QSize(100, 50));
}

}  // namespace
