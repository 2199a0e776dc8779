#include "Platform/Linux/ProcfsProcessTable.h"

#include <QFile>

#include <cerrno>
#include <csignal>

namespace corvalume {

bool ProcfsProcessTable::isRunning(qint32 pid)
{
    if (pid <= 0)
        return false;
    // Signal 0 only checks that the process exists; EPERM means it exists under another user.
    if (::kill(pid, 0) != 0 && errno != EPERM)
        return false;
    // A process that has exited but not been reaped yet is a zombie: it no longer runs.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;  // no /proc to ask: existing is running
    const QByteArray line = stat.read(4096);
    const qsizetype end = line.lastIndexOf(')');  // the name before it may hold anything
    if (end < 0 || end + 2 >= line.size())
        return true;
    const char state = line.at(end + 2);
    return state != 'Z' && state != 'X' && state != 'x';
}

}  // namespace corvalume
