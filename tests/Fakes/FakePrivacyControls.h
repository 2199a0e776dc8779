#pragma once

#include "Platform/PrivacyControls.h"

#include <QStringList>

namespace corvalume {

// Switches a test sets, and a log of what was asked of the desktop.
class FakePrivacyControls final : public PrivacyControls {
public:
    bool accessibilityEnabled() override { return accessibility; }
    void enableAccessibility() override { log << QStringLiteral("enable accessibility"); }
    bool screenCaptureAllowed() override { return screenCapture; }
    void openSettings(PrivacyPane pane) override
    {
        log << (pane == PrivacyPane::accessibility ? QStringLiteral("open accessibility settings")
                                                   : QStringLiteral("open screen recording settings"));
    }

    bool accessibility = false;
    bool screenCapture = false;
    QStringList log;
};

}  // namespace corvalume
