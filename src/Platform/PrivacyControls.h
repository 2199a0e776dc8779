#pragma once

namespace corvalume {

// The two settings pages a user may need to grant what the capture depends on.
enum class PrivacyPane { accessibility, screenRecording };

// The desktop's switches behind the two permissions. Main thread only; every call is bounded.
class PrivacyControls {
public:
    virtual ~PrivacyControls() = default;
    PrivacyControls() = default;
    PrivacyControls(const PrivacyControls&) = delete;
    PrivacyControls& operator=(const PrivacyControls&) = delete;

    // The accessibility bus answers and has accessibility turned on. Never prompts.
    virtual bool accessibilityEnabled() = 0;
    // Turns accessibility on for the session, as screen readers do. Does not wait for the answer.
    virtual void enableAccessibility() = 0;
    // Screens of this session can be read (an X11 session).
    virtual bool screenCaptureAllowed() = 0;
    // Opens the desktop's settings for `pane` when a known settings program exists; else does nothing.
    virtual void openSettings(PrivacyPane pane) = 0;
};

}  // namespace corvalume
