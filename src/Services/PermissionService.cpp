#include "Services/PermissionService.h"

#include "Platform/PrivacyControls.h"

namespace corvalume {

PermissionService::PermissionService(PrivacyControls& controls)
    : m_controls(controls)
{
}

PermissionStatus PermissionService::status()
{
    const AccessibilityState accessibility = m_controls.accessibilityState();
    return {.accessibility = accessibility == AccessibilityState::on,
            .screenRecording = m_controls.screenCaptureAllowed(),
            .accessibilityReachable = accessibility != AccessibilityState::unreachable,
            .accessibilityAnswered = accessibility != AccessibilityState::unanswered};
}

Result<void> PermissionService::requestAccessibility()
{
    // Switching it on is what counts; the settings only show it.
    m_controls.enableAccessibility();
    return openAccessibilitySettings();
}

Result<void> PermissionService::requestScreenRecording()
{
    // An X11 session has nothing to ask for: reading the screen is either possible or not.
    return openScreenRecordingSettings();
}

Result<void> PermissionService::openAccessibilitySettings()
{
    return m_controls.openSettings(PrivacyPane::accessibility);
}

Result<void> PermissionService::openScreenRecordingSettings()
{
    return m_controls.openSettings(PrivacyPane::screenRecording);
}

}  // namespace corvalume
