#pragma once

#include <QByteArray>
#include <QRectF>
#include <QString>
#include <QStringView>

// The diagnostic geometry traces: lines appended to the file an environment variable names. Nothing here
// reports a failure; a trace never changes what the windows do.
namespace corvalume::GeometryTrace {

// The environment variable that names the capture card's trace file.
inline constexpr char cardVariable[] = "CORVALUME_CARD_GEOMETRY_LOG";

// The shortest decimal that reads back to the same double, always with a fractional part ("268.0",
// "0.25", "-0.0"); in exponent form ("1e-05", "1.5e+16") below 1e-4 or above 2^53 in magnitude.
QString number(double value);

// Appends `line` to the file at `path`, creating it when it does not exist; failures are ignored.
void append(const QString& path, const QByteArray& line);

// The path in `variable`, or empty when it is not set.
QString pathFromEnvironment(const char* variable);

// One line of the card's trace: time, phase, x, y, width and height of the card, its alpha.
QByteArray cardLine(double time, QStringView phase, const QRectF& frame, double alpha);

}  // namespace corvalume::GeometryTrace
