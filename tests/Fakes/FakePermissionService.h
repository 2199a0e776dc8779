#pragma once

#include "Services/PermissionServing.h"

#include <QStringList>

namespace corvalume {

// Permissions a test sets, with a log of the requests and settings opened.
class FakePermissionService final : public PermissionServing {
public:
    PermissionStatus status() override
    {
        ++statusReads;
        return current;
    }
    void requestAccessibility() override { log << QStringLiteral("request accessibility"); }
    void requestScreenRecording() override { log << QStringLiteral("request screen recording"); }
    void openAccessibilitySettings() override { log << QStringLiteral("open accessibility settings"); }
    void openScreenRecordingSettings() override { log << QStringLiteral("open screen recording settings"); }

    PermissionStatus current{.accessibility = true, .screenRecording = true};
    int statusReads = 0;
    QStringList log;
};

}  // namespace corvalume
