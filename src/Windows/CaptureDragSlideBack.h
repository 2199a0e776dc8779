#pragma once

#include <QPixmap>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>

class QLabel;

namespace corvalume {

class FrameClock;
class FrameTicker;

// Sends the image of a card drag that nobody took back to where the drag started, as the system's own
// drags do elsewhere: the image shows where the drag was let go, slides back over 0.3 s, easing out, and
// goes; only then is the drag's end reported. Its window is frameless and override-redirect like the card's
// (placed exactly, above every window, never activated) and lets the pointer through. With a compositor the
// image's clear parts show the desktop; without one they are cut away by a mask. With Reduce Motion nothing
// moves and the end is reported at once.
class CaptureDragSlideBack final {
public:
    // `reduceMotion` is asked as a slide starts and on every frame; `isCompositing` as a slide starts. Absent:
    // motion is never reduced, no compositor.
    CaptureDragSlideBack(std::unique_ptr<FrameClock> clock, std::unique_ptr<FrameTicker> ticker,
                         std::function<bool()> reduceMotion = {}, std::function<bool()> isCompositing = {});
    ~CaptureDragSlideBack();
    CaptureDragSlideBack(const CaptureDragSlideBack&) = delete;
    CaptureDragSlideBack& operator=(const CaptureDragSlideBack&) = delete;

    // Shows `image` at `from` and slides it to `to` (rectangles in the y-up screen space of
    // CaptureCardGeometry), then hides it and calls `done`. A slide still running is ended first, its `done`
    // called.
    void slide(const QPixmap& image, const QRectF& from, const QRectF& to, std::function<void()> done);
    bool isSliding() const { return m_slide.has_value(); }

    // The window that carries the image.
    QLabel& window() { return *m_window; }

private:
    struct Slide {
        QRectF from;
        QRectF to;
        double start = 0;
        std::function<void()> done;
    };

    void step();
    void place(const QRectF& frame);
    void finish();

    std::unique_ptr<FrameClock> m_clock;
    std::unique_ptr<FrameTicker> m_ticker;
    std::function<bool()> m_reduceMotion;
    std::function<bool()> m_isCompositing;
    std::unique_ptr<QLabel> m_window;
    std::optional<Slide> m_slide;
};

}  // namespace corvalume
