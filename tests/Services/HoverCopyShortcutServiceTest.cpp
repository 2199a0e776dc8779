/*
 * The tests check how HoverCopyShortcutService claims one shortcut for an owner and a capture.
 * Most cases use RecordingBinding, which logs each register and unregister call and holds the
 * press handler the service installs. A press runs the copy action only while the hover check
 * passes. A failed check or copy, a claim by a newer thumbnail, or stop for the matching owner
 * releases the claim. The last test uses GlobalShortcutService with a fake grabber and a manually
 * run scheduler, so that it can check real grabs, queued presses and a conflict with the capture
 * hot key.
 */
#include "Services/HoverCopyShortcutService.h"

#include "Fakes/FakeHotKeyGrabber.h"
#include "Fakes/ManualScheduler.h"
#include "Services/GlobalShortcutService.h"
#include "Support/PlatformWords.h"

#include <gtest/gtest.h>

using namespace corvalume;
using namespace Qt::StringLiterals;

namespace {

// Records what the claim asks of its hot key; the test presses it by calling onCapture.
class RecordingBinding final : public HoverCopyShortcutBinding {
public:
    const std::function<void()>& onCapture() const override { return m_onCapture; }
    // The service puts its press handler here. An empty handler marks a released claim, which is
    // why the tests use EXPECT_FALSE(onCapture()).
    void setOnCapture(std::function<void()> onCapture) override { m_onCapture = std::move(onCapture); }
    RegistrationResult registerShortcut(const CaptureShortcut& shortcut) override
    {
        // The key code is logged in decimal and the modifiers in hex, so key 8 with 0x0100 logs
        // "register 8/0x100", the entry the tests compare against.
        log << u"register %1/0x%2"_s.arg(shortcut.keyCode()).arg(shortcut.carbonModifiers(), 0, 16);
        // With refuse set, nothing is marked registered, so a later unregister logs nothing.
        if (refuse)
            return RegistrationResult::failure(-9878);
        registered = true;
        return RegistrationResult::success();
    }
    void unregister() override
    {
        // Only a registration that is still held is logged as released, so the logs show real
        // releases and never a repeated unregister.
        if (registered)
            log << u"unregister"_s;
        registered = false;
    }
    void press() const
    {
        if (const auto onCapture = m_onCapture)  // as the real binding does: the claim may replace it
            onCapture();
    }

    bool refuse = false;
    // Set by a successful registerShortcut and cleared by unregister, so tests can check the
    // binding's state apart from the service's own isRegistered.
    bool registered = false;
    QStringList log;

private:
    std::function<void()> m_onCapture;
};

class HoverCopyTest : public ::testing::Test {
protected:
    HoverCopyTest()
    {
        // The service takes ownership of the binding, and the raw pointer stays valid while the
        // service lives, which is the whole fixture.
        auto owned = std::make_unique<RecordingBinding>();
        binding = owned.get();
        service = std::make_unique<HoverCopyShortcutService>(std::move(owned));
    }

    bool beginA()
    {
        // Both lambdas capture this, so a test can change validA or copyResult after begin, and
        // the next press sees the new value.
        return service->begin(ownerA, shotA, [this] { return validA; }, [this] { ++copiesA; return copyResult; });
    }
    bool beginB()
    {
        return service->begin(ownerB, shotB, [] { return true; }, [this] { ++copiesB; return true; });
    }

