#pragma once

namespace corvalume {

// A cubic Bézier timing curve from (0, 0) to (1, 1) with control points (x1, y1) and (x2, y2): maps the
// linear progress of a timed animation to its eased progress. Evaluation allocates nothing, so it can run
// in every frame step.
class TimingCurve {
public:
    constexpr TimingCurve(double x1, double y1, double x2, double y2) : m_x1(x1), m_y1(y1), m_x2(x2), m_y2(y2) {}

    static constexpr TimingCurve linear() { return {0.0, 0.0, 1.0, 1.0}; }
    static constexpr TimingCurve easeIn() { return {0.42, 0.0, 1.0, 1.0}; }
    static constexpr TimingCurve easeOut() { return {0.0, 0.0, 0.58, 1.0}; }
    static constexpr TimingCurve easeInOut() { return {0.42, 0.0, 0.58, 1.0}; }

    // Eased progress for a linear progress; the input is clamped to 0 … 1, and 0 and 1 map to themselves.
    double value(double progress) const;

    // Eased progress of an animation of `duration` seconds that started at `start`, at time `now`: 0 before
    // the start, 1 from the end on (and for a duration that is not positive).
    double valueAt(double start, double duration, double now) const;

    friend constexpr bool operator==(const TimingCurve&, const TimingCurve&) = default;

private:
    double sampleX(double t) const;
    double sampleY(double t) const;
    double slopeX(double t) const;

    double m_x1;
    double m_y1;
    double m_x2;
    double m_y2;
};

}  // namespace corvalume
