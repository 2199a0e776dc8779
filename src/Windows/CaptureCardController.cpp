/*
 * Shows each capture as a card window near its source window, then moves it through an entrance, a
 * flight to the shelf or the notch, and a fading hand-off, all driven by one frame-paced animation
 * engine. present picks a screen and a preview frame, then either animates the entrance or shows
 * the preview at once. landInShelf flies the card to its target; arrive runs the caller's
 * completion, then fades the card out and dismisses it. Drags hide the window and bring the
 * preview back if the capture is still pending. Callbacks carry the capture ID and a QPointer, so
 * calls that arrive late for an old card or a destroyed controller do nothing.
 */
#include "Windows/CaptureCardController.h"

#include "Presentation/CaptureCardGeometry.h"
#include "Presentation/NotchGeometry.h"
#include "Stores/CaptureStore.h"
#include "Support/FrameClock.h"
#include "Support/FrameTicker.h"
#include "Support/GeometryTrace.h"
#include "Support/ScreenSpace.h"
#include "Windows/CaptureCardPanel.h"
#include "Windows/CaptureCardSurface.h"
#include "Windows/CaptureCardWindow.h"
#include "Windows/CaptureDragSlideBack.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace corvalume {

using CaptureCardMotion::Sample;
using Style = CaptureCardTransition::Style;

namespace {

double mainDisplayTop(const CaptureCardScreens& screens)
{
    // With no screens the top is 0. A primary frame of (0, 0, 1440, 900) in the y-up space gives a
    // top of 900.
    if (screens.screens.empty())
        return 0;
    const QRectF& primary = screens.screens.front().frame;
    return primary.y() + primary.height();
}

bool isFlightTarget(const QRectF& rect)
{
    // Infinite or NaN coordinates, and zero or negative sizes, are rejected; landInShelf then
    // dismisses the card without a flight.
    return std::isfinite(rect.width()) && std::isfinite(rect.height()) && std::isfinite(rect.x())
        && std::isfinite(rect.y()) && rect.width() > 0 && rect.height() > 0;
}

// Monotonic seconds from the steady clock, the time line of the product's scheduler.
class SteadyFrameClock final : public FrameClock {
public:
    double now() const override
    {
        // Seconds since the monotonic clock's epoch, as a double.
        return std::chrono::duration<double>(MonotonicClock::now().time_since_epoch()).count();
    }
};

// The application's screens, the primary one first (its top edge is the top of the y-up space), as the
// notch geometry sees them and with their visible frames.
struct ApplicationScreens {
    std::vector<NotchScreen> notch;
    std::vector<QRectF> visibleFrames;
};

ApplicationScreens applicationScreens()
{
    const ScreenSpace space = ScreenSpace::current();
    QList<QScreen*> screens = QGuiApplication::screens();
    QScreen* primary = QGuiApplication::primaryScreen();
    // The stable partition moves the primary screen to the front and keeps the others in the
    // toolkit's order.
    std::stable_partition(screens.begin(), screens.end(), [primary](QScreen* screen) { return screen == primary; });
    ApplicationScreens result;
    for (QScreen* screen : screens) {
        // Qt's y-down geometry is converted into the y-up space the card geometry uses.
        result.notch.push_back({.name = screen->name(),
                                .frame = space.fromQt(QRectF(screen->geometry())),
                                .isPrimary = screen == primary});
        result.visibleFrames.push_back(space.fromQt(QRectF(screen->availableGeometry())));
    }
    return result;
}

// Frames at the refresh rate of the screen `window` is on, wherever it moves.
void followScreenOf(QtFrameTicker& ticker, QWidget& window)
{
    // A weak pointer, so the ticker falls back to the primary screen once the window is gone.
    ticker.setScreenSource([window = QPointer<QWidget>(&window)] {
        return window ? window->screen() : QGuiApplication::primaryScreen();
    });
}

}  // namespace

CaptureCardScreens CaptureCardScreens::from(const std::vector<NotchScreen>& screens,
                                            const std::vector<QRectF>& visibleFrames)
{
    CaptureCardScreens result;
    for (std::size_t i = 0; i < screens.size(); ++i)
        result.screens.push_back({screens[i].frame, i < visibleFrames.size() ? visibleFrames[i] : screens[i].frame});
    if (const std::optional<std::size_t> preferred = NotchGeometry::preferredScreen(screens))
        result.preferred = int(*preferred);
    return result;
}

