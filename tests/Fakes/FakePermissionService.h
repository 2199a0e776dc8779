/*
 * A permission service whose status is the test's `current`, and whose four request and settings
 * calls each log one line and then succeed or fail alike through settingsOpen().
 */
#pragma once

#include "Services/PermissionServing.h"

#include <QStringList>

namespace corvalume {

// Permissions a test sets, with a log of the requests and settings opened.
class FakePermissionService final : public PermissionServing {
public:
    PermissionStatus status() override
    {
        // Counted so a test can tell how often the status was polled.
        ++statusReads;
        return current;
    }
    Result<void> requestAccessibility() override
    {
        log << QStringLiteral("request accessibility");
        // Requests share the settings outcome, so setting settingsUnavailable makes a request fail
        // as well as an open.
        return settingsOpen();
    }
    Result<void> requestScreenRecording() override
    {
        log << QStringLiteral("request screen recording");
        return settingsOpen();
    }
    Result<void> openAccessibilitySettings() override
    {
        log << QStringLiteral("open accessibility settings");
        return settingsOpen();
    }
    Result<void> openScreenRecordingSettings() override
    {
        log << QStringLiteral("open screen recording settings");
        return settingsOpen();
    }

    // Both granted by default, so tests not about permissions pass the checks.
    PermissionStatus current{.accessibility = true, .screenRecording = true};
    // Why the settings do not open; none: they do.
    std::optional<QString> settingsUnavailable;
    int statusReads = 0;
    QStringList log;

private:
    Result<void> settingsOpen() const
    {
        if (settingsUnavailable)
            return unexpected(*settingsUnavailable);
        return {};
    }
};

}  // namespace corvalume
