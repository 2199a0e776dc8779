// Without an X11 session the assisted-paste environment says why, and the service refuses to arm through
// its normal path.
#include "Fakes/FakeAccessibilityGraph.h"
#include "Fakes/FakePasteboard.h"
#include "Fakes/FakePrivacyControls.h"
#include "Fakes/ManualScheduler.h"
#include "Models/CaptureResult.h"
#include "Platform/Linux/XcbAssistedPasteEnvironment.h"
#include "Services/AssistedPasteService.h"

#include <gtest/gtest.h>

using namespace corvalume;
using namespace Qt::StringLiterals;

namespace {

TEST(AssistedPasteWithoutX11, EnvironmentIsUnavailableAndNothingArms)
{
    // DISPLAY is saved only when it is set, so the guard below can tell "absent" from "set to an
    // empty value" and leaves an absent variable absent afterwards.
    const std::optional<QByteArray> display =
        qEnvironmentVariableIsSet("DISPLAY") ? std::optional(qgetenv("DISPLAY")) : std::nullopt;
    qunsetenv("DISPLAY");
    // The guard restores DISPLAY however the test ends, including when an ASSERT returns early, so
    // later tests in the same process see the original session.
    const auto restore = qScopeGuard([&] {
        if (display)
            qputenv("DISPLAY", *display);
    });

    ManualScheduler scheduler;
    FakePasteboard clipboard;
    FakePrivacyControls privacy;
    // Accessibility permission is granted here so that the display is the only thing missing,
    // which is what the final notice is expected to report.
    privacy.accessibility = true;
    FakeAccessibilityGraph accessibility;
    XcbAssistedPasteEnvironment environment(clipboard, privacy, scheduler, accessibility);
    EXPECT_FALSE(environment.isAvailable());
    EXPECT_FALSE(environment.unavailableReason().isEmpty());
    EXPECT_FALSE(environment.isAccessibilityTrusted());
    EXPECT_FALSE(environment.frontmostProcessIdentifier().has_value());
    EXPECT_FALSE(environment.startMonitoring());
    EXPECT_FALSE(environment.postFallbackPaste(1234));
    // The outer optional records whether the callback ran at all, and the inner one records
    // whether it found a target. runUntilIdle drains the scheduler first, so a callback posted
    // through it has had its chance to run.
    std::optional<std::optional<AssistedPasteTarget>> found;
    environment.currentTarget([&](std::optional<AssistedPasteTarget> target) { found = target; });
    scheduler.runUntilIdle();
    ASSERT_TRUE(found.has_value());
    EXPECT_FALSE(found->has_value());
    EXPECT_TRUE(accessibility.openedTimeouts().empty()) << "no lookup";

    AssistedPasteService service(environment, scheduler);
    std::vector<AssistedPasteResult> results;
    service.onResult = [&](const AssistedPasteResult& result) { results.push_back(result); };
    CaptureResult capture;
    // The eight-byte PNG file signature alone is enough to give the capture image data.
    capture.pngData = QByteArray("\x89PNG\r\n\x1a\n", 8);
    // arm refuses at once. Its explanation arrives through onResult, and only after the scheduler
    // has run.
    EXPECT_FALSE(service.arm(capture, std::nullopt, clipboard));
    scheduler.runUntilIdle();
    // Accessibility is on: what is missing is the display, and the notice says so.
    EXPECT_EQ(results, std::vector{AssistedPasteResult::unavailableOnThisDisplay(
                           u"Paste assistance is unavailable. "_s + environment.unavailableReason()
                           + u" The rich shot is still on the clipboard."_s)});
}

}  // namespace
