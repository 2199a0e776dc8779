/*
 * Moves a value towards a target along the closed-form solution of a damped spring. retarget()
 * samples the state at `now` and stores it as the initial displacement and velocity with a new
 * start time. sample() then evaluates the underdamped, critical or overdamped solution from that
 * stored state alone.
 */
#include "Support/Spring.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace corvalume {

namespace {

constexpr double minimumResponse = 1e-3;

}  // namespace

double SpringParameters::angularFrequency() const
{
    return 2.0 * std::numbers::pi / std::max(response, minimumResponse);
}

SpringMotion::SpringMotion(SpringParameters parameters, double value, double now)
    : m_parameters(parameters), m_target(value), m_initialValue(value), m_startTime(now)
{
}

SpringMotion::Sample SpringMotion::retarget(double target, double now, bool immediately)
{
    // Starting at the target with no velocity makes x0 and v0 zero, so every later sample is the
    // target.
    const Sample current = immediately ? Sample{target, 0.0} : sample(now);
    m_target = target;
    m_initialValue = current.value;
    m_initialVelocity = current.velocity;
    m_startTime = now;
    return current;
}

SpringMotion::Sample SpringMotion::sample(double now) const
{
    // Times before the start clamp to 0 and give the initial state.
    const double t = std::max(0.0, now - m_startTime);
    const double omega = m_parameters.angularFrequency();
    const double zeta = std::max(0.0, m_parameters.dampingFraction);
    const double x0 = m_initialValue - m_target;  // displacement from the target
    const double v0 = m_initialVelocity;

    double x = 0.0;
    double v = 0.0;
    if (zeta < 1.0) {
        // With the defaults, ω = 2π / 0.55 ≈ 11.42 and ωd ≈ 11.42 × √(1 − 0.825²) ≈ 6.45. The
        // envelope decays at ζω ≈ 9.42 per second.
        const double omegaD = omega * std::sqrt(1.0 - zeta * zeta);
        const double decay = std::exp(-zeta * omega * t);
        // b is chosen so that the velocity at t = 0 equals v0.
        const double b = (v0 + zeta * omega * x0) / omegaD;
        const double c = std::cos(omegaD * t);
        const double s = std::sin(omegaD * t);
        x = decay * (x0 * c + b * s);
        v = decay * ((b * omegaD - zeta * omega * x0) * c - (x0 * omegaD + zeta * omega * b) * s);
    } else if (zeta == 1.0) {
        const double decay = std::exp(-omega * t);
        const double b = v0 + omega * x0;
        x = decay * (x0 + b * t);
        v = decay * (b - omega * (x0 + b * t));
    } else {
        // Overdamped: two real decay rates.
        const double root = omega * std::sqrt(zeta * zeta - 1.0);
        const double r1 = -zeta * omega + root;
        const double r2 = -zeta * omega - root;
        // c1 + c2 = x0 and c1·r1 + c2·r2 = v0, solved for the two coefficients.
        const double c2 = (v0 - r1 * x0) / (r2 - r1);
        const double c1 = x0 - c2;
        x = c1 * std::exp(r1 * t) + c2 * std::exp(r2 * t);
        v = c1 * r1 * std::exp(r1 * t) + c2 * r2 * std::exp(r2 * t);
    }
    return {m_target + x, v};
}

bool SpringMotion::isSettled(double now, double tolerance) const
{
    const Sample s = sample(now);
    return std::abs(s.value - m_target) < tolerance && std::abs(s.velocity) < tolerance;
}

}  // namespace corvalume
