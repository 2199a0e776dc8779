/*
 * Drives ShotHoverPreviewController through real ShotHoverAnchor objects and a real
 * HoverCopyShortcutService. The panel window, thumbnail host, presenter and Ctrl+C hot key are
 * test doubles, and a ManualScheduler stands in for time. The fixture puts two thumbnails on one
 * window, sharing one controller, and pointTo moves the resting pointer between them. Tests check
 * that Ctrl+C is claimed as soon as a hover starts, that the card appears only after 120 ms of
 * rest, that stale hovers are dropped and retried, and that the claim ends with the hover.
 */
#include "Presentation/ShotHoverPreviewController.h"

#include "Fakes/ManualScheduler.h"
#include "Presentation/ShotHoverAnchor.h"
#include "Presentation/ShotHoverWindow.h"
#include "Services/HoverCopyShortcutService.h"

#include <gtest/gtest.h>

using namespace corvalume;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// The notch panel as the test moves it.
class TestWindow final : public ShotHoverWindow {
public:
    QRectF frame() const override { return rect; }
    bool isVisible() const override { return visible; }
    std::optional<QRectF> screenArea() const override { return screen; }

    // Tests edit these fields directly. A frame change made without emitting moved or resized must
    // still be noticed, as the "without notice" row shows.
    QRectF rect{536, 720, 440, 180};
    bool visible = true;
    std::optional<QRectF> screen = QRectF(0, 0, 1512, 982);
};

// A thumbnail cell: where it is and whether the pointer rests on it.
class TestHost final : public ShotHoverAnchorHost {
public:
    ShotHoverWindow* hoverWindow() const override { return window; }
    QRect boundsInWindow() const override { return bounds; }
    QRectF boundsOnScreen() const override { return QRectF(600, 760, 72, 38); }
    bool isPointerInside() const override { return pointerInside; }

    ShotHoverWindow* window = nullptr;
    QRect bounds{24, 120, 72, 38};
    bool pointerInside = false;
};

// Records the last card and frame instead of drawing. shows counts full presentations while update
// replaces the card in place, so tests can tell a new panel from a label refresh.
class TestPresenter final : public ShotHoverPreviewPresenter {
public:
    void show(const Card& card, const QRectF& frame, ShotHoverWindow&) override
    {
        shown = card;
        at = frame;
        ++shows;
    }
    void update(const Card& card) override { shown = card; }
    void close() override { shown.reset(); }
    bool isShown() const override { return shown.has_value(); }

    std::optional<Card> shown;
    QRectF at;
    int shows = 0;
};

// Ctrl+C as a hot key the test presses.
class TestBinding final : public HoverCopyShortcutBinding {
public:
    const std::function<void()>& onCapture() const override { return m_onCapture; }
    void setOnCapture(std::function<void()> onCapture) override { m_onCapture = std::move(onCapture); }
    RegistrationResult registerShortcut(const CaptureShortcut&) override
    {
        grabbed = true;
        return RegistrationResult::success();
    }
    void unregister() override { grabbed = false; }
    // Calls a copy of the callback, so the call outlives any replacement of the stored one during
    // it. An unset callback makes the press do nothing.
    void press() const
    {
        if (const auto onCapture = m_onCapture)
            onCapture();
    }

    bool grabbed = false;

private:
    std::function<void()> m_onCapture;
};

// One thumbnail of the shelf: its host, its anchor and what it reported.
struct Thumbnail {
    // host is declared before anchor, so it exists when the anchor is built. The host's window and
    // the controller are filled in afterwards, then configure(true) hands everything to the
    // anchor.
    Thumbnail(ManualScheduler& scheduler, TestWindow& window, ShotHoverPreviewController& controller, QString app)
        : anchor(scheduler, host)
    {
        host.window = &window;
        capture.appName = std::move(app);
        this->controller = &controller;
        configure(true);
    }

