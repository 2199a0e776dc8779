#pragma once

#include "Support/FrameClock.h"

namespace corvalume {

// A frame clock that moves only when the test moves it.
class ManualFrameClock final : public FrameClock {
public:
    explicit ManualFrameClock(double start = 100.0) : m_now(start) {}

    double now() const override { return m_now; }
    void advance(double seconds) { m_now += seconds; }
    void set(double seconds) { m_now = seconds; }

private:
    double m_now;
};

}  // namespace corvalume
