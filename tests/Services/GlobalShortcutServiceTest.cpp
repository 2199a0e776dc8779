/*
 * Drives GlobalShortcutService with a fake hot-key grabber and a manual scheduler, so each test
 * controls when a press arrives and when its queued delivery runs. A press the grabber accepts
 * only queues work, and onCapture runs when runUntilIdle drains the scheduler. Registration
 * identifiers come from one counter shared by every instance, and SetUp resets it so each test's
 * first registration gets 1.
 */
#include "Services/GlobalShortcutService.h"

#include "Fakes/FakeHotKeyGrabber.h"
#include "Fakes/ManualScheduler.h"

#include <gtest/gtest.h>

#include <limits>

using namespace corvalume;
using namespace Qt::StringLiterals;

namespace {

const CaptureShortcut ctrlShift2 = CaptureShortcut::defaultShortcut();
// Built from raw Carbon values; dereferencing assumes they are accepted.
const CaptureShortcut ctrlShift3 = *CaptureShortcut::fromCarbonModifiers(20, 0x0300);
const CaptureShortcut ctrlC = *CaptureShortcut::fromCarbonModifiers(8, 0x0100);

class GlobalShortcutServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The counter is static, so without this reset the identifiers expected below would depend
        // on earlier tests.
        GlobalShortcutService::setNextIdentifier(1);
        service.setOnCapture([this] { ++captures; });
    }

    // True when the fake grabber holds a hot key for these key and modifier values and so accepted
    // the press.
    bool press(const CaptureShortcut& s) { return grabber.press(s.keyCode(), s.carbonModifiers()); }

    FakeHotKeyGrabber grabber;
    ManualScheduler scheduler;
    GlobalShortcutService service{grabber, scheduler};
    int captures = 0;
};

TEST_F(GlobalShortcutServiceTest, PressOfTheLiveHotKeyCallsOnCaptureOnALaterTurn)
{
    EXPECT_EQ(service.registerShortcut(ctrlShift2), RegistrationResult::success());
    EXPECT_EQ(service.registeredShortcut(), ctrlShift2);
    EXPECT_EQ(service.registrationID(), 1u);
    EXPECT_TRUE(grabber.holds(19, 0x0300));

    ASSERT_TRUE(press(ctrlShift2));
    EXPECT_EQ(captures, 0) << "never inside the press handler";
    scheduler.runUntilIdle();
    EXPECT_EQ(captures, 1);

    // Each press queues its own delivery, so two presses add two captures, three in all.
    press(ctrlShift2);
    press(ctrlShift2);
    scheduler.runUntilIdle();
    EXPECT_EQ(captures, 3);
}

TEST_F(GlobalShortcutServiceTest, RegisteringTheLiveShortcutAgainChangesNothing)
{
    service.registerShortcut(ctrlShift2);
    grabber.log.clear();
    EXPECT_TRUE(service.registerShortcut(ctrlShift2).isSuccess());
    EXPECT_TRUE(grabber.log.isEmpty());
    EXPECT_EQ(service.registrationID(), 1u);
    // No new identifier was taken: registering the live shortcut again neither grabs nor releases.
    EXPECT_EQ(GlobalShortcutService::nextIdentifier(), 2u);
}

TEST_F(GlobalShortcutServiceTest, LetterKeysAreTakenWhereTheLayoutTypesThemOnlyWhenAskedFor)
{
    grabber.letterKeys = {{U'c', 34}};  // Dvorak: C where a US keyboard has I
    // Only a service built with KeyMatch::letter looks letters up in the layout; the fixture's
    // service grabs by key position.
    GlobalShortcutService byLetter{grabber, scheduler, GlobalShortcutService::KeyMatch::letter};
    struct Case {
        const char* name;
        GlobalShortcutService& service;
        CaptureShortcut shortcut;
        quint16 grabbedKeyCode;
    };
    const Case cases[] = {
        {"a letter, by its letter", byLetter, ctrlC, 34},
        {"a digit, by its position", byLetter, ctrlShift2, 19},
        {"a stored shortcut's letter, by its position", service, ctrlC, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.service.registerShortcut(c.shortcut).isSuccess());
        EXPECT_TRUE(grabber.holds(c.grabbedKeyCode, c.shortcut.carbonModifiers()));
        // Released each round so the next case starts with no grab of its own.
        c.service.unregister();
    }
}

