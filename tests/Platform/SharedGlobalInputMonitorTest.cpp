/*
 * Tests SharedGlobalInputMonitor, which takes ownership of one FakeGlobalInputMonitor and hands
 * out subscribers that share it. The source is started once, when the first subscriber starts. It
 * is stopped when the last started subscriber stops or is destroyed, and started again on the next
 * start. Each event goes to the started subscribers in the order they started, and a handler may
 * stop another subscriber during delivery. A subscriber left after the shared monitor is destroyed
 * refuses to start and does nothing else.
 */
#include "Platform/SharedGlobalInputMonitor.h"

#include "Fakes/FakeGlobalInputMonitor.h"

#include <gtest/gtest.h>

using namespace corvalume;
using Kind = GlobalInputMonitor::Event::Kind;

namespace {

class SharedGlobalInputMonitorTest : public ::testing::Test {
protected:
    // Keeps a raw pointer to the fake before ownership moves into the shared monitor. The pointer
    // stays usable only while `shared` lives.
    SharedGlobalInputMonitorTest()
    {
        auto fake = std::make_unique<FakeGlobalInputMonitor>();
        source = fake.get();
        shared = std::make_unique<SharedGlobalInputMonitor>(std::move(fake));
    }
    FakeGlobalInputMonitor* source = nullptr;
    std::unique_ptr<SharedGlobalInputMonitor> shared;
};

TEST_F(SharedGlobalInputMonitorTest, OneStreamForEverySubscriberWhileAnyIsStarted)
{
    auto chord = shared->subscriber();
    auto attention = shared->subscriber();
    std::vector<std::string> seen;
    ASSERT_TRUE(chord->start([&](const auto& e) { seen.push_back("chord " + std::to_string(e.button)); }));
    ASSERT_TRUE(attention->start([&](const auto& e) { seen.push_back("attention " + std::to_string(e.button)); }));
    // The second subscriber's start reuses the stream already open.
    EXPECT_EQ(source->starts, 1);
    source->send({Kind::buttonDown, std::nullopt, 1});
    // Stopping one subscriber keeps the source running for the other.
    chord->stop();
    EXPECT_TRUE(source->isStarted());
    source->send({Kind::buttonDown, std::nullopt, 3});
    attention.reset();  // destroying a subscriber stops it
    EXPECT_FALSE(source->isStarted());
    EXPECT_FALSE(shared->isRunning());
    EXPECT_EQ(seen, (std::vector<std::string>{"chord 1", "attention 1", "attention 3"}));

    // Starting again opens the stream again.
    ASSERT_TRUE(chord->start([](const auto&) {}));
    EXPECT_EQ(source->starts, 2);
}

TEST_F(SharedGlobalInputMonitorTest, UnavailableStreamRefusesAndAHandlerMayStopOthers)
{
    source->available = false;
    source->unavailable = QStringLiteral("The X server cannot report keys system-wide.");
    auto first = shared->subscriber();
    EXPECT_FALSE(first->start([](const auto&) {}));
    EXPECT_FALSE(shared->isRunning());
    // The source's reason is passed on through the subscriber that failed to start.
    EXPECT_EQ(first->unavailableReason(), source->unavailable) << "each subscriber tells why";
    source->unavailable.clear();

    source->available = true;
    auto second = shared->subscriber();
    int secondCalls = 0;
    // The first handler stops the second subscriber during delivery, so the second handler is not
    // called for that same event.
    ASSERT_TRUE(first->start([&](const auto&) { second->stop(); }));
    ASSERT_TRUE(second->start([&](const auto&) { ++secondCalls; }));
    source->send({Kind::scroll, std::nullopt, 4});
    EXPECT_EQ(secondCalls, 0);
    first->stop();
    first->stop();  // stopping twice is harmless
    EXPECT_FALSE(source->isStarted());
}

TEST_F(SharedGlobalInputMonitorTest, SubscriberOutlivingTheSharedMonitorDoesNothing)
{
    auto late = shared->subscriber();
    ASSERT_TRUE(late->start([](const auto&) {}));
    // Destroys the shared monitor and the fake source with it, so `source` is not used after this
    // point.
    shared.reset();
    EXPECT_FALSE(late->start([](const auto&) {}));
    late->stop();
    EXPECT_TRUE(late->heldState().modifierKeys.empty());
}

}  // namespace
