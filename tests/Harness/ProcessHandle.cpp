#include "ProcessHandle.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

namespace corvalume {

namespace {

int openPidfd(qint64 pid)
{
    if (pid <= 0 || pid > qint64(INT32_MAX))
        return -1;
    return int(::syscall(SYS_pidfd_open, pid_t(pid), 0u));
}

}  // namespace

// pidfd_open sets close-on-exec: a program the test starts next does not inherit the handle.
ProcessHandle::ProcessHandle(qint64 pid) : m_fd(openPidfd(pid)), m_pid(m_fd >= 0 ? pid : 0) {}

ProcessHandle::ProcessHandle(qint64 pid, qint64 startTicks) : ProcessHandle(pid)
{
    // The handle names whatever held the id when it was taken. Read after it, the start time tells whether
    // that was the process found: were it another, its start time would be later.
    if (isValid() && processStartTicks(pid) != startTicks)
        reset();
}

ProcessHandle::~ProcessHandle()
{
    reset();
}

ProcessHandle::ProcessHandle(ProcessHandle&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_pid(std::exchange(other.m_pid, 0))
{
}

ProcessHandle& ProcessHandle::operator=(ProcessHandle&& other) noexcept
{
    if (this != &other) {
        reset();
        m_fd = std::exchange(other.m_fd, -1);
        m_pid = std::exchange(other.m_pid, 0);
    }
    return *this;
}

void ProcessHandle::reset()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_pid = 0;
}

bool ProcessHandle::signal(int signal) const
{
    if (m_fd < 0)
        return false;
    return ::syscall(SYS_pidfd_send_signal, m_fd, signal, nullptr, 0u) == 0;
}

bool ProcessHandle::hasEnded() const
{
    if (m_fd < 0)
        return true;
    // A pidfd reads as ready once its process has exited.
    pollfd ready{m_fd, POLLIN, 0};
    int result;
    do
        result = ::poll(&ready, 1, 0);
    while (result < 0 && errno == EINTR);
    return result != 0;
}

qint64 processStartTicks(qint64 pid)
{
    if (pid <= 0)
        return -1;
    char path[40];
    std::snprintf(path, sizeof path, "/proc/%lld/stat", static_cast<long long>(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    char line[1024];
    ssize_t length;
    do
        length = ::read(fd, line, sizeof line - 1);
    while (length < 0 && errno == EINTR);
    ::close(fd);
    if (length <= 0)
        return -1;
    // "pid (name) state ppid ...": the name may hold anything but the last ")"; the start time is the 20th
    // field after it.
    qsizetype at = length;
    while (at > 0 && line[at - 1] != ')')
        --at;
    if (at == 0)
        return -1;
    int field = 0;
    for (; at < length && field < 20; ++at) {
        if (line[at] == ' ')
            ++field;
    }
    if (field < 20)
        return -1;
    qint64 ticks = 0;
    bool digits = false;
    for (; at < length && line[at] >= '0' && line[at] <= '9'; ++at, digits = true)
        ticks = ticks * 10 + (line[at] - '0');
    return digits ? ticks : -1;
}

}  // namespace corvalume