    // Rebuilds the whole configuration from the stored capture on each call. copyShot counts calls
    // and reports success, and every hover start or end is appended to reports in order.
    void configure(bool enabled, bool copyEnabled = true, QString copyLabel = u"Copy shot"_s)
    {
        ShotHoverAnchor::Configuration c;
        c.capture = capture;
        c.controller = controller;
        c.isEnabled = enabled;
        c.isCopyEnabled = copyEnabled;
        c.copyLabel = std::move(copyLabel);
        c.copyShot = [this] {
            ++copies;
            return true;
        };
        c.onHover = [this](bool hovering) { reports << hovering; };
        anchor.configure(std::move(c));
    }

    CaptureResult capture;
    TestHost host;
    ShotHoverAnchor anchor;
    ShotHoverPreviewController* controller = nullptr;
    QList<bool> reports;
    int copies = 0;
};

class ShotHoverPreviewControllerTest : public ::testing::Test {
public:
    // The service owns the binding, but a raw pointer is kept so tests can press it and read
    // grabbed. runUntilIdle lets work the anchors queued during configuration finish before any
    // test runs.
    ShotHoverPreviewControllerTest()
    {
        auto owned = std::make_unique<TestBinding>();
        binding = owned.get();
        hoverCopy = std::make_unique<HoverCopyShortcutService>(std::move(owned));
        controller = std::make_unique<ShotHoverPreviewController>(scheduler, *hoverCopy, presenter);
        a = std::make_unique<Thumbnail>(scheduler, window, *controller, u"Alpha"_s);
        b = std::make_unique<Thumbnail>(scheduler, window, *controller, u"Beta"_s);
        scheduler.runUntilIdle();
    }

    // The pointer comes to rest on `thumbnail` (and leaves the others).
    void pointTo(Thumbnail& thumbnail)
    {
        for (Thumbnail* t : {a.get(), b.get()}) {
            t->host.pointerInside = t == &thumbnail;
            // Every host flag is set before any exit, and only a hovering anchor is told to exit.
            if (t != &thumbnail && t->anchor.isHovering())
                t->anchor.pointerExited();
        }
        thumbnail.anchor.pointerEntered();
    }

    ManualScheduler scheduler;
    TestWindow window;
    TestPresenter presenter;
    TestBinding* binding = nullptr;
    std::unique_ptr<HoverCopyShortcutService> hoverCopy;
    std::unique_ptr<ShotHoverPreviewController> controller;
    std::unique_ptr<Thumbnail> a, b;
};

// The grab happens on entry, but the card needs 120 ms: at 119 ms nothing shows and one more
// millisecond shows it. Leaving ends card and grab synchronously. The second false report arrives
// only once queued work runs.
TEST_F(ShotHoverPreviewControllerTest, ClaimsCtrlCAtOnceAndShowsThePreviewAfterTheDelay)
{
    pointTo(*a);
    EXPECT_EQ(a->reports, QList<bool>{true});
    EXPECT_TRUE(binding->grabbed) << "Ctrl+C is claimed before the preview shows";
    scheduler.advance(119ms);
    EXPECT_FALSE(presenter.isShown());
    scheduler.advance(1ms);
    ASSERT_TRUE(presenter.isShown());
    EXPECT_EQ(presenter.shown->capture.id, a->capture.id);
    EXPECT_TRUE(presenter.shown->canCopy);

    binding->press();
    EXPECT_EQ(a->copies, 1);
    EXPECT_TRUE(binding->grabbed) << "a copy through the preview keeps it";

    a->host.pointerInside = false;
    a->anchor.pointerExited();
    EXPECT_FALSE(presenter.isShown());
    EXPECT_FALSE(binding->grabbed) << "Ctrl+C goes back to the focused application at once";
    scheduler.runUntilIdle();
    EXPECT_EQ(a->reports, (QList<bool>{true, false, false})) << "at once, then deferred from the dismissal";
}

// Entering b hands the claim to b's anchor at once and restarts the delay. Nothing shows at 120
// ms, when a's delay would have ended, and b's card appears at 180 ms as the only presentation.
TEST_F(ShotHoverPreviewControllerTest, MovingFromAToBDuringTheDelayShowsOnlyB)
{
    pointTo(*a);
    scheduler.advance(60ms);
    pointTo(*b);
    EXPECT_EQ(hoverCopy->owner(), b->anchor.owner());
    scheduler.advance(60ms);
    EXPECT_FALSE(presenter.isShown()) << "A's presentation never happens";
    scheduler.advance(60ms);
    ASSERT_TRUE(presenter.isShown());
    EXPECT_EQ(presenter.shown->capture.id, b->capture.id);
    EXPECT_EQ(presenter.shows, 1);
}

