/*
 * Builds the mascot's figure for each pose, blends two figures field by field, and times a
 * transition between them. A transition converts time into a fraction, either from a pose spring
 * running from 0 to 1 or from an ease-out curve for hover changes. sample then interpolates every
 * field between from and to at that fraction. The spring is rebuilt from the start time on each
 * call, so a transition keeps no running state and its value depends only on the time asked for.
 */
#include "Presentation/PhotographerFigure.h"

#include "Support/Spring.h"
#include "Support/TimingCurve.h"

#include <algorithm>
#include <cmath>

namespace corvalume {

namespace {

double lerp(double a, double b, double t)
{
    return a + (b - a) * t;
}

// The figure's pose spring and hover curve.
constexpr SpringParameters poseSpring{PhotographerTransition::springResponse, PhotographerTransition::springDampingFraction};
// Passed to the spring's settle test, against the 0...1 span.
constexpr double settleTolerance = 1e-3;

}  // namespace

PhotographerFigure PhotographerFigure::forPose(PhotographerPose pose, bool hovered, bool reduceMotion)
{
    // Any field a pose leaves alone keeps the struct's default, so an idle, unhovered figure
    // equals a default one.
    PhotographerFigure figure;
    switch (pose) {
    case PhotographerPose::idle:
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
    // Only the opacity is clamped. A spring overshoot carries the other fields past `to` and back.
    figure.printOpacity = std::clamp(lerp(from.printOpacity, to.printOpacity, t), 0.0, 1.0);
    return figure;
}

QSizeF PhotographerFigure::size(double expansion)
{
    // A non-finite expansion counts as collapsed. Example: 0.5 gives width 20 and height 20 × 120
    // / 100 = 24.
    const double progress = std::isfinite(expansion) ? std::clamp(expansion, 0.0, 1.0) : 0.0;
    const double width = 14 + 12 * progress;
    return QSizeF(width, width * designHeight / designWidth);
}

bool PhotographerTransition::isFinished(double time) const
{
    if (curve == Curve::hoverEaseOut)
        return time - startTime >= hoverDuration;
    // A spring at rest at 0, aimed at 1 at the start time, so its value is the transition's own
    // fraction.
    SpringMotion spring(poseSpring, 0, startTime);
    spring.retarget(1, startTime);
    // The strict comparison keeps a transition unfinished at the very instant it starts.
    return time > startTime && spring.isSettled(time, settleTolerance);
}

double PhotographerTransition::fraction(double time) const
{
    if (time <= startTime)
        return 0;
    // Once finished, the fraction is held at 1 rather than at the spring's near-1 value.
    if (isFinished(time))
        return 1;
    if (curve == Curve::hoverEaseOut)
        return TimingCurve::easeOut().valueAt(startTime, hoverDuration, time);
    SpringMotion spring(poseSpring, 0, startTime);
    spring.retarget(1, startTime);
    return spring.value(time);
}

}  // namespace corvalume
