#pragma once

#include <QtGlobal>

namespace corvalume {

// A process a test started, to signal while it runs and never after. A bare process id is not safe to
// signal: QProcess::processId() is 0 once Qt has seen the process end, and kill(0, ...) signals the
// caller's whole process group (the test program, ctest, and the script and shell that started them); a
// negative id names a group as well; and once a process has ended and been reaped, its id may soon name
// another process. The handle is a pidfd taken from the id while the process certainly runs (or at worst
// waits, ended, for its parent to reap it): it names that process alone, and a signal through it reaches
// nothing once the process is gone.
//
// Every call is a plain system call, without allocation, so a forked child may use a handle as well.
class ProcessHandle {
public:
    // Names no process.
    ProcessHandle() = default;
    // The process that holds `pid` now. None for 0 or a negative id, nor when no process holds it.
    explicit ProcessHandle(qint64 pid);
    // The same, but only when that process started at `startTicks` (clock ticks after boot, field 22 of
    // /proc/PID/stat): for a process a test found rather than started, whose id may have been taken by
    // another process since it was found.
    ProcessHandle(qint64 pid, qint64 startTicks);
    ~ProcessHandle();
    ProcessHandle(ProcessHandle&& other) noexcept;
    ProcessHandle& operator=(ProcessHandle&& other) noexcept;
    ProcessHandle(const ProcessHandle&) = delete;
    ProcessHandle& operator=(const ProcessHandle&) = delete;

    // Whether it names a process, running or not.
    bool isValid() const { return m_fd >= 0; }
    // The id the process had when the handle was taken; 0 when it names none.
    qint64 pid() const { return m_pid; }
    // Sends `signal` to the process (0 only asks whether it could); true when the signal was delivered.
    // Nothing is sent by a handle that names no process, nor to a process that has ended and been reaped.
    bool signal(int signal) const;
    // Whether the process has ended: gone, or a zombie waiting for its parent. True when it names none.
    bool hasEnded() const;

private:
    void reset();

    int m_fd = -1;
    qint64 m_pid = 0;
};

// The start time of the process that holds `pid` now, in clock ticks after boot; -1 when none holds it.
qint64 processStartTicks(qint64 pid);

}  // namespace corvalume
