#pragma once

#include "Services/PermissionServing.h"

namespace corvalume {

class PrivacyControls;

// The permissions as the desktop grants them: Accessibility is the session's accessibility switch,
// Screen Recording is whether this session's screens can be read at all.
class PermissionService final : public PermissionServing {
public:
    explicit PermissionService(PrivacyControls& controls);

    PermissionStatus status() override;
    Result<void> requestAccessibility() override;
    Result<void> requestScreenRecording() override;
    Result<void> openAccessibilitySettings() override;
    Result<void> openScreenRecordingSettings() override;

private:
    PrivacyControls& m_controls;
};

}  // namespace corvalume
