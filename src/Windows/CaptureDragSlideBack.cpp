/*
 * Slides the image of a drag that nobody took from where it was let go back to its start, in a
 * frameless label window that lets the pointer through. A frame ticker calls step on each frame;
 * step measures progress against the clock and moves the window, and finish hides it and runs the
 * slide's `done`. Starting a new slide first ends the running one through finish, so the old
 * `done` runs before the new state replaces it.
 */
#include "Windows/CaptureDragSlideBack.h"

#include "Presentation/CaptureCardMotion.h"
#include "Support/FrameClock.h"
#include "Support/FrameTicker.h"
#include "Support/ScreenSpace.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QLabel>

#include <algorithm>

namespace corvalume {

CaptureDragSlideBack::CaptureDragSlideBack(std::unique_ptr<FrameClock> clock, std::unique_ptr<FrameTicker> ticker,
                                           std::function<bool()> reduceMotion, std::function<bool()> isCompositing)
    : m_clock(std::move(clock))
    , m_ticker(std::move(ticker))
    , m_reduceMotion(reduceMotion ? std::move(reduceMotion) : [] { return false; })
    , m_isCompositing(isCompositing ? std::move(isCompositing) : [] { return false; })
    , m_window(std::make_unique<QLabel>(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint
                                                      | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus
                                                      | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint))
{
    m_window->setWindowTitle(QStringLiteral("Corvalume drag image"));
    m_window->setAttribute(Qt::WA_ShowWithoutActivating);
    m_window->setAttribute(Qt::WA_TranslucentBackground);
    m_window->setAttribute(Qt::WA_X11NetWmWindowTypeDND);
    m_window->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The ticker drives the whole animation; the destructor clears this callback before stopping,
    // so no frame can reach a destroyed object.
    m_ticker->onFrame = [this] { step(); };
}

CaptureDragSlideBack::~CaptureDragSlideBack()
{
    // A slide still pending here is dropped without its `done` being called.
    m_ticker->onFrame = {};
    m_ticker->stop();
}

void CaptureDragSlideBack::slide(const QPixmap& image, const QRectF& from, const QRectF& to,
                                 std::function<void()> done)
{
    // Ends any running slide, calling its `done`; with Reduce Motion the new `done` then runs at
    // once and no window is shown.
    finish();
    if (m_reduceMotion()) {
        if (done)
            done();
        return;
    }
    // The start time is taken from the injected clock, and step measures elapsed time against it.
    m_slide = Slide{from, to, m_clock->now(), std::move(done)};
    m_window->setPixmap(image);
    place(from);
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {  // only X11 shapes windows
        // Without a compositor the clear parts would show black: the image's own outline is the window.
        const QBitmap outline = m_isCompositing() ? QBitmap() : image.mask();
        if (outline.isNull())
            m_window->clearMask();
        else
            m_window->setMask(QBitmap::fromPixmap(outline.scaled(m_window->size())));
    }
    m_window->show();
    m_window->raise();
    m_ticker->start();
}

void CaptureDragSlideBack::step()
{
    if (!m_slide) {
        m_ticker->stop();
        return;
    }
    // Elapsed time as a fraction of the slide's length: halfway through the duration gives 0.5.
    const double elapsed = (m_clock->now() - m_slide->start) / CaptureCardMotion::slideBackDuration;
    // The clamp holds a late frame at 1 and an early one at 0; turning Reduce Motion on mid-slide
    // jumps to the end on the next frame.
    const double p = m_reduceMotion() ? 1.0 : std::clamp(elapsed, 0.0, 1.0);
    place(CaptureCardMotion::slideBack(m_slide->from, m_slide->to, p));
    // The last position is placed before finish hides the window.
    if (p >= 1)
        finish();
}

void CaptureDragSlideBack::place(const QRectF& frame)
{
    // Slide rectangles are in y-up screen space; ScreenSpace converts them to Qt window geometry.
    m_window->setGeometry(ScreenSpace::current().toQtWindow(frame));
}

void CaptureDragSlideBack::finish()
{
    // Repeated calls do nothing, so slide can call this whether or not a slide is running.
    if (!m_slide)
        return;
    m_ticker->stop();
    m_window->hide();
    // `done` is moved out and the slide cleared before it runs, so `done` may start a new slide
    // without its state being overwritten mid-call.
    const std::function<void()> done = std::move(m_slide->done);
    m_slide.reset();
    if (done)
        done();
}

}  // namespace corvalume
