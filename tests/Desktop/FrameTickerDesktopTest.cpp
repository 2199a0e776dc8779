#include "Support/FrameTicker.h"
#include "WaitBounds.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

using namespace corvalume;
namespace bound = corvalume::desktop::bound;

namespace {

// The real ticker on a real screen: it ticks at the screen's interval while running and not after stop.
TEST(QtFrameTicker, TicksOnARealScreenUntilStopped)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    QtFrameTicker ticker(screen);
    EXPECT_EQ(ticker.interval(), QtFrameTicker::intervalFor(screen->refreshRate()));
    int frames = 0;
    ticker.onFrame = [&] {
        if (++frames == 5)
            ticker.stop();  // stopping from inside the frame step
    };
    ticker.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ticker.isRunning(); }, bound::ms(bound::reaction)));
    EXPECT_EQ(frames, 5);
    QCoreApplication::processEvents();
    EXPECT_EQ(frames, 5);
}

}  // namespace
