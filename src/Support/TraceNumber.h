#pragma once

#include <QString>

namespace corvalume {

// A double as the geometry traces write it: the shortest decimal that reads back to the same value,
// always with a fractional part ("268.0", "0.25", "-0.0"); in exponent form ("1e-05", "1.5e+16") below
// 1e-4 or above 2^53 in magnitude; "nan", "inf" and "-inf" as such.
QString traceNumber(double value);

}  // namespace corvalume
