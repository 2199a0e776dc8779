#pragma once

#include "Platform/GlobalInputMonitor.h"

namespace corvalume {

// Input the test plays: send() reports an event as the real monitor would, while started.
class FakeGlobalInputMonitor final : public GlobalInputMonitor {
public:
    bool start(Handler handler) override
    {
        ++starts;
        if (!available)
            return false;
        m_handler = std::move(handler);
        return true;
    }
    void stop() override { m_handler = {}; }
    HeldState heldState() override { return held; }
    QString unavailableReason() const override { return unavailable; }

    bool isStarted() const { return static_cast<bool>(m_handler); }
    void send(const Event& event) const
    {
        // A copy: the handler may stop the monitor while it runs.
        if (const Handler handler = m_handler)
            handler(event);
    }

    bool available = true;
    QString unavailable;  // the display cannot be watched at all, and why
    HeldState held;
    int starts = 0;

private:
    Handler m_handler;
};

}  // namespace corvalume
