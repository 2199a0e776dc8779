/*
 * Checks how the Qt frame ticker turns a refresh rate into a tick interval, that starting and
 * stopping change only its running state, and when it reads its screen from the source callback. A
 * manual ticker driven by a manual clock then shows how many frames run before a frame callback
 * stops it. None of the Qt ticker tests spin an event loop, so they check state rather than timed
 * ticks.
 */
#include "Support/FrameTicker.h"

#include "Fakes/ManualFrameClock.h"
#include "Fakes/ManualFrameTicker.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include <limits>

using namespace corvalume;
using namespace std::chrono_literals;

namespace {

TEST(QtFrameTicker, IntervalFollowsTheRefreshRate)
{
    struct Row {
        double rate;
        std::chrono::milliseconds interval;
    };
    // Intervals round to the nearest millisecond: 1000/60 = 16.7 gives 17, 1000/120 = 8.3 gives 8,
    // 1000/144 = 6.9 gives 7. A rate of zero, below zero or NaN falls back to 60 Hz, and 5000 Hz
    // (0.2 ms) is held at 1 ms.
    const std::vector<Row> rows = {
        {60, 17ms}, {120, 8ms}, {144, 7ms}, {30, 33ms}, {0, 17ms}, {-1, 17ms},
        {std::numeric_limits<double>::quiet_NaN(), 17ms}, {5000, 1ms},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rate);
        EXPECT_EQ(QtFrameTicker::intervalFor(row.rate), row.interval);
    }
}

TEST(QtFrameTicker, StartsAndStopsWithoutTicking)
{
    QtFrameTicker ticker;  // no screen: 60 Hz
    int frames = 0;
    ticker.onFrame = [&] { ++frames; };
    EXPECT_EQ(ticker.interval(), 17ms);
    EXPECT_FALSE(ticker.isRunning());
    ticker.start();
    // A second start() while running must be harmless: one stop() still ends it.
    ticker.start();
    EXPECT_TRUE(ticker.isRunning());
    ticker.stop();
    EXPECT_FALSE(ticker.isRunning());
    EXPECT_EQ(frames, 0);
}

TEST(QtFrameTicker, TakesTheScreenOfItsSourceWhenItStarts)
{
    QScreen* const primary = QGuiApplication::primaryScreen();
    ASSERT_NE(primary, nullptr);
    QScreen* windowScreen = primary;
    QtFrameTicker ticker;
    ticker.setScreenSource([&] { return windowScreen; });
    EXPECT_EQ(ticker.screen(), primary);

    windowScreen = nullptr;  // the window left every screen
    EXPECT_EQ(ticker.screen(), primary) << "asked only at a start or a frame";
    ticker.start();
    EXPECT_EQ(ticker.screen(), nullptr);
    EXPECT_EQ(ticker.interval(), 17ms);
    ticker.stop();

    windowScreen = primary;
    ticker.start();
    EXPECT_EQ(ticker.screen(), primary);
    EXPECT_EQ(ticker.interval(), QtFrameTicker::intervalFor(primary->refreshRate()));
}

TEST(ManualFrameTicker, RunsFramesUntilTheStepStopsIt)
{
    ManualFrameClock clock(0.0);
    ManualFrameTicker ticker;
    ticker.onFrame = [&] {
        if (clock.now() >= 0.099)
            ticker.stop();
    };
    EXPECT_EQ(ticker.runFrames(clock), 0);  // not started: nothing runs
    ticker.start();
    // Six frames run before the clock reads 0.099 or more and the callback stops the ticker;
    // runFrames() returns that count and never starts the ticker itself, so startCount stays at 1.
    EXPECT_EQ(ticker.runFrames(clock), 6);
    EXPECT_FALSE(ticker.isRunning());
    EXPECT_EQ(ticker.startCount, 1);
}

}  // namespace
