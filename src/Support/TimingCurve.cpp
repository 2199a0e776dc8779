#include "Support/TimingCurve.h"

#include <algorithm>
#include <cmath>

namespace corvalume {

namespace {

constexpr double tolerance = 1e-7;
constexpr int newtonSteps = 8;
constexpr int bisectionSteps = 60;

// One coordinate of a Bézier curve from 0 to 1 with control values a and b, at parameter t.
double bezier(double a, double b, double t)
{
    const double u = 1.0 - t;
    return 3.0 * u * u * t * a + 3.0 * u * t * t * b + t * t * t;
}

double bezierSlope(double a, double b, double t)
{
    const double u = 1.0 - t;
    return 3.0 * u * u * a + 6.0 * u * t * (b - a) + 3.0 * t * t * (1.0 - b);
}

}  // namespace

double TimingCurve::sampleX(double t) const
{
    return bezier(m_x1, m_x2, t);
}

double TimingCurve::sampleY(double t) const
{
    return bezier(m_y1, m_y2, t);
}

double TimingCurve::slopeX(double t) const
{
    return bezierSlope(m_x1, m_x2, t);
}

double TimingCurve::value(double progress) const
{
    if (!(progress > 0.0))
        return 0.0;
    if (progress >= 1.0)
        return 1.0;

    // Find t with x(t) = progress: Newton's method first, bisection when the slope is too flat.
    double t = progress;
    for (int i = 0; i < newtonSteps; ++i) {
        const double error = sampleX(t) - progress;
        if (std::abs(error) < tolerance)
            return sampleY(t);
        const double slope = slopeX(t);
        if (std::abs(slope) < 1e-6)
            break;
        t = std::clamp(t - error / slope, 0.0, 1.0);
    }
    double low = 0.0;
    double high = 1.0;
    t = progress;
    for (int i = 0; i < bisectionSteps; ++i) {
        const double x = sampleX(t);
        if (std::abs(x - progress) < tolerance)
            break;
        (x < progress ? low : high) = t;
        t = (low + high) / 2.0;
    }
    return sampleY(t);
}

double TimingCurve::valueAt(double start, double duration, double now) const
{
    if (!(duration > 0.0))
        return 1.0;
    return value((now - start) / duration);
}

}  // namespace corvalume
