#pragma once

#include "Support/TimingCurve.h"

namespace corvalume {

// A value that moves to each new target over a fixed duration along a timing curve (a hover fade, a
// pressed dim). Changing the target mid-way starts the new move from where the value is, so nothing
// jumps. Pure arithmetic on FrameClock seconds; allocates nothing.
class EasedValue {
public:
    EasedValue(double value, double duration, TimingCurve curve = TimingCurve::easeOut())
        : m_from(value), m_to(value), m_duration(duration), m_curve(curve)
    {
    }

    // Moves towards `target` from its value at `now`. With `immediately` (Reduce Motion, or a change the
    // views do not animate) it is at the target at once.
    void setTarget(double target, double now, bool immediately = false)
    {
        m_from = immediately ? target : value(now);
        m_to = target;
        m_start = now;
    }

    double value(double now) const
    {
        return m_from + (m_to - m_from) * m_curve.valueAt(m_start, m_duration, now);
    }
    bool isSettled(double now) const { return m_from == m_to || now >= m_start + m_duration; }
    double target() const { return m_to; }

private:
    double m_from;
    double m_to;
    double m_start = 0.0;
    double m_duration;
    TimingCurve m_curve;
};

}  // namespace corvalume
