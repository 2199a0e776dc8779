/*
 * Evaluates a critically damped spring on a 0...1 progress, and a two-axis size spring built from
 * two of them. A NotchMotion keeps only its target, start progress, start velocity and start time,
 * and computes every sample from these in closed form. So retarget first samples the old curve at
 * the given time, then restarts the curve from that position and speed. NotchSizeMotion turns a
 * size into a fraction per axis between its minimum and maximum, runs one NotchMotion per axis,
 * and maps each sample back to points.
 */
#include "Presentation/NotchMotion.h"

#include <algorithm>
#include <cmath>

namespace corvalume {

double NotchMotion::bounded(double value)
{
    if (!std::isfinite(value))
        return 0;
    return std::clamp(value, 0.0, 1.0);
}

NotchMotion::NotchMotion(double progress, double time)
{
    reset(progress, time);
}

void NotchMotion::reset(double progress, double time)
{
    target = bounded(progress);
    initialProgress = target;
    initialVelocity = 0;
    startTime = time;
}

NotchMotion::Sample NotchMotion::retarget(double newTarget, double time, bool reduceMotion)
{
    const double goal = bounded(newTarget);
    if (reduceMotion) {
        reset(goal, time);
    } else {
        const Sample now = sample(time);
        target = goal;
        initialProgress = now.progress;
        initialVelocity = now.velocity;
        startTime = time;
    }
    return sample(time);
}

NotchMotion::Sample NotchMotion::sample(double time) const
{
    // A time before the last aim is evaluated as the start itself.
    const double tau = std::max(0.0, time - startTime);
    const double x0 = initialProgress - target;
    const double v0 = initialVelocity;
    const double omega = frequency;
    // With x0 the offset from target, position is target + (x0 + b·τ)·e^(−ωτ). Example: from 0 to
    // 1 at ω = 40, b = −40, and at τ = 0.05 the raw progress is about 0.594 at speed about 10.8.
    const double b = v0 + omega * x0;
    const double e = std::exp(-omega * tau);
    const double raw = target + (x0 + b * tau) * e;
    double velocity = (v0 - omega * b * tau) * e;
    const double progress = bounded(raw);
    // Pinned against an end of the range: no motion further out.
    if ((raw < 0 && velocity < 0) || (raw > 1 && velocity > 0))
        velocity = 0;
    // Close enough and slow enough counts as done: the sample snaps to the target with zero speed.
    if (std::abs(progress - target) < settleDistance && std::abs(velocity) < settleSpeed)
        return {target, 0, true};
    return {progress, velocity, false};
}

double NotchSizeMotion::fraction(double value, double from, double to)
{
    // An empty or inverted range gives 0. A fraction outside 0...1 is later clamped by the axis
    // spring, so sizes beyond the bounds stop at them.
    return from < to ? (value - from) / (to - from) : 0;
}

NotchSizeMotion::NotchSizeMotion(const QSizeF& size, const QSizeF& minimum, const QSizeF& maximum, double time)
    : minimum(minimum)
    , maximum(maximum)
    , widthMotion(fraction(size.width(), minimum.width(), maximum.width()), time)
    , heightMotion(fraction(size.height(), minimum.height(), maximum.height()), time)
{
}

NotchSizeMotion::Sample NotchSizeMotion::retarget(const QSizeF& size, double time, bool reduceMotion)
{
    widthMotion.retarget(fraction(size.width(), minimum.width(), maximum.width()), time, reduceMotion);
    heightMotion.retarget(fraction(size.height(), minimum.height(), maximum.height()), time, reduceMotion);
    return sample(time);
}

NotchSizeMotion::Sample NotchSizeMotion::sample(double time) const
{
    const NotchMotion::Sample w = widthMotion.sample(time);
    const NotchMotion::Sample h = heightMotion.sample(time);
    const double spanW = maximum.width() - minimum.width();
    const double spanH = maximum.height() - minimum.height();
    // Velocity is scaled by each span into points per second. The size settles only when both axes
    // have.
    return {QSizeF(minimum.width() + spanW * w.progress, minimum.height() + spanH * h.progress),
            QPointF(spanW * w.velocity, spanH * h.velocity), w.isSettled && h.isSettled};
}

}  // namespace corvalume
