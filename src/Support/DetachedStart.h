#pragma once

#include "Support/Result.h"

#include <QString>
#include <QStringList>

namespace corvalume {

// Starts `program` with `arguments` (an argument list: no shell reads them) as a process of its own, which
// outlives this one, and returns its process id or why it did not start.
//
// It inherits no descriptor but the three standard ones. Its input is /dev/null. Its output and error
// output go where this process's go while that is a terminal or a file: someone reads them there, and a
// user who started this program from a terminal sees a relaunched instance's messages where the first
// one's were. A pipe or a socket is not passed on: whoever holds its other end (a shell pipeline, a test
// runner, a supervisor) waits for it to close, and would wait for a process that is not this one's to
// end; such output goes to /dev/null instead.
Result<qint64> startDetached(const QString& program, const QStringList& arguments);

}  // namespace corvalume
