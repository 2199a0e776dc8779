#pragma once

#include "Support/Result.h"

namespace corvalume {

// The two settings pages a user may need to grant what the capture depends on.
enum class PrivacyPane { accessibility, screenRecording };

// The session's accessibility switch as far as it can be read.
enum class AccessibilityState {
    on,
    off,
    unreachable,  // no session bus, no accessibility bus on it, or no address for it: nothing to switch on
    // The session bus took the question and did not answer within the call's bound (a busy machine): this
    // says nothing of the switch, and asking again later may well get an answer.
    unanswered,
};

// The desktop's switches behind the two permissions. Main thread only; every call is bounded.
class PrivacyControls {
public:
    virtual ~PrivacyControls() = default;
    PrivacyControls() = default;
    PrivacyControls(const PrivacyControls&) = delete;
    PrivacyControls& operator=(const PrivacyControls&) = delete;

    // Whether the accessibility bus is there and has accessibility turned on. Never prompts.
    virtual AccessibilityState accessibilityState() = 0;
    bool accessibilityEnabled() { return accessibilityState() == AccessibilityState::on; }
    // Turns accessibility on for the session, as screen readers do. Does not wait for the answer.
    virtual void enableAccessibility() = 0;
    // Screens of this session can be read (an X11 session).
    virtual bool screenCaptureAllowed() = 0;
    // Opens the desktop's settings for `pane` with a known settings program; when there is none, or it
    // does not start, the sentence says so.
    virtual Result<void> openSettings(PrivacyPane pane) = 0;
};

}  // namespace corvalume
