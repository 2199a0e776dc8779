// A handle signals the process it names while that runs, and nothing once it has ended and been reaped;
// an id that names no single process is refused. Each case runs in a child that leads a process group of
// its own, so that a signal gone astray to the caller's group ends or stops that child, not the test run.
#include "Harness/ProcessHandle.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace corvalume {
namespace {

// Runs `body` in a forked child that leads a process group of its own and says how the child ended:
// "exit N" with the body's result, or the signal that ended or stopped it. The body makes only system
// calls, as a child forked from a program with threads must.
std::string endingOfChildInOwnGroup(int (*body)())
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::setpgid(0, 0);
        ::_exit(body());
    }
    const ProcessHandle handle(child);
    if (!handle.isValid())
        return "no child";
    int status = 0;
    pid_t waited;
    do
        waited = ::waitpid(child, &status, WUNTRACED);
    while (waited < 0 && errno == EINTR);
    if (waited != child)
        return "not waited for";
    if (WIFSTOPPED(status)) {
        handle.signal(SIGKILL);
        ::waitpid(child, nullptr, 0);
        return "stopped by signal " + std::to_string(WSTOPSIG(status));
    }
    if (WIFSIGNALED(status))
        return "ended by signal " + std::to_string(WTERMSIG(status));
    return "exit " + std::to_string(WEXITSTATUS(status));
}

// A grandchild that waits until `gate` is closed, then exits.
pid_t startGatedProcess(int gate[2])
{
    if (::pipe(gate) != 0)
        return -1;
    const pid_t gated = ::fork();
    if (gated == 0) {
        ::close(gate[1]);
        char byte;
        (void)!::read(gate[0], &byte, 1);
        ::_exit(0);
    }
    ::close(gate[0]);
    return gated;
}

// Ended and reaped: no signal reaches anything, however strong.
int signalsAfterTheEnd()
{
    int gate[2];
    const pid_t gated = startGatedProcess(gate);
    const ProcessHandle handle(gated);
    if (!handle.isValid() || handle.pid() != gated)
        return 10;
    if (handle.hasEnded())
        return 11;
    ::close(gate[1]);
    int status = 0;
    if (::waitpid(gated, &status, 0) != gated || !WIFEXITED(status))
        return 12;
    if (!handle.hasEnded())
        return 13;
    for (const int signal : {SIGTERM, SIGKILL, SIGSTOP, SIGCONT, 0}) {
        if (handle.signal(signal))
            return 14;
    }
    return 0;
}

// Running: the signal reaches it, and it has ended once it is reaped.
int signalWhileItRuns()
{
    int gate[2];
    const pid_t gated = startGatedProcess(gate);
    const ProcessHandle handle(gated);
    if (!handle.signal(0) || !handle.signal(SIGKILL))
        return 20;
    int status = 0;
    if (::waitpid(gated, &status, 0) != gated || !WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL)
        return 21;
    ::close(gate[1]);
    return handle.hasEnded() ? 0 : 22;
}

// 0 is what QProcess says once it has seen its process end, and signals the caller's group; a negative id
// names a group. Neither is taken. The handle that names nothing signals nothing, and has ended.
int idsOfGroupsRefused()
{
    for (const qint64 id : {qint64(0), -qint64(::getpgrp())}) {
        const ProcessHandle handle(id);
        if (handle.isValid() || handle.pid() != 0 || !handle.hasEnded())
            return 30;
        if (handle.signal(SIGSTOP) || handle.signal(SIGKILL))
            return 31;
    }
    // -1 would name every process the test may signal: asked with no signal only.
    const ProcessHandle everyone(-1);
    if (everyone.isValid() || everyone.signal(0))
        return 32;
    const ProcessHandle none;
    if (none.signal(SIGKILL) || !none.hasEnded())
        return 33;
    return 0;
}

TEST(ProcessHandle, SignalsItsProcessWhileItRunsAndNothingElse)
{
    struct Case {
        const char* name;
        int (*body)();
    };
    const Case cases[] = {
        {"ended and reaped", signalsAfterTheEnd},
        {"running", signalWhileItRuns},
        {"0 and negative ids", idsOfGroupsRefused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The child outlives what its handle was asked to do: its group was not signalled.
        EXPECT_EQ(endingOfChildInOwnGroup(c.body), "exit 0");
    }
}

TEST(ProcessHandle, AFoundProcessIsNamedOnlyWhenItsStartTimeMatches)
{
    const qint64 self = ::getpid();
    const qint64 started = processStartTicks(self);
    ASSERT_GT(started, 0);
    EXPECT_TRUE(ProcessHandle(self, started).isValid());
    EXPECT_FALSE(ProcessHandle(self, started + 1).isValid()) << "another process that took the id";
    EXPECT_EQ(processStartTicks(0), -1);
    EXPECT_EQ(processStartTicks(-5), -1);
}

}  // namespace
}  // namespace corvalume