TEST_F(GlobalShortcutServiceTest, NewHotKeyIsLiveBeforeTheOldIsReleased)
{
    service.registerShortcut(ctrlShift2);
    grabber.log.clear();
    EXPECT_TRUE(service.registerShortcut(ctrlShift3).isSuccess());
    // The grab for identifier 2 comes before the release of 1, so a hot key is held at every
    // moment.
    EXPECT_EQ(grabber.log, (QStringList{u"grab 20/0x300 -> 2"_s, u"release 1"_s}));
    EXPECT_EQ(service.registeredShortcut(), ctrlShift3);
    EXPECT_EQ(service.registrationID(), 2u);
    EXPECT_FALSE(press(ctrlShift2));
    EXPECT_TRUE(press(ctrlShift3));
    scheduler.runUntilIdle();
    EXPECT_EQ(captures, 1);
}

TEST_F(GlobalShortcutServiceTest, FailedRegistrationKeepsThePreviousHotKey)
{
    service.registerShortcut(ctrlShift2);
    // The values of ctrlShift3, marked as held by someone else, so that grab fails.
    grabber.heldElsewhere.insert({20, 0x0300});
    const RegistrationResult result = service.registerShortcut(ctrlShift3);
    EXPECT_EQ(result, RegistrationResult::failure(-9878));
    EXPECT_EQ(result.diagnostic(), u"That shortcut is already in use. Try another combination."_s);
    EXPECT_EQ(service.registeredShortcut(), ctrlShift2);
    EXPECT_EQ(service.registrationID(), 1u);
    // Only the old hot key is held; the failed grab left nothing behind.
    EXPECT_EQ(grabber.grabCount(), 1);
    EXPECT_EQ(GlobalShortcutService::nextIdentifier(), 3u) << "the failed attempt took identifier 2";

    press(ctrlShift2);
    scheduler.runUntilIdle();
    EXPECT_EQ(captures, 1);
}

TEST_F(GlobalShortcutServiceTest, GrabberAnswersThatAreNotAGrab)
{
    // A failure that hands back a grab anyway: the grab is released and the status reported.
    grabber.forceNext = FakeHotKeyGrabber::Forced{-10, true};
    EXPECT_EQ(service.registerShortcut(ctrlShift2), RegistrationResult::failure(-10));
    EXPECT_EQ(grabber.grabCount(), 0);
    EXPECT_FALSE(service.registeredShortcut().has_value());

    // No error but no grab: a parameter error.
    grabber.forceNext = FakeHotKeyGrabber::Forced{HotKeyGrabber::noError, false};
    EXPECT_EQ(service.registerShortcut(ctrlShift2), RegistrationResult::failure(-50));
    EXPECT_FALSE(service.registrationID().has_value());
}

TEST_F(GlobalShortcutServiceTest, UnregisterReleasesAndANewRegistrationTakesANewIdentifier)
{
    service.registerShortcut(ctrlShift2);
    service.unregister();
    EXPECT_EQ(grabber.grabCount(), 0);
    EXPECT_FALSE(service.registeredShortcut().has_value());
    EXPECT_FALSE(service.registrationID().has_value());
    service.unregister();  // harmless twice

    EXPECT_TRUE(service.registerShortcut(ctrlShift2).isSuccess());
    // The first registration used 1, so this one takes 2 even though nothing was held in between.
    EXPECT_EQ(service.registrationID(), 2u);
}

TEST_F(GlobalShortcutServiceTest, IdentifiersWrapPastZero)
{
    // Starts at the largest value so the counter has to wrap.
    GlobalShortcutService::setNextIdentifier(std::numeric_limits<quint32>::max());
    service.registerShortcut(ctrlShift2);
    EXPECT_EQ(service.registrationID(), std::numeric_limits<quint32>::max());
    service.registerShortcut(ctrlShift3);
    // After the maximum the counter skips zero and gives 1, and presses still reach the new
    // registration.
    EXPECT_EQ(service.registrationID(), 1u);
    press(ctrlShift3);
    scheduler.runUntilIdle();
    EXPECT_EQ(captures, 1);
}

