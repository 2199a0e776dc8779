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

// Appends `line` to the file at `path`, creating it when it does not exist; failures are ignored.
void append(const QString& path, const QByteArray& line);

// The path in `variable`, or empty when it is not set.
QString pathFromEnvironment(const char* variable);

// One line of the card's trace: time, phase, x, y, width and height of the card, its alpha, each number
// as traceNumber() writes it.
QByteArray cardLine(double time, QStringView phase, const QRectF& frame, double alpha);

}  // namespace corvalume::GeometryTrace