    RecordingBinding* binding = nullptr;
    std::unique_ptr<HoverCopyShortcutService> service;
    const QUuid ownerA = QUuid::createUuid(), ownerB = QUuid::createUuid();
    const QUuid shotA = QUuid::createUuid(), shotB = QUuid::createUuid();
    bool validA = true;
    bool copyResult = true;
    int copiesA = 0;
    int copiesB = 0;
};

TEST_F(HoverCopyTest, ClaimsCtrlCAndCopiesOnEveryPressWhileValid)
{
    EXPECT_EQ(HoverCopyShortcutService::shortcut(), CaptureShortcut::fromCarbonModifiers(8, 0x0100));
    // The hint names the letter the claim takes, whichever key the layout puts it on.
    EXPECT_EQ(HoverCopyShortcutService::shortcut().displayString(nullptr), words::copyShortcut);
    EXPECT_FALSE(service->isRegistered());
    ASSERT_TRUE(beginA());
    EXPECT_TRUE(service->isRegistered());
    EXPECT_EQ(service->owner(), ownerA);
    EXPECT_EQ(service->captureID(), shotA);
    EXPECT_EQ(binding->log, QStringList{u"register 8/0x100"_s});

    // Each press asks the hover check and then runs the copy. While both return true the claim
    // stays, so two presses make two copies.
    binding->press();
    binding->press();
    EXPECT_EQ(copiesA, 2);
    EXPECT_TRUE(service->isRegistered());
    EXPECT_TRUE(binding->registered);
}

TEST_F(HoverCopyTest, PressReleasesTheClaimWhenTheHoverEndedOrTheCopyFailed)
{
    struct Case {
        const char* name;
        bool valid;
        bool copyResult;
        int copies;
    };
    // When the hover has ended, the copy is never called (0 copies). When the copy fails, it runs
    // once. Either way the claim and its handler are gone afterwards.
    for (const Case& c : std::vector<Case>{{"hover ended", false, true, 0}, {"copy failed", true, false, 1}}) {
        SCOPED_TRACE(c.name);
        copiesA = 0;
        validA = true;
        // A begin in each iteration succeeds because the previous iteration's press already
        // released the claim.
        ASSERT_TRUE(beginA());
        validA = c.valid;
        copyResult = c.copyResult;
        binding->press();
        EXPECT_EQ(copiesA, c.copies);
        EXPECT_FALSE(service->isRegistered());
        EXPECT_FALSE(binding->registered);
        EXPECT_FALSE(binding->onCapture());
        EXPECT_FALSE(service->owner().has_value());
        binding->press();  // Ctrl+C is no longer taken
        EXPECT_EQ(copiesA, c.copies);
    }
}

TEST_F(HoverCopyTest, InvalidHoverClaimsNothingAndEndsTheEarlierClaim)
{
    ASSERT_TRUE(beginB());
    validA = false;
    // A begin whose hover check already fails returns false, but it still ends B's earlier claim,
    // as the unregister in the log shows.
    EXPECT_FALSE(beginA());
    EXPECT_FALSE(service->isRegistered());
    EXPECT_EQ(binding->log, (QStringList{u"register 8/0x100"_s, u"unregister"_s}));
    EXPECT_FALSE(binding->onCapture());
}

TEST_F(HoverCopyTest, RefusedRegistrationLeavesNoClaim)
{
    binding->refuse = true;
    EXPECT_FALSE(beginA());
    EXPECT_FALSE(service->isRegistered());
    EXPECT_FALSE(service->owner().has_value());
    EXPECT_FALSE(binding->onCapture());
}

TEST_F(HoverCopyTest, NextThumbnailReplacesTheClaimAndAStalePressCopiesNothing)
{
    ASSERT_TRUE(beginA());
    // A copy of A's handler is kept so that it can be invoked after B has taken the shortcut, like
    // a press that arrives late.
    const std::function<void()> pressForA = binding->onCapture();
    ASSERT_TRUE(beginB());
    EXPECT_EQ(binding->log, (QStringList{u"register 8/0x100"_s, u"unregister"_s, u"register 8/0x100"_s}));
    // The stale handler must neither copy for A nor disturb B's claim.
    pressForA();
    EXPECT_EQ(copiesA, 0);
    EXPECT_EQ(copiesB, 0);
    EXPECT_TRUE(service->isRegistered());
    binding->press();
    EXPECT_EQ(copiesB, 1);
}

TEST_F(HoverCopyTest, StopOnlyForItsOwnClaim)
{
    ASSERT_TRUE(beginA());
    ASSERT_TRUE(beginB());
    // ownerA no longer owns the claim, so this stop leaves B's registration in place.
    service->stop(ownerA);
    EXPECT_TRUE(service->isRegistered());
    EXPECT_EQ(service->owner(), ownerB);
    service->stop(ownerB);
    EXPECT_FALSE(service->isRegistered());
    service->stop(ownerB);  // harmless without a claim
    // Without an owner, stop releases whatever claim exists, and it does nothing when there is
    // none.
    service->stop();

    ASSERT_TRUE(beginA());
    service->stop();
    EXPECT_FALSE(service->isRegistered());
    EXPECT_FALSE(binding->registered);
}

TEST_F(HoverCopyTest, CopyActionThatStartsANewClaimKeepsIt)
{
    // The copy action hands the claim to ownerB and then reports failure. The failure must not
    // release the claim that now belongs to B.
    ASSERT_TRUE(service->begin(ownerA, shotA, [] { return true; }, [this] {
        beginB();
        return false;
    }));
    binding->press();
    EXPECT_TRUE(service->isRegistered());
    EXPECT_EQ(service->owner(), ownerB);
}

// With the real hot-key service: a claim is a registration of its own, separate from the capture hot key.
TEST(HoverCopyWithHotKeys, ClaimGoesThroughItsOwnRegistration)
{
    // Fixes the identifiers the hot-key service hands out, so this test does not depend on what
    // earlier tests registered.
    GlobalShortcutService::setNextIdentifier(1);
    FakeHotKeyGrabber grabber;
    ManualScheduler scheduler;
    int copies = 0;
    {
        HoverCopyShortcutService hover(std::make_unique<GlobalShortcutService>(grabber, scheduler));
        const QUuid owner = QUuid::createUuid();
        ASSERT_TRUE(hover.begin(owner, QUuid::createUuid(), [] { return true; }, [&] { ++copies; return true; }));
        EXPECT_TRUE(grabber.holds(8, 0x0100));

        // A press queued just before the claim moves to another thumbnail copies nothing.
        ASSERT_TRUE(grabber.press(8, 0x0100));
        // The queued press is still waiting on the scheduler when the claim moves, so running the
        // scheduler afterwards must not reach the first copy action.
        ASSERT_TRUE(hover.begin(QUuid::createUuid(), QUuid::createUuid(), [] { return true; }, [] { return true; }));
        scheduler.runUntilIdle();
        EXPECT_EQ(copies, 0);

        // Ctrl+C as the capture shortcut: the claim is refused.
        hover.stop();
        GlobalShortcutService capture(grabber, scheduler);
        // The capture hot key now holds the same key code and modifiers, so the hover claim below
        // cannot register.
        ASSERT_TRUE(capture.registerShortcut(*CaptureShortcut::fromCarbonModifiers(8, 0x0100)).isSuccess());
        EXPECT_FALSE(hover.begin(owner, QUuid::createUuid(), [] { return true; }, [] { return true; }));
        EXPECT_FALSE(hover.isRegistered());
        capture.unregister();

        // A claim left in place here is released only when hover goes out of scope, which the
        // final grab count checks.
        ASSERT_TRUE(hover.begin(owner, QUuid::createUuid(), [] { return true; }, [&] { ++copies; return true; }));
    }
    EXPECT_EQ(grabber.grabCount(), 0) << "dropping the claim's service gives Ctrl+C back";
}

}  // namespace
