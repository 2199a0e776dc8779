/*
 * Writes diagnostic trace lines. Each append opens the file in append mode and closes it again, so
 * nothing stays open between lines. cardLine formats one record as space-separated fields ending
 * in a newline.
 */
#include "Support/GeometryTrace.h"

#include "Support/TraceNumber.h"

#include <QFile>

namespace corvalume::GeometryTrace {

void append(const QString& path, const QByteArray& line)
{
    // An empty path means tracing is off, so no file is touched.
    if (path.isEmpty())
        return;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(line);
}

QString pathFromEnvironment(const char* variable)
{
    return qEnvironmentVariable(variable);
}

QByteArray cardLine(double time, QStringView phase, const QRectF& frame, double alpha)
{
    const QString line = traceNumber(time) + u' ' + phase.toString() + u' ' + traceNumber(frame.x()) + u' '
        + traceNumber(frame.y()) + u' ' + traceNumber(frame.width()) + u' ' + traceNumber(frame.height()) + u' '
        + traceNumber(alpha) + u'\n';
    return line.toUtf8();
}

}  // namespace corvalume::GeometryTrace