CaptureCardEnvironment CaptureCardEnvironment::standard(CaptureStore& store, std::function<bool()> isCompositing,
                                                        std::function<void()> returnKeyboardFocus,
                                                        std::function<bool()> reduceMotion, DragExecution execDrag)
{
    CaptureCardEnvironment environment;
    auto slideTicker = std::make_unique<QtFrameTicker>();
    // A reference is kept because the ticker's ownership moves into the slide-back, and the ticker
    // must then be pointed at the slide-back's window.
    QtFrameTicker& slideFrames = *slideTicker;
    auto slideBack = std::make_unique<CaptureDragSlideBack>(
        std::make_unique<SteadyFrameClock>(), std::move(slideTicker), std::move(reduceMotion), isCompositing);
    followScreenOf(slideFrames, slideBack->window());
    auto window = std::make_unique<CaptureCardWindow>(store, std::move(isCompositing), std::move(slideBack));
    window->returnKeyboardFocus = std::move(returnKeyboardFocus);
    window->execDrag = std::move(execDrag);
    auto ticker = std::make_unique<QtFrameTicker>();
    followScreenOf(*ticker, window->panel());
    environment.ticker = std::move(ticker);
    environment.surface = std::move(window);
    // Screens are read again on every call, so added or rearranged displays are seen.
    environment.screens = [] {
        const ApplicationScreens screens = applicationScreens();
        return CaptureCardScreens::from(screens.notch, screens.visibleFrames);
    };
    environment.clock = std::make_unique<SteadyFrameClock>();
    environment.notchFrame = [](QSizeF size) -> std::optional<QRectF> {
        const std::vector<NotchScreen> screens = applicationScreens().notch;
        const std::optional<std::size_t> preferred = NotchGeometry::preferredScreen(screens);
        if (!preferred)
            return std::nullopt;
        // The card vanishes under the top edge of the notch area.
        return NotchGeometry::frame(screens[*preferred], size);
    };
    environment.tracePath = [] { return GeometryTrace::pathFromEnvironment(GeometryTrace::cardVariable); };
    return environment;
}

CaptureCardController::CaptureCardController(CaptureStore& store, bool presentsWindow,
                                             std::function<bool()> reduceMotion, QObject* parent)
    : CaptureCardController(store, presentsWindow, reduceMotion,
                            CaptureCardEnvironment::standard(store, {}, {}, reduceMotion), parent)
{
}

CaptureCardController::CaptureCardController(CaptureStore& store, bool presentsWindow,
                                             std::function<bool()> reduceMotion, CaptureCardEnvironment environment,
                                             QObject* parent)
    : QObject(parent)
    , m_store(&store)
    , m_presentsWindow(presentsWindow)
    , m_reduceMotion(reduceMotion ? std::move(reduceMotion) : [] { return false; })
    , m_surface(std::move(environment.surface))
    , m_environment(std::move(environment))
{
    const QPointer<CaptureStore> weakStore(&store);
    // Escape dismisses the store's pending capture; the weak pointer makes this a no-op once the
    // store is gone.
    m_surface->onEscape = [weakStore] {
        if (weakStore)
            weakStore->dismissPendingCapture();
    };
    m_environment.ticker->onFrame = [this] { step(); };
}

CaptureCardController::~CaptureCardController()
{
    // Cancelling first, then clearing both callbacks, keeps the ticker and the surface from
    // calling into a destroyed controller.
    cancelAnimation();
    m_environment.ticker->onFrame = nullptr;
    m_surface->onEscape = nullptr;
}

// --- Presenting

void CaptureCardController::present(const CaptureResult& capture)
{
    // The same ID means the capture has completed: the content is updated, and the running motion
    // continues.
    const bool isNew = m_captureID != capture.id;
    if (isNew)
        cancelAnimation();
    m_captureID = capture.id;

    const QPointer<CaptureCardController> self(this);
    const QUuid id = capture.id;
    m_surface->setLiveContent(
        capture,
        [self, id] {
            if (self)
                self->beginDrag(id);
        },
        [self, id](bool accepted) {
            if (self)
                self->endDrag(id, accepted);
        });
    if (!isNew)
        return;  // the completed result of the card's capture: new content, same window, same motion

    const CaptureCardScreens screens = m_environment.screens();
    const double top = mainDisplayTop(screens);
    std::vector<QRectF> frames;
    for (const CaptureCardScreen& screen : screens.screens)
        frames.push_back(screen.frame);
    // The screen is chosen from the source window's frame, with the preferred screen, or the
    // first, as the fallback.
    const std::optional<int> index = CaptureCardGeometry::screenIndex(capture.sourceWindowFrame, frames, top,
                                                                      screens.preferred.value_or(0));
    if (!index) {
        // Nowhere to show the card: the capture goes straight onto the shelf.
        if (m_store)
            m_store->acceptPendingCapture();
        return;
    }
    const CaptureCardScreen& screen = screens.screens[std::size_t(*index)];
    m_previewFrame
        = CaptureCardGeometry::previewFrame(cardSize, capture.sourceWindowFrame, screen.visibleFrame, top);

    m_surface->setAlpha(1);
    m_surface->setIgnoresMouse(false);
    m_surface->setFrame(m_previewFrame);
    m_surface->showLiveContent();
    m_surface->snapshotLiveContent(cardSize);
    // Whether a screenshot is available decides whether the entrance can start from the source
    // window.
    const bool hasScreenshot = m_surface->setTransitionScreenshot(capture.id, capture.pngData);

    if (m_reduceMotion()) {
        showLivePreview();
    } else {
        const std::optional<QRectF> source = entranceSource(capture, screen, top, hasScreenshot);
        const QRectF target = m_previewFrame;
        m_phase = u"entrance"_s;
        animate(CaptureCardMotion::entranceDuration, Style::entrance,
                [source, target](double p) { return CaptureCardMotion::entrance(source, target, p); },
                [self] {
                    if (self)
                        self->showLivePreview();
                });
    }
    // Only a controller that presents its window brings it to the front.
    if (m_presentsWindow)
        m_surface->orderFront();
}

