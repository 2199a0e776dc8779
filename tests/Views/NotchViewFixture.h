#pragma once

#include "Stores/CaptureStoreFixture.h"

#include "Fakes/FakeMotionPreference.h"
#include "Fakes/ManualFrameClock.h"
#include "Fakes/ManualFrameTicker.h"
#include "Views/NotchViewEnvironment.h"

#include <QAbstractButton>
#include <QTest>
#include <QWidget>

#include <vector>

namespace corvalume::testing {

// A store on fakes plus what the notch's views need: a manual frame clock, tickers the test steps, and
// Reduce Motion as the test sets it.
class NotchViewTest : public CaptureStoreTest {
protected:
    NotchViewEnvironment environment()
    {
        return {scheduler, frameClock, motion, fileRevealer, [this] {
                    auto ticker = std::make_unique<ManualFrameTicker>();
                    tickers.push_back(ticker.get());
                    return std::unique_ptr<FrameTicker>(std::move(ticker));
                }};
    }

    // Steps every ticker frame by frame until all have stopped (at most `maxFrames`).
    int runFrames(int maxFrames = 600)
    {
        int frames = 0;
        auto running = [this] {
            return std::ranges::any_of(tickers, [](const ManualFrameTicker* t) { return t->isRunning(); });
        };
        while (running() && frames < maxFrames) {
            frameClock.advance(ManualFrameTicker::frameInterval);
            for (ManualFrameTicker* ticker : tickers)
                ticker->frame();
            ++frames;
        }
        return frames;
    }

    template <typename T = QWidget>
    static T* child(const QWidget& parent, const QString& name)
    {
        T* found = parent.findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }

    static void click(QAbstractButton* button)
    {
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }

    ManualFrameClock frameClock;
    FakeMotionPreference motion;
    std::vector<ManualFrameTicker*> tickers;  // owned by the views
};

}  // namespace corvalume::testing
