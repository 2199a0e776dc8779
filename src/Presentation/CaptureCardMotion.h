#pragma once

#include <QRectF>

#include <optional>

// The capture card's animations as pure functions of their progress (0 to 1; values outside are clamped):
// the entrance out of the captured window (or a scale-in without one), the flight into the shelf, and the
// slide that sends the image of a drag nobody took back to the card. Rectangles are in the y-up screen space
// of CaptureCardGeometry.
namespace corvalume::CaptureCardMotion {

// One frame of a card animation.
struct Sample {
    QRectF frame;               // the card window's rectangle
    double alpha = 1;           // the card window's opacity
    double visualProgress = 0;  // the transition view's progress, 0 to 1
    double flash = 0;           // strength of the white flash over the card, 0 to 1
};

inline constexpr double entranceDuration = 0.46;  // seconds
inline constexpr double flightDuration = 0.52;    // seconds
inline constexpr double slideBackDuration = 0.3;  // seconds

// With `from` (the captured window): the card rests on the window and flashes during the first 26 % of
// the progress, then moves to `to` while turning from screenshot into card. Without it: the card scales
// and fades in, rising 10 points into place.
Sample entrance(const std::optional<QRectF>& from, const QRectF& to, double progress);

// From `from` to `to` on an upward arc that is highest halfway; the visual progress is linear.
Sample flight(const QRectF& from, const QRectF& to, double progress);

// The drag image's rectangle on its way back from where the drag was let go (`from`) to where it started
// (`to`): a straight line, fast at first and settling gently into place.
QRectF slideBack(const QRectF& from, const QRectF& to, double progress);

}  // namespace corvalume::CaptureCardMotion
