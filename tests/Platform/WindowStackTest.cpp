/*
 * Checks topmostClientAt on one stack listed lowest first: it expects the client id (the second
 * field) of the highest window whose rectangle holds the point, looking past entries with either
 * flag false, and nothing off every window.
 */
#include "Platform/WindowStack.h"

#include <gtest/gtest.h>

using namespace corvalume;

namespace {

TEST(WindowStackTest, TopmostClientAtAPoint)
{
    // Lowest first: a desktop, a framed editor (frame 10, client 11), our panel, a click-through preview,
    // an unmapped window, an input-only window.
    const std::vector<StackedWindow> stack{
        {1, 1, QRect(0, 0, 1000, 800), true, true},
        {10, 11, QRect(100, 100, 400, 300), true, true},
        {20, 20, QRect(300, 0, 440, 180), true, true},
        {30, 30, QRect(300, 180, 320, 264), true, false},
        {40, 40, QRect(0, 0, 1000, 800), false, true},
        {50, 50, QRect(0, 0, 50, 50), true, false},
    };
    struct Case {
        const char* name;
        QPoint point;
        std::optional<quint64> expected;
    };
    // The panel's QRect(300, 0, 440, 180) spans x 300 to 739 and y 0 to 179, so (300, 0) hits it
    // and (740, 180) falls through to the desktop.
    const Case cases[] = {
        {"our panel over the editor", {350, 150}, 20},
        {"the editor's client, not its frame", {150, 150}, 11},
        {"click-through preview is looked through", {350, 200}, 11},
        {"unmapped and input-only windows never cover", {10, 10}, 1},
        {"left and top edges are inside", {300, 0}, 20},
        {"right and bottom edges are outside", {740, 180}, 1},
        {"off every window", {2000, 2000}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(topmostClientAt(stack, c.point), c.expected) << c.name;
}

}  // namespace
