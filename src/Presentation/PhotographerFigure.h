#pragma once

#include "Models/PhotographerPose.h"

#include <QPointF>
#include <QSizeF>

namespace corvalume {

// The parts of the mascot that a pose or the hover changes, in its 100 x 120 design box (origin top left,
// y down, angles in degrees clockwise). The rest of the figure is fixed.
struct PhotographerFigure {
    static constexpr double designWidth = 100;
    static constexpr double designHeight = 120;

    double tilt = 0;          // the whole figure, about the box's bottom centre
    double lift = 0;          // the whole figure, upwards
    double cameraLift = 0;    // camera and hands, negative is upward
    double eyeHeight = 9;
    QPointF printCentre{73, 85};
    double printRotation = -10;
    double printScale = 1;
    double printOpacity = 0;

    friend bool operator==(const PhotographerFigure&, const PhotographerFigure&) = default;

    // The figure at rest in `pose`. Reduce Motion leaves out the tilt and the hover lift.
    static PhotographerFigure forPose(PhotographerPose pose, bool hovered, bool reduceMotion);
    // Between `from` (t = 0) and `to` (t = 1); t may overshoot, the print's opacity stays within 0...1.
    static PhotographerFigure interpolated(const PhotographerFigure& from, const PhotographerFigure& to, double t);

    // The mascot's frame for an expansion progress (clamped to 0...1): 14 x 16.8 collapsed, 26 x 31.2 expanded.
    static QSizeF size(double expansion);
};

// One change of the figure on its way: a pose change springs (response 0.28 s, damping fraction 0.78), a
// hover change eases out over 0.16 s.
struct PhotographerTransition {
    enum class Curve { poseSpring, hoverEaseOut };

    static constexpr double springResponse = 0.28;
    static constexpr double springDampingFraction = 0.78;
    static constexpr double hoverDuration = 0.16;

    PhotographerFigure from;
    PhotographerFigure to;
    double startTime = 0;
    Curve curve = Curve::poseSpring;

    // How far along the change is at `time`: 0 at the start, exactly 1 once it is over.
    double fraction(double time) const;
    // The ease-out is over after its duration, the spring once it rests within a thousandth.
    bool isFinished(double time) const;
    PhotographerFigure sample(double time) const { return PhotographerFigure::interpolated(from, to, fraction(time)); }
};

}  // namespace corvalume
