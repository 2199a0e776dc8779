#pragma once

#include "Platform/PrivacyControls.h"
#include "Support/Scheduler.h"

#include <optional>

namespace corvalume {

// The session's accessibility switch as a running assisted paste needs it: asked of the desktop at most once
// per `recheck`. A check that gets no answer (a session bus too busy to answer within its bound, or gone)
// leaves the last answer standing for `unansweredLimit`: a busy machine has not switched accessibility off,
// and a paste under way must not stop for it. Main thread only.
class AccessibilitySwitchCache {
public:
    static constexpr auto recheck = std::chrono::seconds(1);
    static constexpr auto unansweredLimit = std::chrono::seconds(10);

    // Both must outlive this object.
    AccessibilitySwitchCache(PrivacyControls& controls, const Scheduler& scheduler);

    bool isOn();

private:
    PrivacyControls& m_controls;
    const Scheduler& m_scheduler;
    std::optional<bool> m_on;
    MonotonicClock::time_point m_checkedAt;
    MonotonicClock::time_point m_answeredAt;  // when the desktop last said on or off
};

}  // namespace corvalume
