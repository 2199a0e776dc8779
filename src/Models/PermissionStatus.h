#pragma once

namespace corvalume {

// The two permissions the capture depends on.
struct PermissionStatus {
    bool accessibility = false;    // other applications' windows can be read through accessibility
    bool screenRecording = false;  // the screen can be captured

    friend bool operator==(const PermissionStatus&, const PermissionStatus&) = default;
};

}  // namespace corvalume
