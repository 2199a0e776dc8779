/*
 * Desktop privacy switches a test sets: accessibilityState() reads three flags in a fixed order,
 * enableAccessibility() and openSettings() log what was asked, and screen capture reads its flag.
 */
#pragma once

#include "Platform/PrivacyControls.h"

#include <QStringList>

namespace corvalume {

// Switches a test sets, and a log of what was asked of the desktop.
class FakePrivacyControls final : public PrivacyControls {
public:
    AccessibilityState accessibilityState() override
    {
        // Counted first, so unanswered and unreachable checks are counted too.
        ++accessibilityChecks;
        // A silent switch wins over an unreachable bus, and both win over the accessibility flag:
        // with all three false the answer is unanswered.
        if (!accessibilitySwitchAnswers)
            return AccessibilityState::unanswered;
        if (!accessibilityBusReachable)
            return AccessibilityState::unreachable;
        return accessibility ? AccessibilityState::on : AccessibilityState::off;
    }
    void enableAccessibility() override { log << QStringLiteral("enable accessibility"); }
    bool screenCaptureAllowed() override { return screenCapture; }
    Result<void> openSettings(PrivacyPane pane) override
    {
        // The pane is logged even when no settings program exists.
        log << (pane == PrivacyPane::accessibility ? QStringLiteral("open accessibility settings")
                                                   : QStringLiteral("open screen recording settings"));
        if (!settingsProgram)
            return unexpected(QStringLiteral("This desktop has no settings program that shows them."));
        return {};
    }

    bool accessibility = false;
    bool accessibilityBusReachable = true;
    bool accessibilitySwitchAnswers = true;  // false: the bus is too busy to answer in time
    bool settingsProgram = true;
    bool screenCapture = false;
    QStringList log;
    int accessibilityChecks = 0;
};

}  // namespace corvalume
