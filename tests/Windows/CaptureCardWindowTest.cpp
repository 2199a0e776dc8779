/*
 * Checks how CaptureCardWindow places, shows, fades and fills its panel, all against a store the
 * fixture makes. Frames go in as screen-space rectangles, and the panel's Qt geometry is compared
 * with ScreenSpace::current().toQtWindow of the same rectangle. The content tests hand the window
 * a capture with setLiveContent, then swap between the live view and the transition view. The
 * picture tests use QImage cache keys to show that an image was handed over rather than decoded
 * again. Each test builds its own window on the shared store.
 */
#include "Windows/CaptureCardWindow.h"

#include "Stores/CaptureStoreFixture.h"
#include "Support/ScreenSpace.h"
#include "Views/CaptureCardTransitionView.h"
#include "Views/CaptureCardView.h"
#include "Views/CaptureDragImageView.h"
#include "Windows/CaptureCardPanel.h"

#include <QKeyEvent>
#include <QTest>
#include <QWindow>

using namespace corvalume;
using namespace corvalume::testing;
using namespace Qt::StringLiterals;

namespace {

class CaptureCardWindowTest : public CaptureStoreTest {
protected:
    // Every test dereferences `store` in its first line, so the store must exist before any window
    // is built.
    void SetUp() override { makeStore(); }
};

TEST_F(CaptureCardWindowTest, PlacesTheCardThroughTheScreenSpace)
{
    CaptureCardWindow window(*store);
    window.setFrame({566, 391, 268, 218});
    EXPECT_EQ(window.panel().geometry(), ScreenSpace::current().toQtWindow({566, 391, 268, 218}));
    // frame() gives back the rectangle as it was set, not the converted Qt geometry.
    EXPECT_EQ(window.frame(), QRectF(566, 391, 268, 218));
    EXPECT_EQ(window.panel().windowTitle(), u"Corvalume capture preview"_s);
    EXPECT_TRUE(window.panel().windowFlags() & Qt::X11BypassWindowManagerHint);

    window.orderFront();
    EXPECT_TRUE(window.panel().isVisible());
    // The flag is checked on the QWindow handle in both directions, so switching it off must clear
    // the flag as well as set it.
    window.setIgnoresMouse(true);
    EXPECT_TRUE(window.panel().windowHandle()->flags() & Qt::WindowTransparentForInput);
    window.setIgnoresMouse(false);
    EXPECT_FALSE(window.panel().windowHandle()->flags() & Qt::WindowTransparentForInput);
    window.orderOut();
    EXPECT_FALSE(window.panel().isVisible());
}

TEST_F(CaptureCardWindowTest, TakesEveryFrameOfItsMotionWholeWithTheTransitionFillingIt)
{
    CaptureCardWindow window(*store);
    window.setLiveContent(shot(u"Editor"_s, png(640, 360)), {}, {});
    window.setFrame({566, 391, 268, 218});
    window.orderFront();
    // With the transition showing, every frame below must be taken whole, down to a single point.
    window.showTransition();
    // A captured window larger than the card, a thumbnail's slot, the notch's small rectangle and one of a
    // single point.
    for (const QRectF& frame : {QRectF(200, 200, 1000, 600), QRectF(700, 850, 70, 36), QRectF(946, 1062, 28, 18),
                                QRectF(960, 1079, 1, 1)}) {
        SCOPED_TRACE(u"%1 x %2 at %3, %4"_s.arg(frame.width()).arg(frame.height()).arg(frame.x()).arg(frame.y())
                         .toStdString());
        window.setFrame(frame);
        const QRect expected = ScreenSpace::current().toQtWindow(frame);
        EXPECT_EQ(window.panel().geometry(), expected);
        // The transition view sits at the panel's origin at the panel's full converted size, so a
        // 1 x 1 frame gives a 1 x 1 view.
        EXPECT_EQ(window.transitionView().geometry(), QRect(QPoint(), expected.size()));
    }
    // The streamed text is only the failure message. A minimum size above zero would stop the tiny
    // frames above from being applied whole.
    EXPECT_EQ(window.panel().minimumSize(), QSize(0, 0)) << "the window has a minimum size";

    // The live card comes back at its own size.
    window.setFrame({566, 391, 268, 218});
    window.showLiveContent();
    EXPECT_TRUE(window.liveView().isVisible());
    EXPECT_FALSE(window.transitionView().isVisible());
    // The 268 x 218 frame comes back as a view of the same size at the panel's origin.
    EXPECT_EQ(window.liveView().geometry(), QRect(0, 0, 268, 218));
    EXPECT_EQ(window.panel().minimumSize(), QSize(0, 0)) << "the live card gives the window a minimum size";
}

TEST_F(CaptureCardWindowTest, HidingGivesTheKeyboardBackOnlyWhenTheCardHeldIt)
{
    CaptureCardWindow window(*store);
    int returns = 0;
    // Counts the calls that hand the keyboard back when the card hides.
    window.returnKeyboardFocus = [&] { ++returns; };
    window.setFrame({566, 391, 268, 218});

    window.orderFront();
    window.orderOut();
    EXPECT_EQ(returns, 0) << "shown and hidden without a click";

    // A click gave the card the keyboard.
    window.orderFront();
    window.panel().activateWindow();
    // ASSERT stops the test here if the platform never activates the panel, so the count below is
    // not checked against a window that never held the keyboard.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window.panel()));
    window.orderOut();
    EXPECT_EQ(returns, 1);
}

// One fade scenario. `alphas` are applied in order to a shown window, and `visible` and `opacity`
// are the expected end state.
struct FadeCase {
    const char* name;
    bool compositing;
    std::vector<double> alphas;
    bool visible;
    double opacity;
};

TEST_F(CaptureCardWindowTest, FadesNeedACompositor)
{
    // With a compositor, the opacity ends at the last alpha. Without one, the tables expect
    // opacity 1 every time. A drop (1 to 0.9) or a start at 0 ends hidden, and a rise from 0 ends
    // shown.
    const std::vector<FadeCase> cases = {
        {"composited fade-out", true, {1, 0.5}, true, 0.5},
        {"composited fade-in", true, {0, 0.25}, true, 0.25},
        {"fade-out without a compositor ends at once", false, {1, 0.9}, false, 1},
        {"fade-in without a compositor ends at once", false, {0, 0.25}, true, 1},
        {"transparent start without a compositor", false, {0}, false, 1},
    };
    for (const FadeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const bool compositing = c.compositing;
        // The second argument answers whether a compositor is running. It captures by value, so
        // each window sees only its own case.
        CaptureCardWindow window(*store, [compositing] { return compositing; });
        window.setFrame({100, 100, 268, 218});
        // The first alpha is set before showing, so the window comes up at it. The loop then
        // applies it again, followed by the rest.
        window.setAlpha(c.alphas.front());
        window.orderFront();
        for (double alpha : c.alphas)
            window.setAlpha(alpha);
        EXPECT_EQ(window.panel().isVisible(), c.visible);
        EXPECT_NEAR(window.panel().windowOpacity(), c.opacity, 1.0 / 255);  // kept in 8 bits
        // Returns the window to fully opaque and hidden before it is destroyed at the end of the
        // iteration.
        window.setAlpha(1);
        window.orderOut();
    }
}

TEST_F(CaptureCardWindowTest, ScreenshotIsDecodedAtTheCardSize)
{
    CaptureCardWindow window(*store);
    CaptureResult capture = shot(u"Editor"_s, png(2880, 1800));
    window.setLiveContent(capture, {}, {});
    ASSERT_TRUE(window.setTransitionScreenshot(capture.id, capture.pngData));
    const QImage& image = window.transitionView().screenshot();
    // The decoded width is capped at the card's 268 points in device pixels, and 2880 / 1800 keeps
    // the 1.6 aspect ratio within 0.02.
    EXPECT_LE(image.width(), 268 * window.panel().devicePixelRatioF());
    EXPECT_NEAR(double(image.width()) / image.height(), 1.6, 0.02);

    CaptureResult broken = shot(u"Editor"_s, QByteArray("junk"));
    // Undecodable bytes make the call fail and also clear any earlier screenshot, so the view is
    // left with a null image.
    EXPECT_FALSE(window.setTransitionScreenshot(broken.id, broken.pngData));
    EXPECT_TRUE(window.transitionView().screenshot().isNull());
}

TEST_F(CaptureCardWindowTest, ShowsItsCapturesPicturesWithoutDecodingThePng)
{
    CaptureCardWindow window(*store);
    // Bytes that would not decode: whatever the card shows, it was handed, not decoded.
    CaptureResult capture = shot(u"Editor"_s, QByteArray("not decodable"));
    QImage pixels(1440, 900, QImage::Format_RGB32);
    pixels.fill(Qt::darkCyan);
    const CapturePictures pictures =
        CapturePictures::make(pixels, {.card = QSize(536, 436), .screen = QSize(1920, 1080)});
    window.setPictures(capture.id, pictures);

    window.setLiveContent(capture, {}, {});
    ASSERT_TRUE(window.setTransitionScreenshot(capture.id, capture.pngData));
    EXPECT_EQ(window.liveView().dragView().image().cacheKey(), pictures.card.cacheKey());
    EXPECT_EQ(window.transitionView().screenshot().cacheKey(), pictures.window.cacheKey());
    EXPECT_EQ(window.transitionView().screenshot().size(), QSize(1440, 900))
        << "the entrance shows the window at the size it is drawn";

    // Switching to the landing style replaces the transition image with the card picture, without
    // another call to setTransitionScreenshot.
    window.setTransitionStyle(CaptureCardTransition::Style::landing);
    EXPECT_EQ(window.transitionView().screenshot().cacheKey(), pictures.card.cacheKey())
        << "the landing flies at the card's size";

    // The same capture presented again (its completed result) keeps them.
    window.setLiveContent(capture, {}, {});
    EXPECT_EQ(window.liveView().dragView().image().cacheKey(), pictures.card.cacheKey());
}

TEST_F(CaptureCardWindowTest, EscapeReachesTheHandler)
{
    CaptureCardWindow window(*store);
    int escapes = 0;
    window.onEscape = [&] { ++escapes; };
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&window.panel(), &escape);
    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, u"a"_s);
    // A plain key must not reach onEscape, so the count stays at one.
    QCoreApplication::sendEvent(&window.panel(), &other);
    EXPECT_EQ(escapes, 1);
}

}  // namespace
