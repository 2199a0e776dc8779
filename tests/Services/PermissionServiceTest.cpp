// The permissions as the desktop's switches report them, and the order of a request: ask, then open.
#include "Services/PermissionService.h"

#include "Fakes/FakePrivacyControls.h"

#include <gtest/gtest.h>

using namespace corvalume;
using namespace Qt::StringLiterals;

TEST(PermissionService, StatusReadsBothSwitches)
{
    FakePrivacyControls controls;
    PermissionService service(controls);
    // With both fake switches off, both flags read false.
    EXPECT_EQ(service.status(), (PermissionStatus{false, false}));
    controls.accessibility = true;
    EXPECT_EQ(service.status(), (PermissionStatus{true, false}));
    controls.screenCapture = true;
    EXPECT_EQ(service.status(), (PermissionStatus{true, true}));
    controls.accessibilityBusReachable = false;
    // With the bus unreachable, accessibility reads off even though its switch is on, and the
    // third field records that the bus could not be reached.
    EXPECT_EQ(service.status(), (PermissionStatus{false, true, false})) << "off, for want of the bus";
    controls.accessibilityBusReachable = true;
    controls.accessibilitySwitchAnswers = false;
    const PermissionStatus unanswered = service.status();
    // When the switch gives no answer in time, accessibility reads false, but the fourth field
    // marks the state as unknown and accessibilityMayBeOn still allows for it being on.
    EXPECT_EQ(unanswered, (PermissionStatus{false, true, true, false})) << "no answer in time: nothing known";
    EXPECT_TRUE(unanswered.accessibilityMayBeOn());
    // The fake's log records prompts and settings openings, so reading the status must leave it
    // empty.
    EXPECT_TRUE(controls.log.isEmpty()) << "reading the status never prompts";
}

TEST(PermissionService, RequestsAskThenOpenTheirSettingsEvenWhenGranted)
{
    // Running both states shows that a request neither skips asking nor skips opening the settings
    // because the permission is already granted.
    for (const bool granted : {false, true}) {
        SCOPED_TRACE(granted ? "granted" : "not granted");
        FakePrivacyControls controls;
        controls.accessibility = controls.screenCapture = granted;
        PermissionService service(controls);
        service.requestAccessibility();
        service.requestScreenRecording();
        EXPECT_TRUE(service.openAccessibilitySettings());
        EXPECT_TRUE(service.openScreenRecordingSettings());
        // The accessibility request asks and then opens its settings, while the screen recording
        // request only opens its settings; the two direct openings follow.
        EXPECT_EQ(controls.log, (QStringList{u"enable accessibility"_s, u"open accessibility settings"_s,
                                             u"open screen recording settings"_s, u"open accessibility settings"_s,
                                             u"open screen recording settings"_s}));
    }
}

TEST(PermissionService, SettingsThisDesktopCannotOpenSayWhy)
{
    FakePrivacyControls controls;
    controls.settingsProgram = false;
    PermissionService service(controls);
    // Both openers fail with the same message when the fake desktop has no settings program.
    for (const Result<void>& opened : {service.openAccessibilitySettings(), service.openScreenRecordingSettings()}) {
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error(), u"This desktop has no settings program that shows them."_s);
    }
}