std::optional<QRectF> CaptureCardController::entranceSource(const CaptureResult& capture,
                                                            const CaptureCardScreen& screen, double top,
                                                            bool hasScreenshot) const
{
    // The entrance starts at the source window only when there is a screenshot and a usable source
    // frame; otherwise it starts without a source.
    if (!hasScreenshot || !capture.sourceWindowFrame || !CaptureCardGeometry::isUsable(*capture.sourceWindowFrame))
        return std::nullopt;
    const QRectF flipped = CaptureCardGeometry::appKitFrame(*capture.sourceWindowFrame, top);
    const QRectF& s = screen.frame;
    // A strict overlap test, so a window that only touches the screen's edge does not count.
    const bool overlaps = flipped.x() < s.x() + s.width() && s.x() < flipped.x() + flipped.width()
        && flipped.y() < s.y() + s.height() && s.y() < flipped.y() + flipped.height();
    // A window more than twice the screen's size in either direction is rejected: a
    // 3000-pixel-wide window on a 1440-pixel screen enters without a source.
    if (!overlaps || flipped.width() > 2 * s.width() || flipped.height() > 2 * s.height())
        return std::nullopt;
    return flipped;
}

void CaptureCardController::showLivePreview()
{
    // Nothing happens once the card is dismissed or its live content is gone.
    if (!m_captureID || !m_surface->hasLiveContent())
        return;
    m_surface->showLiveContent();
    m_surface->setFrame(m_previewFrame);
    m_surface->setAlpha(1);
    m_surface->setIgnoresMouse(false);
    m_phase = u"preview"_s;
    trace(m_phase);
}

// --- Drags of the card's screenshot

void CaptureCardController::beginDrag(const QUuid& id)
{
    // A drag from a card that has since been replaced is ignored.
    if (m_captureID != id)
        return;
    cancelAnimation();
    m_isDragging = true;
    if (m_store)
        m_store->beginCardDrag();
    // Only the drag image follows the pointer. The window is hidden, never destroyed: the drag's nested
    // event loop still runs inside its view.
    m_surface->orderOut();
}

void CaptureCardController::endDrag(const QUuid& id, bool accepted)
{
    // The drag flag is cleared whatever the ID, so a stale drag cannot leave it set.
    m_isDragging = false;
    if (!m_store)
        return;
    m_store->endCardDrag(accepted);
    const std::optional<CaptureResult>& pending = m_store->pendingCapture();
    // The preview comes back only when the store's pending capture is still this card's capture.
    if (m_captureID == id && pending && pending->id == id) {
        showLivePreview();
        if (m_presentsWindow)
            m_surface->orderFront();
    }
}

// --- Leaving

void CaptureCardController::dismiss()
{
    // dismiss is reached from inside arrive's completion; only the ID is cleared here, and arrive
    // itself runs the fade.
    if (m_isHandingOff) {
        // The landing's completion accepted the capture; the hand-off fade finishes the dismissal.
        m_captureID.reset();
        return;
    }
    cancelAnimation();
    m_captureID.reset();
    m_isDragging = false;
    m_phase = u"idle"_s;
    m_surface->orderOut();
    // Alpha and mouse handling are reset so the next present starts from a visible, clickable
    // surface.
    m_surface->setAlpha(1);
    m_surface->setIgnoresMouse(false);
}

