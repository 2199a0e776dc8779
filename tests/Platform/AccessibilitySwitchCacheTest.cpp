/*
 * Tests AccessibilitySwitchCache, whose isOn answers from a cached check of the accessibility
 * switch. It asks FakePrivacyControls at most once per second of ManualScheduler time. An answer
 * of off takes effect at once, while unanswered checks keep the last answer for up to ten seconds
 * and no answer before any answer reads as off. Both ways of getting no answer run through the
 * same script, switched through pointers to the fake's boolean members.
 */
#include "Platform/AccessibilitySwitchCache.h"

#include "Fakes/FakePrivacyControls.h"
#include "Fakes/ManualScheduler.h"

#include <gtest/gtest.h>

using namespace corvalume;
using namespace std::chrono_literals;

namespace {

// The two ways a check gets no answer: no accessibility bus to ask, or a session bus too busy to answer in time.
struct NoAnswer {
    const char* name;
    // A pointer to a member, so one script can turn off either flag through controls.*n.answers.
    bool FakePrivacyControls::*answers;
};
const NoAnswer noAnswers[] = {
    {"unreachable", &FakePrivacyControls::accessibilityBusReachable},
    {"unanswered", &FakePrivacyControls::accessibilitySwitchAnswers},
};

TEST(AccessibilitySwitchCache, AsksOnceASecondAndABusBusyForAWhileIsNoSwitchTurnedOff)
{
    for (const NoAnswer& n : noAnswers) {
        SCOPED_TRACE(n.name);
        ManualScheduler scheduler;
        FakePrivacyControls controls;
        controls.accessibility = true;
        AccessibilitySwitchCache accessibility(controls, scheduler);

        // The first call checks at once; this is check 1.
        EXPECT_TRUE(accessibility.isOn());
        scheduler.advance(900ms);
        controls.accessibility = false;
        EXPECT_TRUE(accessibility.isOn()) << "asked again within the second";
        EXPECT_EQ(controls.accessibilityChecks, 1);
        // The full second has now passed, so this call checks again and sees off (check 2).
        scheduler.advance(100ms);
        EXPECT_FALSE(accessibility.isOn()) << "an answer of off counts at once";
        controls.accessibility = true;
        scheduler.advance(1s);
        EXPECT_TRUE(accessibility.isOn());

        // The bus stops answering: the last answer stands for ten seconds, checked every second.
        controls.*n.answers = false;
        // Seconds 1 to 9 after the last answer, each with an unanswered check, keep the last
        // answer of on.
        for (int second = 1; second < 10; ++second) {
            scheduler.advance(1s);
            EXPECT_TRUE(accessibility.isOn()) << second << " s without an answer";
        }
        scheduler.advance(1s);
        EXPECT_FALSE(accessibility.isOn()) << "ten seconds without an answer";
        controls.*n.answers = true;
        scheduler.advance(1s);
        EXPECT_TRUE(accessibility.isOn()) << "answering again";
        // 14 checks: 1 at start, 1 at 1 s, 1 at 2 s, 9 unanswered, the tenth unanswered one that
        // turns it off, and the answered one. Unanswered checks count too.
        EXPECT_EQ(controls.accessibilityChecks, 14);
    }
}

TEST(AccessibilitySwitchCache, NoAnswerBeforeAnyIsOff)
{
    for (const NoAnswer& n : noAnswers) {
        SCOPED_TRACE(n.name);
        ManualScheduler scheduler;
        FakePrivacyControls controls;
        controls.accessibility = true;
        // No answer on the very first check, so there is no earlier answer to keep.
        controls.*n.answers = false;
        AccessibilitySwitchCache accessibility(controls, scheduler);
        EXPECT_FALSE(accessibility.isOn());
        controls.*n.answers = true;
        scheduler.advance(1s);
        EXPECT_TRUE(accessibility.isOn());
    }
}

}  // namespace