TEST_F(ShotHoverPreviewControllerTest, AStaleHoverIsDroppedAndAskedAgain)
{
    struct Case {
        const char* name;
        std::function<void(ShotHoverPreviewControllerTest&)> during;  // what happens during the delay
        bool showsLater;  // the anchor re-checks and, still resting, the preview shows a delay later
    };
    // Each row disturbs the hover 50 ms into the delay. Changed geometry drops the pending show,
    // but the anchor re-checks while the pointer rests, so the claim returns and a fresh 120 ms
    // shows the card. A lost pointer, a hidden panel or a closing panel ends the hover for good.
    const Case cases[] = {
        {"panel moved", [](auto& t) { t.window.rect.translate(0, -4); Q_EMIT t.window.moved(); }, true},
        {"panel resized", [](auto& t) { t.window.rect.setHeight(170); Q_EMIT t.window.resized(); }, true},
        {"thumbnail shifted", [](auto& t) { t.a->host.bounds.translate(-20, 0); }, true},
        {"panel frame changed without notice", [](auto& t) { t.window.rect.translate(3, 0); }, true},
        {"pointer left without an event", [](auto& t) { t.a->host.pointerInside = false; }, false},
        {"panel hidden", [](auto& t) { t.window.visible = false; Q_EMIT t.window.visibilityChanged(); }, false},
        {"panel closing", [](auto& t) { Q_EMIT t.window.closing(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one fixture, so the geometry is reset before each row.
        window.rect = QRectF(536, 720, 440, 180);
        window.visible = true;
        a->host.bounds = QRect(24, 120, 72, 38);
        pointTo(*a);
        scheduler.advance(50ms);
        c.during(*this);
        scheduler.advance(70ms);
        EXPECT_FALSE(presenter.isShown());
        scheduler.runUntilIdle();
        EXPECT_EQ(binding->grabbed, c.showsLater) << "the claim never outlives its thumbnail";
        scheduler.advance(120ms);
        EXPECT_EQ(presenter.isShown(), c.showsLater);
        // Dismiss and exit so the next row starts with no card and no claim.
        controller->dismiss();
        a->host.pointerInside = false;
        a->anchor.pointerExited();
        scheduler.runUntilIdle();
        EXPECT_FALSE(binding->grabbed);
    }
}

// A move of a shown panel closes the card and releases Ctrl+C synchronously; the queued re-check
// then reclaims it.
TEST_F(ShotHoverPreviewControllerTest, AMovedPanelClosesAShownPreviewAtOnce)
{
    pointTo(*a);
    scheduler.advance(120ms);
    ASSERT_TRUE(presenter.isShown());
    window.rect.translate(10, 0);
    Q_EMIT window.moved();
    EXPECT_FALSE(presenter.isShown());
    EXPECT_FALSE(binding->grabbed);
    scheduler.runUntilIdle();  // the anchor re-checks: the pointer still rests there
    EXPECT_TRUE(binding->grabbed);
    scheduler.advance(120ms);
    EXPECT_TRUE(presenter.isShown());
}

// b owns nothing, so its dismissals and hint updates, like a foreign id, must leave a's card and
// claim alone.
TEST_F(ShotHoverPreviewControllerTest, ForeignOrIdleDismissalsAndUnchangedHintsChangeNothing)
{
    controller->dismiss(QUuid::createUuid());
    pointTo(*a);
    scheduler.advance(120ms);
    controller->dismiss(b->anchor.owner());
    EXPECT_TRUE(presenter.isShown());
    controller->updateHints(b->anchor.owner(), false, u"Other"_s, u"Other"_s);
    EXPECT_EQ(presenter.shown->copyLabel, u"Copy shot"_s);
    EXPECT_TRUE(binding->grabbed);

    // New labels pass on in place; the claim is untouched.
    a->configure(true, true, u"Copy 2 shots"_s);
    EXPECT_EQ(presenter.shown->copyLabel, u"Copy 2 shots"_s);
    EXPECT_EQ(presenter.shows, 1) << "no new panel";
    EXPECT_TRUE(binding->grabbed);
    // Copy turned off: the claim ends, the card drops its Ctrl+C line.
    a->configure(true, false, u"Copy 2 shots"_s);
    EXPECT_FALSE(binding->grabbed);
    EXPECT_FALSE(presenter.shown->canCopy);
}

TEST_F(ShotHoverPreviewControllerTest, CopyDisabledPreviewsWithoutClaiming)
{
    a->configure(true, false);
    pointTo(*a);
    EXPECT_FALSE(binding->grabbed);
    scheduler.advance(120ms);
    ASSERT_TRUE(presenter.isShown());
    EXPECT_FALSE(presenter.shown->canCopy);
}

// No time passes, so the press comes during the delay with no card shown. The guarded copy
// re-tests isPointerInside, sees false, copies nothing and drops the claim.
TEST_F(ShotHoverPreviewControllerTest, TheGuardedCopyRefusesOnceThePointerIsOff)
{
    pointTo(*a);
    // Another application's window now covers the thumbnail: the re-test says outside.
    a->host.pointerInside = false;
    binding->press();
    EXPECT_EQ(a->copies, 0);
    EXPECT_FALSE(binding->grabbed) << "a refused press releases Ctrl+C";
}

TEST_F(ShotHoverPreviewControllerTest, DisablingOrAnotherShotStopsTheHover)
{
    pointTo(*a);
    scheduler.advance(120ms);
    a->configure(false);
    EXPECT_FALSE(presenter.isShown());
    EXPECT_FALSE(binding->grabbed);
    scheduler.runUntilIdle();
    EXPECT_EQ(a->reports.last(), false);

    // Re-enabled under a resting pointer: hover begins on the next turn without motion.
    a->configure(true);
    scheduler.runUntilIdle();
    EXPECT_TRUE(a->anchor.isHovering());
    EXPECT_TRUE(binding->grabbed);
}

TEST_F(ShotHoverPreviewControllerTest, NothingIsShownForAPanelOnNoScreen)
{
    window.screen.reset();
    pointTo(*a);
    scheduler.advance(120ms);
    EXPECT_FALSE(presenter.isShown());
    EXPECT_TRUE(binding->grabbed) << "owner and claim stay until the next dismissal";
}

// The expected frames fit a margin of 8. In the first row the 320-wide card is centred on the
// thumbnail centre 736, giving x 576, and its bottom sits 8 above the shelf top: 777 - 8 - 264 =
// 505. The right clamp is 1512 - 8 - 320 = 1184. A 200-high screen caps the height at 200 - 16 =
// 184, and a shelf at 260 pushes y below 8, so y is held at 8.
TEST(ShotHoverPreviewFrameTest, CardIsCentredBelowThePanelAndKeptOnScreen)
{
    struct Case {
        const char* name;
        QRectF thumbnail, shelf, screen;
        QRectF expected;
    };
    const QSizeF card(320, 264);
    const QRectF screen(0, 0, 1512, 957);
    const Case cases[] = {
        {"centred under the thumbnail", {700, 800, 72, 38}, {536, 777, 440, 180}, screen, {576, 505, 320, 264}},
        {"clamped at the left edge", {2, 800, 72, 38}, {0, 777, 440, 180}, screen, {8, 505, 320, 264}},
        {"clamped at the right edge", {1480, 800, 30, 38}, {1072, 777, 440, 180}, screen, {1184, 505, 320, 264}},
        {"short screen shrinks the card", {700, 100, 72, 38}, {536, 80, 440, 180}, {0, 0, 1512, 200},
         {576, 8, 320, 184}},
        {"little room below lifts the card", {700, 300, 72, 38}, {536, 260, 440, 180}, screen,
         {576, 8, 320, 264}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShotHoverPreviewController::previewFrame(c.thumbnail, c.shelf, c.screen, card), c.expected) << c.name;
}

}  // namespace
