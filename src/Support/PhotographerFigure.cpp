/*
 * Computes where a small figure's parts sit in each pose and how it moves between poses. forPose
 * gives a pose's target values, adjusted for hover and reduced motion. interpolated blends two
 * such figures by a fraction. PhotographerTransition turns the time since its start into that
 * fraction, along either a fixed-length ease-out or an underdamped spring. size scales the drawing
 * by an expansion held within 0 to 1.
 */
#include "Support/PhotographerFigure.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace corvalume {

namespace {

double lerp(double a, double b, double t)
{
    return a + (b - a) * t;
}

// The spring's step response: underdamped, it overshoots a little before it rests at 1.
double springStep(double t)
{
    // springResponse is the spring's period, so omega is its angular frequency; a real damped
    // frequency needs the damping fraction below 1.
    const double omega = 2 * std::numbers::pi / PhotographerTransition::springResponse;
    const double zeta = PhotographerTransition::springDampingFraction;
    const double damped = omega * std::sqrt(1 - zeta * zeta);
    const double envelope = std::exp(-zeta * omega * t);
    // At t = 0 this gives 1 - (1 + 0) = 0, and it rises toward 1 as the envelope decays.
    return 1 - envelope * (std::cos(damped * t) + zeta * omega / damped * std::sin(damped * t));
}

// The ease-out cubic Bézier (0, 0) (0, 0) (0.58, 1) (1, 1), solved for x by bisection.
double easeOut(double x)
{
    const auto bezier = [](double a, double b, double s) {
        const double u = 1 - s;
        return 3 * u * u * s * a + 3 * u * s * s * b + s * s * s;
    };
    // Bisection finds the curve parameter whose x equals the input; 40 halvings narrow it to
    // 2^-40.
    double low = 0, high = 1, s = x;
    for (int i = 0; i < 40; ++i) {
        s = (low + high) / 2;
        if (bezier(0, 0.58, s) < x)
            low = s;
        else
            high = s;
    }
    // The parameter found is then fed to the curve's y controls, 0 and 1.
    return bezier(0, 1, s);
}

}  // namespace

PhotographerFigure PhotographerFigure::forPose(PhotographerPose pose, bool hovered, bool reduceMotion)
{
    PhotographerFigure figure;
    switch (pose) {
    case PhotographerPose::idle:
        // The hover lean happens only when motion is not reduced.
        if (hovered && !reduceMotion) {
            figure.tilt = -5;
            figure.lift = 2;
        }
        break;
    case PhotographerPose::framing:
        figure.cameraLift = -22;
        figure.eyeHeight = 5;
        break;
    case PhotographerPose::holding:
        figure.printOpacity = 1;
        break;
    case PhotographerPose::shelving:
        figure.tilt = reduceMotion ? 0 : 5;
        figure.printCentre = QPointF(76, 112);
        figure.printRotation = 14;
        figure.printScale = 0.32;
        break;
    }
    return figure;
}

PhotographerFigure PhotographerFigure::interpolated(const PhotographerFigure& from, const PhotographerFigure& to,
                                                    double t)
{
    PhotographerFigure figure;
    figure.tilt = lerp(from.tilt, to.tilt, t);
    figure.lift = lerp(from.lift, to.lift, t);
    figure.cameraLift = lerp(from.cameraLift, to.cameraLift, t);
    figure.eyeHeight = lerp(from.eyeHeight, to.eyeHeight, t);
    figure.printCentre = QPointF(lerp(from.printCentre.x(), to.printCentre.x(), t),
                                 lerp(from.printCentre.y(), to.printCentre.y(), t));
    figure.printRotation = lerp(from.printRotation, to.printRotation, t);
    figure.printScale = lerp(from.printScale, to.printScale, t);
    // A spring fraction above 1 extrapolates past the target; only opacity is clamped so it stays
    // valid.
    figure.printOpacity = std::clamp(lerp(from.printOpacity, to.printOpacity, t), 0.0, 1.0);
    return figure;
}

QSizeF PhotographerFigure::size(double expansion)
{
    // NaN or infinity counts as 0. Width goes from 14 to 26: 0.5 gives 20. Height keeps the
    // design's aspect ratio.
    const double progress = std::isfinite(expansion) ? std::clamp(expansion, 0.0, 1.0) : 0.0;
    const double width = 14 + 12 * progress;
    return QSizeF(width, width * designHeight / designWidth);
}

double PhotographerTransition::duration() const
{
    if (curve == Curve::hoverEaseOut)
        return hoverDuration;
    // Until the spring's swing has died down to a thousandth.
    const double omega = 2 * std::numbers::pi / springResponse;
    // The envelope exp(-zeta·omega·t) reaches 1/1000 at t = ln(1000)/(zeta·omega).
    return std::log(1000.0) / (springDampingFraction * omega);
}

double PhotographerTransition::fraction(double time) const
{
    const double elapsed = time - startTime;
    if (elapsed <= 0)
        return 0;
    // The spring's remaining swing is cut off here, so the end value is exactly 1.
    if (elapsed >= duration())
        return 1;
    // For the ease-out, duration equals hoverDuration, so its input stays within 0 to 1.
    return curve == Curve::hoverEaseOut ? easeOut(elapsed / hoverDuration) : springStep(elapsed);
}

bool PhotographerTransition::isFinished(double time) const
{
    return time - startTime >= duration();
}

}  // namespace corvalume
