#pragma once

#include "Platform/ScreenLock.h"

namespace corvalume {

// A screen the test locks and unlocks.
class FakeScreenLock final : public ScreenLock {
public:
    bool isLocked() override { return locked; }

    // Locks or unlocks and tells whoever observes.
    void set(bool value)
    {
        locked = value;
        Q_EMIT lockedChanged(value);
    }

    bool locked = false;
};

}  // namespace corvalume
