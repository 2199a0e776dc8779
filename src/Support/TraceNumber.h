#pragma once

#include <QString>

namespace corvalume {

// A double as the geometry traces write it: the shortest decimal that reads back to the same value,
// always with a fractional part or an exponent (1.0, 0.25, 1e-05, 1e+16, -0.0, nan, inf).
QString traceNumber(double value);

}  // namespace corvalume
