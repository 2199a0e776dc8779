#pragma once

namespace corvalume {

// The two permissions the capture depends on.
struct PermissionStatus {
    bool accessibility = false;    // other applications' windows can be read through accessibility
    bool screenRecording = false;  // the screen can be captured
    // Without accessibility: whether it is switched off (true) or the accessibility bus cannot be reached.
    bool accessibilityReachable = true;

    friend bool operator==(const PermissionStatus&, const PermissionStatus&) = default;
};

}  // namespace corvalume
