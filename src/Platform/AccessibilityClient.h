#pragma once

#include "Platform/AccessibilitySession.h"
#include "Support/Scheduler.h"

#include <memory>

namespace corvalume {

// This process as a client of the accessibility interface of other applications.
class AccessibilityClient {
public:
    AccessibilityClient() = default;
    virtual ~AccessibilityClient() = default;
    AccessibilityClient(const AccessibilityClient&) = delete;
    AccessibilityClient& operator=(const AccessibilityClient&) = delete;

    // Opens a session for the calling thread whose every request waits at most `perCallTimeout`.
    // Thread-safe. Never null: without an accessibility bus the session's requests give no answer.
    virtual std::unique_ptr<AccessibilitySession> open(Duration perCallTimeout) = 0;
};

}  // namespace corvalume
