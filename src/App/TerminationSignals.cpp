/*
 * A self-pipe carries SIGTERM and SIGINT to the event loop: the handler writes each signal's
 * number as one byte to a nonblocking pipe found through a process-wide atomic, and a notifier on
 * the read end drains it and calls the callback once per byte. The destructor replaces the
 * handlers before it clears that atomic and closes the pipe.
 */
#include "App/TerminationSignals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace corvalume {

namespace {

constexpr int handledSignals[] = {SIGTERM, SIGINT};

// The pipe's write end for the handler; -1 while no instance is installed.
std::atomic<int> signalWriteEnd{-1};
// One shared set, filled by the constructor and put back by the destructor, which is why only one
// instance installs.
struct sigaction previousActions[std::size(handledSignals)];

extern "C" void writeSignalNumber(int signal)
{
    const int savedErrno = errno;
    const int fd = signalWriteEnd.load(std::memory_order_relaxed);
    if (fd >= 0) {
        const unsigned char number = static_cast<unsigned char>(signal);
        // A full pipe drops the byte: enough signals are already waiting to be read.
        [[maybe_unused]] const ssize_t written = ::write(fd, &number, 1);
    }
    errno = savedErrno;
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void(int signal)> onSignal, Afterwards afterwards,
                                       QObject* parent)
    : QObject(parent), m_onSignal(std::move(onSignal)), m_afterwards(afterwards)
{
    int ends[2];
    // A second instance, or a pipe that cannot be made, leaves m_installed false and the signals
    // as they were.
    if (signalWriteEnd.load() >= 0 || ::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_readEnd = ends[0];
    m_writeEnd = ends[1];
    m_notifier = std::make_unique<QSocketNotifier>(m_readEnd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &TerminationSignals::readPending);
    // Published before the handlers go in, so the first signal already finds the pipe.
    signalWriteEnd.store(m_writeEnd);

    struct sigaction action = {};
    action.sa_handler = writeSignalNumber;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(handledSignals); ++i)
        ::sigaction(handledSignals[i], &action, &previousActions[i]);
    m_installed = true;
}

TerminationSignals::~TerminationSignals()
{
    if (m_installed) {
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        for (std::size_t i = 0; i < std::size(handledSignals); ++i)
            ::sigaction(handledSignals[i], m_afterwards == Afterwards::ignored ? &ignore : &previousActions[i], nullptr);
        signalWriteEnd.store(-1);
    }
    m_notifier.reset();
    if (m_readEnd >= 0)
        ::close(m_readEnd);
    if (m_writeEnd >= 0)
        ::close(m_writeEnd);
}

void TerminationSignals::readPending()
{
    unsigned char numbers[16];
    ssize_t count;
    // Reads in chunks of 16 until the nonblocking pipe is empty and read returns -1, so one
    // notification takes every byte waiting.
    while ((count = ::read(m_readEnd, numbers, sizeof numbers)) > 0) {
        for (ssize_t i = 0; i < count; ++i) {
            if (m_onSignal)
                m_onSignal(numbers[i]);
        }
    }
}

}  // namespace corvalume
