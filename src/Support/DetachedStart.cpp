#include "Support/DetachedStart.h"

#include <QProcess>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvalume {

namespace {

// Whether a process that outlives this one may keep writing to `fd`: a terminal, /dev/null or a file, which
// nobody waits on to close.
bool passesOn(int fd)
{
    struct stat status {};
    return ::fstat(fd, &status) == 0 && (S_ISCHR(status.st_mode) || S_ISREG(status.st_mode));
}

}  // namespace

Result<qint64> startDetached(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    if (!passesOn(STDOUT_FILENO))
        process.setStandardOutputFile(QProcess::nullDevice());
    if (!passesOn(STDERR_FILENO))
        process.setStandardErrorFile(QProcess::nullDevice());
    // Nothing else this process holds is meant for the program: every descriptor still open without
    // close-on-exec (one a library opened so, or one this process was started with) is marked so now, and
    // the program starts without it. Marked here rather than in the child, as QProcess runs no code of ours
    // between its fork and exec of a detached start.
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
        for (int fd = 3, limit = int(::sysconf(_SC_OPEN_MAX)); fd < limit; ++fd)  // kernels before 5.11
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    qint64 pid = 0;
    if (!process.startDetached(&pid))
        return unexpected(process.errorString());
    return pid;
}

}  // namespace corvalume
