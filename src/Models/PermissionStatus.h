#pragma once

namespace corvalume {

// The two permissions the capture depends on.
struct PermissionStatus {
    bool accessibility = false;    // other applications' windows can be read through accessibility
    bool screenRecording = false;  // the screen can be captured
    // Without accessibility: whether it is switched off (true) or the accessibility bus cannot be reached.
    bool accessibilityReachable = true;
    // Whether the accessibility switch answered at all. False: the session bus did not answer in time, and the
    // two accessibility fields above say nothing of the switch (they read as switched off).
    bool accessibilityAnswered = true;

    // Accessibility is on, or not known to be off: a switch that did not answer in time is no answer of off.
    bool accessibilityMayBeOn() const { return accessibility || !accessibilityAnswered; }

    friend bool operator==(const PermissionStatus&, const PermissionStatus&) = default;
};

}  // namespace corvalume
