// The both-Shift chord watched through X RECORD while XTest plays keys.
#include "DesktopSupport.h"

#include "Platform/Linux/XRecordInputMonitor.h"
#include "Services/BothShiftShortcutService.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace corvalume;
using namespace corvalume::desktop;
using namespace Qt::StringLiterals;

namespace {

// The real monitor, counting the key events it hands on, so a test knows when all the keys it played
// have been seen.
class CountingMonitor final : public GlobalInputMonitor {
public:
    // Wraps the service's handler so that each keyDown or keyUp adds one to keyEvents before the
    // event is passed on; other event kinds pass through uncounted.
    bool start(Handler handler) override
    {
        return inner.start([this, handler = std::move(handler)](const Event& event) {
            if (event.kind == Event::Kind::keyDown || event.kind == Event::Kind::keyUp)
                ++keyEvents;
            handler(event);
        });
    }
    void stop() override { inner.stop(); }
    HeldState heldState() override { return inner.heldState(); }

    XRecordInputMonitor inner;
    int keyEvents = 0;
};

class BothShiftDesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto owned = std::make_unique<CountingMonitor>();
        // Keeps a raw pointer to the monitor before the unique_ptr is moved into the service,
        // which owns it from then on.
        monitor = owned.get();
        // The test stops here when X RECORD is unavailable, printing the monitor's reason.
        ASSERT_TRUE(monitor->inner.isAvailable()) << monitor->inner.unavailableReason().toStdString();
        service = std::make_unique<BothShiftShortcutService>(std::move(owned));
        service->setOnTrigger([this] { ++triggers; });
        ASSERT_TRUE(service->start());
    }

    // Plays `steps` ("keydown Shift_L", ...) with xdotool and waits until the monitor has seen each key.
    bool play(const QStringList& steps)
    {
        QStringList arguments;
        for (const QString& step : steps)
            arguments << step.split(u' ');
        // Each step is one key event, so the count must rise by steps.size() from where it stands:
        // 0 to 4 in the first play, then 4 to 8 in the next.
        const int expected = monitor->keyEvents + static_cast<int>(steps.size());
        // Fails when xdotool exits non-zero or the monitor has not seen every key within 5000 ms.
        return runTool(u"xdotool"_s, arguments).exitCode == 0
            && waitFor([&] { return monitor->keyEvents >= expected; }, 5000);
    }

    CountingMonitor* monitor = nullptr;
    std::unique_ptr<BothShiftShortcutService> service;
    int triggers = 0;
};

TEST_F(BothShiftDesktopTest, LeftThenRightShiftFiresOnce)
{
    ASSERT_TRUE(play({u"keydown Shift_L"_s, u"keydown Shift_R"_s, u"keyup Shift_R"_s, u"keyup Shift_L"_s}));
    EXPECT_EQ(triggers, 1);
    // The right Shift first works as well; triggers counts across both plays, so it reaches 2.
    ASSERT_TRUE(play({u"keydown Shift_R"_s, u"keydown Shift_L"_s, u"keyup Shift_L"_s, u"keyup Shift_R"_s}));
    EXPECT_EQ(triggers, 2);
}

TEST_F(BothShiftDesktopTest, AnotherModifierOrKeyPreventsTheChord)
{
    // Ctrl held before the chord, Alt pressed inside it, and a tapped key between the two Shifts:
    // none of these may fire.
    ASSERT_TRUE(play({u"keydown ctrl"_s, u"keydown Shift_L"_s, u"keydown Shift_R"_s, u"keyup Shift_R"_s,
                      u"keyup Shift_L"_s, u"keyup ctrl"_s}));
    ASSERT_TRUE(play({u"keydown Shift_L"_s, u"keydown alt"_s, u"keydown Shift_R"_s, u"keyup Shift_R"_s,
                      u"keyup alt"_s, u"keyup Shift_L"_s}));
    ASSERT_TRUE(play({u"keydown Shift_L"_s, u"keydown a"_s, u"keyup a"_s, u"keydown Shift_R"_s, u"keyup Shift_R"_s,
                      u"keyup Shift_L"_s}));
    EXPECT_EQ(triggers, 0);
    // A clean chord after the spoiled ones still fires once, so a spoiled chord does not block the
    // next one.
    ASSERT_TRUE(play({u"keydown Shift_L"_s, u"keydown Shift_R"_s, u"keyup Shift_R"_s, u"keyup Shift_L"_s}));
    EXPECT_EQ(triggers, 1);
}

TEST_F(BothShiftDesktopTest, StoppedServiceSeesNothing)
{
    service->stop();
    // Played with runTool, not play, because play would wait for a key count that never rises
    // while stopped.
    runTool(u"xdotool"_s, {u"keydown"_s, u"Shift_L"_s, u"keydown"_s, u"Shift_R"_s, u"keyup"_s, u"Shift_R"_s,
                           u"keyup"_s, u"Shift_L"_s});
    ASSERT_TRUE(service->start());
    ASSERT_TRUE(play({u"keydown Shift_L"_s, u"keydown Shift_R"_s, u"keyup Shift_R"_s, u"keyup Shift_L"_s}));
    EXPECT_EQ(triggers, 1);
    // Exactly 4: none of the keys played while the service was stopped were counted.
    EXPECT_EQ(monitor->keyEvents, 4);
}

}  // namespace
