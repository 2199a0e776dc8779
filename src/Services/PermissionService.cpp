#include "Services/PermissionService.h"

#include "Platform/PrivacyControls.h"

namespace corvalume {

PermissionService::PermissionService(PrivacyControls& controls)
    : m_controls(controls)
{
}

PermissionStatus PermissionService::status()
{
    return {.accessibility = m_controls.accessibilityEnabled(), .screenRecording = m_controls.screenCaptureAllowed()};
}

void PermissionService::requestAccessibility()
{
    m_controls.enableAccessibility();
    openAccessibilitySettings();
}

void PermissionService::requestScreenRecording()
{
    // An X11 session has nothing to ask for: reading the screen is either possible or not.
    openScreenRecordingSettings();
}

void PermissionService::openAccessibilitySettings()
{
    m_controls.openSettings(PrivacyPane::accessibility);
}

void PermissionService::openScreenRecordingSettings()
{
    m_controls.openSettings(PrivacyPane::screenRecording);
}

}  // namespace corvalume
