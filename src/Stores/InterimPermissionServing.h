#pragma once

// Stand-in for Services/PermissionServing.h and Models/PermissionStatus.h with the same names, reduced to
// what the store uses. Replaced by including the first.

namespace corvalume {

// The two permissions the capture depends on.
struct PermissionStatus {
    bool accessibility = false;
    bool screenRecording = false;

    friend bool operator==(const PermissionStatus&, const PermissionStatus&) = default;
};

// Reports and requests the Accessibility and Screen Recording permissions. Main thread only.
class PermissionServing {
public:
    virtual ~PermissionServing() = default;
    PermissionServing() = default;
    PermissionServing(const PermissionServing&) = delete;
    PermissionServing& operator=(const PermissionServing&) = delete;

    // Synchronous and bounded; never prompts.
    virtual PermissionStatus status() = 0;
    // Asks for the permission, then opens its settings.
    virtual void requestAccessibility() = 0;
    virtual void requestScreenRecording() = 0;
};

}  // namespace corvalume
