// The image of a card drag that nobody took, sent back on the virtual clock: the screenshot area's view plays
// its drag (the pointer let go at a point of the test's choosing) and the slide-back's window carries the
// drag's image from there to where the drag started before the drag's end is reported.
#include "Windows/CaptureDragSlideBack.h"

#include "Fakes/ManualFrameClock.h"
#include "Fakes/ManualFrameTicker.h"
#include "Presentation/CaptureCardMotion.h"
#include "Views/CaptureDragImageView.h"

#include <QCursor>
#include <QDrag>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace corvalume;
using namespace Qt::StringLiterals;

namespace {

// A 244 x 128 screenshot area at (300, 200) on the screen showing a 4:1 screenshot, so the drag's image is
// 244 x 61 and starts at (300, 233.5), its window at whole points (300, 234). The drag is pressed at
// (100, 60) in the view, 27 points below the image's top, and let go at `dropPoint`.
struct SlideHarness {
    SlideHarness()
    {
        auto manualClock = std::make_unique<ManualFrameClock>();
        clock = manualClock.get();
        auto manualTicker = std::make_unique<ManualFrameTicker>();
        ticker = manualTicker.get();
        slideBack = std::make_unique<CaptureDragSlideBack>(std::move(manualClock), std::move(manualTicker),
                                                           [this] { return reduceMotion; });
        // The view draws the decoded picture it is given; the bytes only ride along with the drag.
        QImage screenshot(400, 100, QImage::Format_RGB32);
        screenshot.fill(Qt::darkCyan);
        capture.pngData = QByteArray("PNG bytes");
        view.setCapture(capture, screenshot);
        view.setGeometry(300, 200, 244, 128);
        view.onDragBegan = [this] { events << u"began"_s; };
        view.onDragEnded = [this](bool accepted) {
            events << (accepted ? u"accepted"_s : u"refused"_s);
            endedAt = clock->now();
        };
        view.runDrag = [this](QDrag& drag) {
            dragImage = drag.pixmap();
            QCursor::setPos(dropPoint);
            return answer;
        };
        view.slideBack = [this](const QPixmap& image, const QRectF& from, const QRectF& to,
                                std::function<void()> done) { slideBack->slide(image, from, to, std::move(done)); };
        view.show();
    }

    void dragAndLetGo()
    {
        QTest::mousePress(&view, Qt::LeftButton, {}, {100, 60});
        QTest::mouseMove(&view, {110, 60});
        startedAt = clock->now();
    }

    // One display frame later.
    void frame()
    {
        clock->advance(ManualFrameTicker::frameInterval);
        ticker->frame();
    }

    QLabel& window() { return slideBack->window(); }

    ManualFrameClock* clock = nullptr;
    ManualFrameTicker* ticker = nullptr;
    bool reduceMotion = false;
    std::unique_ptr<CaptureDragSlideBack> slideBack;
    CaptureResult capture;
    CaptureDragImageView view;
    Qt::DropAction answer = Qt::IgnoreAction;
    QPoint dropPoint{640, 480};
    QPixmap dragImage;
    QStringList events;
    double startedAt = 0;
    double endedAt = 0;
};

const QRect dragStart(300, 234, 244, 61);
const QRect letGo(640 - 100, 480 - 27, 244, 61);  // under the pointer, where the drag's hot spot holds it

TEST(CaptureDragSlideBack, ADragNobodyTookSlidesBackThenEnds)
{
    SlideHarness h;
    h.dragAndLetGo();
    EXPECT_EQ(h.events, QStringList({u"began"_s})) << "the drag goes on while its image goes back";
    EXPECT_TRUE(h.view.isDragging());
    ASSERT_TRUE(h.window().isVisible());
    EXPECT_EQ(h.window().geometry(), letGo);
    EXPECT_EQ(h.window().pixmap().cacheKey(), h.dragImage.cacheKey()) << "the drag's own image";
    const Qt::WindowFlags flags = h.window().windowFlags();
    EXPECT_TRUE(flags & Qt::X11BypassWindowManagerHint);
    EXPECT_TRUE(flags & Qt::WindowTransparentForInput);
    EXPECT_TRUE(flags & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(h.window().testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(h.window().testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(h.window().windowTitle(), u"Corvalume drag image"_s);

    // Straight back, each frame nearer the start and, easing out, covering less ground than the one before.
    std::vector<QRect> frames{h.window().geometry()};
    while (h.window().isVisible() && frames.size() < 100) {
        h.frame();
        if (h.window().isVisible()) {
            frames.push_back(h.window().geometry());
            EXPECT_EQ(h.events.size(), 1) << "ended after " << h.clock->now() - h.startedAt << " s";
        } else {
            EXPECT_EQ(h.window().geometry(), dragStart) << "the last frame is where the drag started";
        }
    }
    const auto distance = [](const QRect& frame) {
        const QPoint d = frame.topLeft() - dragStart.topLeft();
        return std::hypot(d.x(), d.y());
    };
    ASSERT_GE(frames.size(), 15u) << "0.3 s of frames at 60 Hz";
    for (std::size_t i = 1; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(frames[i].size(), letGo.size());
        EXPECT_LT(distance(frames[i]), distance(frames[i - 1]));
        if (i >= 2) {
            EXPECT_LE(distance(frames[i - 1]) - distance(frames[i]),
                      distance(frames[i - 2]) - distance(frames[i - 1]) + 1);
        }
    }
    EXPECT_FALSE(h.window().isVisible());
    EXPECT_EQ(h.events, QStringList({u"began"_s, u"refused"_s}));
    EXPECT_GE(h.endedAt - h.startedAt, CaptureCardMotion::slideBackDuration);
    EXPECT_FALSE(h.view.isDragging());
    EXPECT_FALSE(h.ticker->isRunning());
}

struct AtOnceCase {
    const char* name;
    Qt::DropAction answer;
    bool reduceMotion;
    const char* ended;
};

TEST(CaptureDragSlideBack, ATakenDragOrReducedMotionEndsAtOnce)
{
    const std::vector<AtOnceCase> cases = {
        {"taken by a destination", Qt::CopyAction, false, "accepted"},
        {"nobody took it, with Reduce Motion", Qt::IgnoreAction, true, "refused"},
    };
    for (const AtOnceCase& c : cases) {
        SCOPED_TRACE(c.name);
        SlideHarness h;
        h.answer = c.answer;
        h.reduceMotion = c.reduceMotion;
        h.dragAndLetGo();
        EXPECT_EQ(h.events, QStringList({u"began"_s, QString::fromLatin1(c.ended)}));
        EXPECT_FALSE(h.view.isDragging());
        EXPECT_FALSE(h.window().isVisible());
        EXPECT_EQ(h.ticker->startCount, 0);
    }
}

TEST(CaptureDragSlideBack, ReduceMotionSwitchedOnMidwayEndsTheSlideAtTheNextFrame)
{
    SlideHarness h;
    h.dragAndLetGo();
    h.frame();
    h.frame();
    ASSERT_TRUE(h.window().isVisible());
    h.reduceMotion = true;
    h.frame();
    EXPECT_EQ(h.window().geometry(), dragStart);
    EXPECT_FALSE(h.window().isVisible());
    EXPECT_EQ(h.events, QStringList({u"began"_s, u"refused"_s}));
}

}  // namespace
