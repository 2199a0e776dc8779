/*
 * Computes each frame of the card's entrance, flight and slide-back from a clamped progress by
 * interpolating rectangles through eased curves.
 */
#include "Presentation/CaptureCardMotion.h"

#include "Support/TimingCurve.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace corvalume::CaptureCardMotion {

namespace {

constexpr double flashShare = 0.26;
constexpr double scaleInInset = 0.055;
constexpr double scaleInDrop = 10;
constexpr double fadeInRate = 4;
constexpr double arcLimit = 55;
constexpr double arcFactor = 0.12;

double clamped(double value)
{
    return std::max(0.0, std::min(1.0, value));
}

// Each of x, y, width and height on its own; `t` is not clamped. The ends are returned as given, so the
// last frame of an animation is its target to the bit.
QRectF interpolated(const QRectF& a, const QRectF& b, double t)
{
    if (t == 0)
        return a;
    if (t == 1)
        return b;
    return {a.x() + (b.x() - a.x()) * t, a.y() + (b.y() - a.y()) * t, a.width() + (b.width() - a.width()) * t,
            a.height() + (b.height() - a.height()) * t};
}

double easeOutCubic(double t)
{
    // Fast start and gentle finish: 0.5 maps to 0.875.
    return 1 - std::pow(1 - t, 3);
}

}  // namespace

Sample entrance(const std::optional<QRectF>& from, const QRectF& to, double progress)
{
    const double p = clamped(progress);
    if (!from) {
        // Without a source window, the card starts 5.5 % inset on each side and 10 points lower in
        // the y-up space, so it grows and rises into place.
        const double dx = scaleInInset * to.width();
        const double dy = scaleInInset * to.height();
        const QRectF start(to.x() + dx, to.y() + dy - scaleInDrop, to.width() - 2 * dx, to.height() - 2 * dy);
        // Opacity reaches 1 at a quarter of the progress.
        return {interpolated(start, to, easeOutCubic(p)), std::min(1.0, fadeInRate * p), 1, 0};
    }
    // Movement waits for the flash: q is 0 up to p = 0.26 and reaches 1 at p = 1.
    const double q = clamped((p - flashShare) / (1 - flashShare));
    // One half sine: the flash peaks at 1 at p = 0.13 and is back to 0 at 0.26.
    const double flash = p < flashShare ? std::sin(std::numbers::pi * p / flashShare) : 0;
    return {interpolated(*from, to, easeOutCubic(q)), 1, q, flash};
}

Sample flight(const QRectF& from, const QRectF& to, double progress)
{
    const double p = clamped(progress);
    const double s = p * p * (3 - 2 * p);
    QRectF frame = interpolated(from, to, s);
    const QPointF delta = to.center() - from.center();
    const double distance = std::hypot(delta.x(), delta.y());
    // The arc is 12 % of the centre distance, capped at 55 points, so 300 points gives 36.
    const double lift = std::min(arcLimit, arcFactor * distance);
    // This is skipped at the ends, so the first and last frames stay exactly on from and to.
    if (s > 0 && s < 1)
        frame.moveTop(frame.y() + lift * std::sin(std::numbers::pi * s));
    return {frame, 1, p, 0};
}

QRectF slideBack(const QRectF& from, const QRectF& to, double progress)
{
    return interpolated(from, to, TimingCurve::easeOut().value(clamped(progress)));
}

}  // namespace corvalume::CaptureCardMotion
