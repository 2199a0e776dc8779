#pragma once

#include "Support/FrameTicker.h"

#include "Fakes/ManualFrameClock.h"

namespace corvalume {

// A frame ticker that ticks only when the test says so. Records how often it was started.
class ManualFrameTicker final : public FrameTicker {
public:
    static constexpr double frameInterval = 1.0 / 60.0;

    void start() override
    {
        if (!m_running)
            ++startCount;
        m_running = true;
    }
    void stop() override { m_running = false; }
    bool isRunning() const override { return m_running; }

    // One frame: runs the frame step when the ticker is running. Returns whether it ran.
    bool frame()
    {
        if (!m_running || !onFrame)
            return false;
        onFrame();
        return true;
    }

    // Advances `clock` by one frame interval and ticks, until the ticker stops or `maxFrames` have run.
    // Returns the number of frames that ran.
    int runFrames(ManualFrameClock& clock, int maxFrames = 600, double interval = frameInterval)
    {
        int frames = 0;
        while (m_running && frames < maxFrames) {
            clock.advance(interval);
            if (!frame())
                break;
            ++frames;
        }
        return frames;
    }

    int startCount = 0;

private:
    bool m_running = false;
};

}  // namespace corvalume
