/*
 * Tests that TerminationSignals passes SIGTERM and SIGINT to its callback later, from the Qt event
 * loop, and in the order they were raised. It also checks that only the first live instance
 * installs handlers, and that destruction brings back the earlier handlers. The exception is
 * Afterwards::ignored, which leaves both signals ignored.
 */
#include "App/TerminationSignals.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

namespace corvalume {
namespace {

// Delivers what the event loop has ready, a bounded number of turns.
void deliverUntil(const std::function<bool()>& done)
{
    // The 100-turn cap keeps a test from hanging when a signal never arrives, and the loop stops
    // early once done() holds.
    for (int turn = 0; turn < 100 && !done(); ++turn)
        QCoreApplication::processEvents();
}

sighandler_t currentHandler(int signal)
{
    // With a null new action, sigaction only reads the current disposition into action and changes
    // nothing.
    struct sigaction action = {};
    ::sigaction(signal, nullptr, &action);
    return action.sa_handler;
}

TEST(TerminationSignalsTest, EachSignalReachesTheMainLoopInOrder)
{
    std::vector<int> received;
    TerminationSignals signals([&](int signal) { received.push_back(signal); });
    ASSERT_TRUE(signals.isInstalled());

    ::raise(SIGTERM);
    ::raise(SIGINT);
    ::raise(SIGTERM);
    // The handler only wrote into the pipe: nothing ran yet.
    EXPECT_TRUE(received.empty());

    deliverUntil([&] { return received.size() == 3; });
    EXPECT_EQ(received, (std::vector<int>{SIGTERM, SIGINT, SIGTERM}));
}

TEST(TerminationSignalsTest, PreviousHandlersReturnAndOnlyOneInstanceInstalls)
{
    const sighandler_t before = currentHandler(SIGTERM);
    {
        TerminationSignals first([](int) {});
        TerminationSignals second([](int) {});
        EXPECT_TRUE(first.isInstalled());
        // The second instance reports that it is not installed, so the handlers in place stay
        // those of the first.
        EXPECT_FALSE(second.isInstalled());
        EXPECT_NE(currentHandler(SIGTERM), before);
        EXPECT_NE(currentHandler(SIGINT), before);
    }
    // Both instances are destroyed here, and SIGTERM's disposition is back to what it was on
    // entry.
    EXPECT_EQ(currentHandler(SIGTERM), before);
}

TEST(TerminationSignalsTest, LeftIgnoredWhenAskedSoAStrayTerminationChangesNothing)
{
    const sighandler_t before = currentHandler(SIGTERM);
    const sighandler_t interruptBefore = currentHandler(SIGINT);
    {
        TerminationSignals signals([](int) {}, TerminationSignals::Afterwards::ignored);
        ASSERT_TRUE(signals.isInstalled());
    }
    EXPECT_EQ(currentHandler(SIGTERM), SIG_IGN);
    EXPECT_EQ(currentHandler(SIGINT), SIG_IGN);
    ::raise(SIGTERM);  // would end this process under the default action
    // The dispositions seen on entry are put back so that later tests in this process run under
    // them.
    std::signal(SIGTERM, before);
    std::signal(SIGINT, interruptBefore);
}

}  // namespace
}  // namespace corvalume