void CaptureCardController::landInShelf(std::function<void()> completion)
{
    // With no card, or while it is dragged, nothing happens and the completion is not called.
    if (!m_captureID || m_isDragging)
        return;
    cancelAnimation();

    std::optional<QRectF> target;
    // The shelf's landing frame is preferred. The notch is used only when the shelf does not open
    // after a capture.
    if (m_store && m_store->shelfLandingFrame())
        target = m_store->shelfLandingFrame();
    else if (m_store && !m_store->openShelfAfterCapture() && m_environment.notchFrame)
        target = m_environment.notchFrame(notchLandingSize);

    // Without a flight, the card is dismissed and the completion runs at once.
    if (m_reduceMotion() || !target || !isFlightTarget(*target)) {
        dismiss();
        if (completion)
            completion();
        return;
    }
    if (m_surface->hasLiveContent() && m_surface->isShowingLiveContent())
        m_surface->snapshotLiveContent(cardSize);  // the card as it looks now, completed result included

    const QRectF start = m_surface->frame();
    const QRectF end = *target;
    const QUuid id = *m_captureID;
    const QPointer<CaptureCardController> self(this);
    m_phase = u"flight"_s;
    animate(CaptureCardMotion::flightDuration, Style::landing,
            [start, end](double p) { return CaptureCardMotion::flight(start, end, p); },
            [self, id, completion = std::move(completion), end] {
                if (self)
                    self->arrive(id, completion, end);
            });
}

void CaptureCardController::arrive(const QUuid& id, const std::function<void()>& completion, const QRectF& target)
{
    if (m_captureID != id)
        return;
    trace(u"arrived");
    // m_isHandingOff turns a dismiss made during the completion into clearing the ID only.
    m_isHandingOff = true;
    if (completion)
        completion();
    m_isHandingOff = false;
    // A card presented during the completion keeps the window. A cleared ID or the same ID lets
    // the hand-off run.
    if (m_captureID && m_captureID != id)
        return;  // a new card arrived during the completion and keeps the window

    m_captureID.reset();
    m_phase = u"handoff"_s;
    const QPointer<CaptureCardController> self(this);
    // The card stays at the landing frame while the sampled value falls as 1 - p: 0.5 halfway
    // through, and 0 just before the final dismiss.
    animate(
        handOffDuration, Style::landing, [target](double p) { return Sample{target, 1 - p, 1, 0}; },
        [self] {
            if (self)
                self->dismiss();
        });
}

// --- The animation engine

void CaptureCardController::animate(double duration, Style style, std::function<Sample(double)> sample,
                                    std::function<void()> completion)
{
    // The first sample is applied at once, so the card never shows its old frame. Mouse events are
    // ignored while it moves.
    cancelAnimation();
    m_surface->setTransitionStyle(style);
    m_surface->showTransition();
    m_surface->setIgnoresMouse(true);
    apply(sample(0));

    // With no screen to pace frames, the animation jumps to its end and completes synchronously.
    if (m_environment.screens().screens.empty()) {
        // No display to pace the frames: the last one at once.
        apply(sample(1));
        completion();
        return;
    }
    // The current revision is stored, so any later cancelAnimation makes this animation stale.
    m_animation = std::make_shared<const Animation>(Animation{m_animationRevision, m_environment.clock->now(), duration,
                                                              std::move(sample), std::move(completion)});
    m_environment.ticker->start();
}

void CaptureCardController::step()
{
    // Held here: the completion may start the next animation, which replaces m_animation.
    const std::shared_ptr<const Animation> animation = m_animation;
    // With no animation, or a stale one, the ticker stops.
    if (!animation || animation->revision != m_animationRevision) {
        m_environment.ticker->stop();
        return;
    }
    // Starting at 10.00 s with a duration of 0.16 s, a frame at 10.08 s gives 0.5. Progress is
    // clamped to the range 0 to 1, and turning Reduce Motion on mid-animation jumps it to 1.
    const double elapsed = (m_environment.clock->now() - animation->start) / animation->duration;
    const double p = m_reduceMotion() ? 1.0 : std::min(1.0, std::max(0.0, elapsed));
    apply(animation->sample(p));
    trace(m_phase);
    if (p >= 1) {
        // The animation is cancelled before its completion runs, so an animation the completion
        // starts is not cancelled straight away.
        cancelAnimation();
        animation->completion();
    }
}

void CaptureCardController::apply(const Sample& sample)
{
    m_surface->setFrame(sample.frame);
    m_surface->setAlpha(sample.alpha);
    m_surface->setTransitionProgress(sample.visualProgress);
    m_surface->setTransitionFlash(sample.flash);
}

void CaptureCardController::cancelAnimation()
{
    // Bumping the revision invalidates the animation even if a frame for it is already on its way.
    ++m_animationRevision;
    m_animation.reset();
    m_environment.ticker->stop();
}

void CaptureCardController::trace(QStringView label)
{
    const QString path = m_environment.tracePath ? m_environment.tracePath() : QString();
    // Tracing happens only when the environment gives a trace path.
    if (path.isEmpty())
        return;
    GeometryTrace::append(path, GeometryTrace::cardLine(m_environment.clock->now(), label, m_surface->frame(),
                                                        m_surface->alpha()));
}

}  // namespace corvalume
