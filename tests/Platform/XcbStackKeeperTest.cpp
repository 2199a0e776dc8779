// When the stack keeper moves this application's override-redirect windows, and where to: directly above
// the top-most managed window, in the order they had, never past a window that hides a monitor as a screen
// locker's does. (The real window managers' stacking is in the desktop tests.)
#include "Platform/Linux/XcbStackKeeper.h"

#include <gtest/gtest.h>

#include <string>

using namespace corvalume;

namespace {

using StackedTopLevel = XcbStackKeeper::TopLevel;

// A window of the stack in one letter each, bottom first: "m" managed, "o" another client's override-redirect
// window, "L" another client's override-redirect window covering a monitor, "p" ours; capitals of "m" and
// "p" are unmapped. Window ids are positions, from 1.
std::vector<StackedTopLevel> stackOf(const std::string& letters)
{
    std::vector<StackedTopLevel> windows;
    for (const char letter : letters) {
        StackedTopLevel window;
        window.id = quint32(windows.size() + 1);
        window.viewable = letter != 'M' && letter != 'P';
        window.overrideRedirect = letter != 'm' && letter != 'M';
        window.ours = letter == 'p' || letter == 'P';
        window.coversMonitor = letter == 'L';
        windows.push_back(window);
    }
    return windows;
}

}  // namespace

TEST(XcbStackKeeper, PutsOurWindowsDirectlyAboveTheTopManagedOneOnlyWhenOneIsAbove)
{
    const struct {
        const char* stack;
        quint32 above;
        std::vector<quint32> windows;
        const char* why;
    } cases[] = {
        {"mmp", 0, {}, "ours already on top"},
        {"mmpo", 0, {}, "another client's menu above ours stays there"},
        {"mmpL", 0, {}, "a locker above ours stays there"},
        {"mpm", 3, {2}, "a window raised over ours"},
        {"pmppm", 5, {1, 3, 4}, "ours keep their order, the card above the panel"},
        {"mpMm", 4, {2}, "the top managed window counts only when mapped"},
        {"mpmM", 3, {2}, "an unmapped window on top is nothing to pass"},
        {"mPm", 0, {}, "a hidden window of ours is not moved"},
        {"pmom", 4, {1}, "ours pass another client's menu below the raised window"},
        {"pmLm", 0, {}, "ours never pass over a locker, even one a window manager stacked under its window"},
        {"mmo", 0, {}, "nothing of ours"},
        {"", 0, {}, "no windows"},
        {"pp", 0, {}, "no managed window"},
    };
    for (const auto& c : cases) {
        const XcbStackKeeper::Restack restack = XcbStackKeeper::restackFor(stackOf(c.stack));
        EXPECT_EQ(restack.windows, c.windows) << c.stack << ": " << c.why;
        if (!c.windows.empty())
            EXPECT_EQ(restack.above, c.above) << c.stack << ": " << c.why;
    }
}

TEST(XcbStackKeeper, GivesWayToAWindowManagerThatAnswersEveryRestack)
{
    using Pace = XcbStackKeeper::Pace;
    using namespace std::chrono_literals;
    const Pace::Clock::time_point start{};

    // A person raising windows by hand: one every second, for a minute, each answered.
    {
        Pace pace;
        for (int i = 0; i < 60; ++i)
            EXPECT_TRUE(pace.admit(start + i * 1s)) << i;
    }
    // A window manager answering each restack at once: a few go through, then none until the rest is over,
    // then again a few.
    {
        Pace pace;
        auto now = start + 10s;
        int admitted = 0;
        for (int i = 0; i < 100; ++i, now += 5ms)
            admitted += pace.admit(now);
        EXPECT_EQ(admitted, int(Pace::restacksInARow));
        EXPECT_GT(pace.restingUntil(), now);
        EXPECT_FALSE(pace.admit(pace.restingUntil() - 1ms));
        EXPECT_TRUE(pace.admit(pace.restingUntil()));
    }
    // Quick restacks spread over more than the row's time all go through.
    {
        Pace pace;
        auto now = start + 10s;
        const auto gap = std::chrono::milliseconds(Pace::row) / (Pace::restacksInARow - 1) + 10ms;
        for (int i = 0; i < 40; ++i, now += gap)
            EXPECT_TRUE(pace.admit(now)) << i;
    }
}

TEST(XcbStackKeeper, HearsEveryRestackThatMayPutAManagedWindowOverOurs)
{
    // Ours share the bits above the mask with the base; P is our panel, F a window manager's frame, T another
    // client's tooltip.
    constexpr quint32 base = 0x600000, mask = 0x1fffff;
    constexpr quint32 panel = 0x600012, frame = 0x400261, otherFrame = 0x400316, tooltip = 0x800003, below = 0x40024f;
    XcbStackKeeper::Notices notices(base, mask);

    EXPECT_TRUE(notices.configured(frame, below, false)) << "a managed window first heard of";
    EXPECT_FALSE(notices.configured(frame, below, false)) << "it moves or resizes where it is stacked";
    EXPECT_TRUE(notices.configured(frame, panel, false)) << "raised directly over ours";
    // The keeper puts ours back above it: the frame now lies under ours, which the server does not report.
    EXPECT_TRUE(notices.configured(panel, frame, true)) << "ours restacked";
    EXPECT_FALSE(notices.configured(panel, frame, true)) << "ours moved in place";
    EXPECT_TRUE(notices.configured(frame, panel, false)) << "raised over ours once more, above the same sibling";

    EXPECT_FALSE(notices.configured(tooltip, frame, true)) << "another client's tooltip changes nothing of ours";
    EXPECT_TRUE(notices.configured(frame, tooltip, false)) << "the frame, its sibling changed by the tooltip";
    notices.destroyed();
    EXPECT_TRUE(notices.configured(frame, tooltip, false)) << "above the same sibling after a window below went";

    EXPECT_TRUE(notices.mapped(otherFrame, false));
    EXPECT_TRUE(notices.mapped(panel, true));
    EXPECT_FALSE(notices.mapped(tooltip, true));
    EXPECT_TRUE(notices.reparented());
    EXPECT_TRUE(notices.circulated());
}
