// The hover preview's window: with a compositor a shadow falls around the card in a clear margin that
// takes no input; without one the window is the card alone, with no shadow.
#include "Windows/ShotHoverPreviewPanel.h"

#include "Fakes/FakeMotionPreference.h"
#include "Fakes/ManualFrameClock.h"
#include "Fakes/ManualFrameTicker.h"
#include "Support/ScreenSpace.h"
#include "Views/ShotHoverPreviewView.h"
#include "Windows/ShotHoverWindowAdapter.h"

#include <QGraphicsDropShadowEffect>
#include <QTest>

#include <gtest/gtest.h>

using namespace corvalume;
using namespace Qt::StringLiterals;

namespace {

TEST(ShotHoverPreviewPanelTest, AShadowOnlyWithACompositorInAMarginThatTakesNoInput)
{
    ManualFrameClock clock;
    FakeMotionPreference motion(true);
    bool compositing = true;
    // The compositor query captures compositing by reference, so flipping it later changes the
    // next show; the image loader always returns no image.
    ShotHoverPreviewPanel panel(clock, motion, std::make_unique<ManualFrameTicker>(),
                                [](const CaptureResult&) { return std::optional<QImage>(); },
                                [&compositing] { return compositing; });
    QWidget notch;
    ShotHoverWindowAdapter parent(notch);
    const QRectF frame(400, 500, ShotHoverPreviewView::size.width(), ShotHoverPreviewView::size.height());
    // This is the card's rectangle in Qt window coordinates, converted from frame by the current
    // ScreenSpace.
    const QRect cardGeometry = ScreenSpace::current().toQtWindow(frame);
    const ShotHoverPreviewPresenter::Card card{.capture = {.appName = u"Editor"_s}, .clickLabel = u"Click shot to open"_s};

    panel.show(card, frame, parent);
    QWidget* window = panel.window();
    ASSERT_NE(window, nullptr);
    // With a compositor, the window is the card's rectangle grown by shadowMargins.
    EXPECT_EQ(window->geometry(), cardGeometry.marginsAdded(ShotHoverPreviewPanel::shadowMargins));
    EXPECT_EQ(panel.card()->mapToGlobal(QPoint()), cardGeometry.topLeft()) << "the card stays where it belongs";
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowTransparentForInput)) << "the margin too";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const QImage shot = window->grab().toImage();
    const QPoint card0 = panel.card()->pos();
    // This point lies half the card's width across and shadowOffset below its bottom edge, where
    // the offset shadow falls.
    const QPoint belowCard(card0.x() + ShotHoverPreviewView::size.width() / 2,
                           card0.y() + ShotHoverPreviewView::size.height() + int(ShotHoverPreviewPanel::shadowOffset));
    EXPECT_GT(qAlpha(shot.pixel(belowCard)), 30) << "the shadow under the card";
    // Pixel (0, 0) is the margin's outer corner, the point farthest from the card.
    EXPECT_LT(qAlpha(shot.pixel(0, 0)), qAlpha(shot.pixel(belowCard))) << "fading out towards the margin's edge";

    compositing = false;
    panel.show(card, frame, parent);
    // The window is fetched again because the second show may replace it.
    window = panel.window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->geometry(), cardGeometry) << "no margin without a compositor";
    EXPECT_EQ(panel.card()->pos(), QPoint());
    EXPECT_EQ(panel.card()->graphicsEffect(), nullptr) << "and no shadow";
    panel.close();
}

}  // namespace
