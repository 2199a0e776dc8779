#pragma once

#include "Platform/MotionPreference.h"

namespace corvalume {

// Reduce Motion as the test sets it; a change notifies like the desktop's.
class FakeMotionPreference final : public MotionPreference {
    Q_OBJECT

public:
    explicit FakeMotionPreference(bool reduceMotion = false) : m_reduceMotion(reduceMotion) {}

    bool reduceMotion() const override { return m_reduceMotion; }

    void set(bool reduceMotion)
    {
        if (reduceMotion == m_reduceMotion)
            return;
        m_reduceMotion = reduceMotion;
        Q_EMIT reduceMotionChanged(reduceMotion);
    }

private:
    bool m_reduceMotion;
};

}  // namespace corvalume
