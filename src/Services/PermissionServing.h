#pragma once

#include "Models/PermissionStatus.h"
#include "Support/Result.h"

namespace corvalume {

// Reports and requests the Accessibility and Screen Recording permissions and opens their settings.
// Main thread only. A request says only whether its settings could be shown: the outcome shows at the next
// status().
class PermissionServing {
public:
    virtual ~PermissionServing() = default;
    PermissionServing() = default;
    PermissionServing(const PermissionServing&) = delete;
    PermissionServing& operator=(const PermissionServing&) = delete;

    // Synchronous and bounded; never prompts.
    virtual PermissionStatus status() = 0;
    // Asks for the permission, then opens its settings, whatever the answer and also when already granted;
    // says, as the open...Settings() below do, why the settings could not be opened.
    virtual Result<void> requestAccessibility() = 0;
    virtual Result<void> requestScreenRecording() = 0;
    // The sentence says why the settings could not be opened on this desktop.
    virtual Result<void> openAccessibilitySettings() = 0;
    virtual Result<void> openScreenRecordingSettings() = 0;
};

}  // namespace corvalume