TEST_F(GlobalShortcutServiceTest, IdentifiersAreSharedByEveryInstance)
{
    GlobalShortcutService other(grabber, scheduler);
    service.registerShortcut(ctrlShift2);
    other.registerShortcut(ctrlC);
    EXPECT_EQ(service.registrationID(), 1u);
    EXPECT_EQ(other.registrationID(), 2u);
    // The same combination twice in one process is refused as the system refuses it.
    GlobalShortcutService third(grabber, scheduler);
    // other already holds ctrlC in the shared fake grabber, so a third instance gets the in-use
    // status.
    EXPECT_EQ(third.registerShortcut(ctrlC), RegistrationResult::failure(-9878));
}

TEST_F(GlobalShortcutServiceTest, LatePressOfAnOldRegistrationIsIgnored)
{
    struct Case {
        const char* name;
        std::function<void(GlobalShortcutService&)> afterPress;
    };
    const std::vector<Case> cases = {
        {"re-registered to another shortcut", [](GlobalShortcutService& s) { s.registerShortcut(ctrlShift3); }},
        {"unregistered", [](GlobalShortcutService& s) { s.unregister(); }},
        {"unregistered and registered again", [](GlobalShortcutService& s) {
             s.unregister();
             // Same shortcut but a new identifier, so the queued press still belongs to the old
             // registration.
             s.registerShortcut(ctrlShift2);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        captures = 0;
        // Each round starts from a fresh registration and zero captures.
        service.unregister();
        ASSERT_TRUE(service.registerShortcut(ctrlShift2).isSuccess());
        ASSERT_TRUE(press(ctrlShift2));  // accepted, its delivery queued
        c.afterPress(service);
        scheduler.runUntilIdle();
        // In all three cases the queued press is dropped, even in the last one, where the same
        // shortcut is live again.
        EXPECT_EQ(captures, 0);
    }
}

TEST_F(GlobalShortcutServiceTest, DestroyingTheServiceReleasesItsHotKeyAndDropsQueuedPresses)
{
    int otherCaptures = 0;
    {
        GlobalShortcutService other(grabber, scheduler);
        other.setOnCapture([&] { ++otherCaptures; });
        other.registerShortcut(ctrlC);
        // Queues a delivery that must be dropped, since the service and its callback are gone by
        // the time the scheduler runs.
        press(ctrlC);
    }
    EXPECT_EQ(grabber.grabCount(), 0);
    scheduler.runUntilIdle();
    EXPECT_EQ(otherCaptures, 0);
}

TEST(RegistrationResult, Diagnostics)
{
    struct Case {
        RegistrationResult result;
        std::optional<QString> diagnostic;
    };
    const std::vector<Case> cases = {
        {RegistrationResult::success(), std::nullopt},
        {RegistrationResult::failure(-9878), u"That shortcut is already in use. Try another combination."_s},
        {RegistrationResult::failure(-50), u"The system could not register that shortcut (-50). Try another combination."_s},
        {RegistrationResult::failure(12), u"The system could not register that shortcut (12). Try another combination."_s},
    };
    // -50 and 12 share the general sentence with the status in brackets, while -9878 has a
    // sentence of its own.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.diagnostic.value_or(u"success"_s).toStdString());
        EXPECT_EQ(c.result.diagnostic(), c.diagnostic);
        EXPECT_EQ(c.result.isSuccess(), !c.diagnostic.has_value());
    }
    EXPECT_EQ(RegistrationResult::failure(-50), RegistrationResult::failure(-50));
    EXPECT_NE(RegistrationResult::failure(-50), RegistrationResult::failure(-9878));
    // A failure never equals success, even with status 0.
    EXPECT_NE(RegistrationResult::failure(0), RegistrationResult::success());
    EXPECT_EQ(RegistrationResult::failure(-50).failureStatus(), -50);
}

}  // namespace
