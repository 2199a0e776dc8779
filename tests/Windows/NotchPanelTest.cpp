/*
 * Tests NotchPanel as a bare window. Once a notch anchor is set, every frame it is given and any
 * move from outside is centred on the anchor's middle and shares its far edge. Frames of any size
 * slide inside a window that keeps the largest size. The hover adapter reports the shown frame and
 * the window separately. Escape stops at the panel. The window is frameless, on top, bypasses the
 * window manager and is not activated when shown.
 */
#include "Windows/NotchPanel.h"

#include "Windows/ShotHoverWindowAdapter.h"

#include "Support/ScreenSpace.h"

#include <QApplication>
#include <QKeyEvent>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace corvalume;

namespace {

TEST(NotchPanelWindowTest, AnchorPinsThePanelUnderTheNotchWhateverFrameItIsGiven)
{
    NotchPanel panel;
    panel.show();
    panel.setFrame(QRectF(10, 10, 300, 100));
    EXPECT_EQ(panel.frame(), QRectF(10, 10, 300, 100));  // no anchor: unchanged

    // The anchor's middle is 659 + 194/2 = 756 and its far edge is 950 + 32 = 982. So a 300 × 100
    // frame lands at x = 756 − 150 = 606 and y = 982 − 100 = 882, and the origin passed to
    // setFrame is discarded.
    panel.setNotchAnchor(QRectF(659, 950, 194, 32));
    EXPECT_EQ(panel.frame(), QRectF(606, 882, 300, 100));  // moved at once, same size
    panel.setFrame(QRectF(-400, 3, 440, 180));
    EXPECT_EQ(panel.frame(), QRectF(536, 802, 440, 180));

    // Whoever moves it, it comes back.
    panel.move(panel.pos() + QPoint(37, 12));
    // The move arrives as an event, so the panel re-pins itself only once the queue is processed.
    QCoreApplication::processEvents();
    EXPECT_EQ(panel.frame(), QRectF(536, 802, 440, 180));
    panel.setFrame(QRectF(0, 0, 226, 32));
    EXPECT_EQ(panel.frame(), QRectF(643, 950, 226, 32));

    // An odd width still stands on whole pixels, centred as closely as they allow.
    panel.setFrame(QRectF(0, 0, 227, 32));
    EXPECT_EQ(panel.frame().size(), QSizeF(227, 32));
    // Half of 227 is 113.5, so x falls at 642 or 643 and the centre sits within half a pixel of
    // 756.
    EXPECT_NEAR(panel.frame().center().x(), 756, 0.5);
    EXPECT_EQ(panel.frame().bottom(), 982);
}

TEST(NotchPanelWindowTest, FramesMoveInsideAWindowThatKeepsTheLargestSize)
{
    NotchPanel panel;
    auto* content = new QWidget;
    panel.setContentWidget(content);
    panel.setMaximumFrameSize(QSizeF(440, 480));
    panel.setNotchAnchor(QRectF(659, 950, 194, 32));
    panel.setFrame(QRectF(0, 0, 226, 32));
    panel.show();
    QCoreApplication::processEvents();
    // The window takes the maximum frame size, 440 × 480, not the 226 × 32 frame, and every later
    // frame in the loop must leave it unchanged.
    const QRect window = panel.geometry();
    EXPECT_EQ(window.size(), QSize(440, 480));
    for (const QSizeF size : {QSizeF(226, 32), QSizeF(333.4, 101.6), QSizeF(227, 32), QSizeF(440, 180),
                              QSizeF(440, 480), QSizeF(226, 32)}) {
        panel.setFrame(QRectF(QPointF(-50, 7), size));
        QCoreApplication::processEvents();
        EXPECT_EQ(panel.geometry(), window);
        EXPECT_EQ(panel.frame().size(), QSizeF(panel.frameArea().size()));
        EXPECT_NEAR(panel.frame().width(), size.width(), 0.5);
        EXPECT_NEAR(panel.frame().height(), size.height(), 0.5);
        EXPECT_NEAR(panel.frame().center().x(), 756, 0.5);  // hanging from the anchor
        EXPECT_EQ(panel.frame().bottom(), 982);
        // The content widget follows frameArea, which is the frame in window-local pixels and must
        // stay inside the window.
        EXPECT_EQ(content->geometry(), panel.frameArea());
        EXPECT_TRUE(QRect(QPoint(), window.size()).contains(panel.frameArea()));
    }
    // A frame larger than the window grows it, still under the anchor.
    panel.setFrame(QRectF(0, 0, 500, 500));
    EXPECT_EQ(panel.geometry().size(), QSize(500, 500));
    EXPECT_EQ(panel.frame(), QRectF(506, 482, 500, 500));
    EXPECT_EQ(panel.frameArea(), QRect(0, 0, 500, 500));
}

TEST(NotchPanelWindowTest, HoverPreviewsHangUnderTheFrameThePanelShowsNotItsWindow)
{
    NotchPanel panel;
    panel.setContentWidget(new QWidget);
    panel.setMaximumFrameSize(QSizeF(440, 480));
    panel.setNotchAnchor(QRectF(659, 950, 194, 32));
    panel.setFrame(QRectF(0, 0, 440, 180));
    panel.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(panel.geometry().height(), 480);

    const ShotHoverWindowAdapter adapter(panel);
    EXPECT_EQ(adapter.shownFrame(), panel.frame());
    EXPECT_EQ(adapter.shownFrame().height(), 180);
    // The hover's own checks hold against the window, which keeps its size while the frame springs.
    EXPECT_EQ(adapter.frame().height(), 480);
}

TEST(NotchPanelWindowTest, EscapeStopsAtThePanelWithOrWithoutAHandler)
{
    NotchPanel panel;
    int escapes = 0;
    QKeyEvent plain(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // With onEscape unset, the key is still accepted, so it does not travel past the panel.
    QApplication::sendEvent(&panel, &plain);
    EXPECT_TRUE(plain.isAccepted());

    panel.onEscape = [&] { ++escapes; };
    QKeyEvent withModifiers(QEvent::KeyPress, Qt::Key_Escape, Qt::ControlModifier | Qt::ShiftModifier);
    QApplication::sendEvent(&panel, &withModifiers);
    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(&panel, &other);
    // A count of one means the Escape sent with Ctrl and Shift reaches onEscape despite its
    // modifiers, and the A key does not.
    EXPECT_EQ(escapes, 1);
}

TEST(NotchPanelWindowTest, OverrideRedirectToolWindowThatNeverActivatesOnShow)
{
    NotchPanel panel;
    EXPECT_TRUE(panel.windowFlags().testFlag(Qt::X11BypassWindowManagerHint));
    EXPECT_TRUE(panel.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(panel.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(panel.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(panel.windowTitle(), QStringLiteral("Corvalume"));
}

}  // namespace
