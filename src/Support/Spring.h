#pragma once

namespace corvalume {

// A damped spring described the way the views name it: `response`, the period in seconds of the undamped
// oscillation, and `dampingFraction`, 1 for critical damping, below 1 for a bounce.
struct SpringParameters {
    double response = 0.55;
    double dampingFraction = 0.825;

    double angularFrequency() const;  // 2π / response
};

// One value moved by a spring towards a target, in closed form: the state at any time is computed from
// the time the spring was last aimed, so stepping frames never accumulates error. Re-aiming mid-flight
// keeps the current value and velocity, so a reversal has no jump. Allocates nothing.
class SpringMotion {
public:
    struct Sample {
        double value = 0.0;
        double velocity = 0.0;  // units per second
    };

    // At rest at `value`, at time `now` (FrameClock seconds).
    SpringMotion(SpringParameters parameters, double value, double now);

    // Aims at `target` from the state at `now`. With `immediately` (Reduce Motion), the value jumps to the
    // target and rests there. Returns the state at `now`.
    Sample retarget(double target, double now, bool immediately = false);

    Sample sample(double now) const;
    double value(double now) const { return sample(now).value; }

    // True when, at `now`, the value is within `tolerance` of the target and moves slower than `tolerance`
    // per second (a spring at rest on its target is always settled).
    bool isSettled(double now, double tolerance = 1e-3) const;

    double target() const { return m_target; }
    const SpringParameters& parameters() const { return m_parameters; }

private:
    SpringParameters m_parameters;
    double m_target;
    double m_initialValue;
    double m_initialVelocity = 0.0;
    double m_startTime;
};

}  // namespace corvalume
