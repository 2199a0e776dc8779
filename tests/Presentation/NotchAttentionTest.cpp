/*
 * Checks two rules for whether the notch has the user's attention: keyboard focus that matters,
 * and a pointer within four points of any of its windows.
 */
#include "Presentation/NotchAttention.h"

#include <gtest/gtest.h>

using namespace corvalume;

namespace {

TEST(NotchAttentionTest, KeyboardFocusRule)
{
    using K = NotchResponderKind;
    struct Case {
        bool key;
        K kind;
        bool owned, focused;
    };
    // Without key status nothing counts, and kind none never counts. A control counts only when
    // owned, while editable or selected text counts even when not owned.
    for (const Case c : {Case{false, K::editableText, true, false}, Case{false, K::control, true, false},
                         Case{true, K::none, true, false}, Case{true, K::control, false, false},
                         Case{true, K::control, true, true}, Case{true, K::editableText, false, true},
                         Case{true, K::selectedText, false, true}})
        EXPECT_EQ(NotchAttention::hasMeaningfulKeyboardFocus(c.key, c.kind, c.owned), c.focused)
            << c.key << int(c.kind) << c.owned;
}

TEST(NotchAttentionTest, PointerCountsWithinFourPointsOfAnyWindow)
{
    const std::vector<QRectF> frames{QRectF(100, 100, 50, 20), QRectF(300, 0, 10, 10)};
    struct Case {
        QPointF point;
        bool inside;
    };
    // The margin applies per axis and includes its edge. The first frame spans x 100–150, so x 96
    // is inside and 95 is outside. (154, 124) lies 4 beyond both edges and is still inside.
    for (const Case c : {Case{{97, 110}, true}, Case{{95, 110}, false}, Case{{96, 110}, true},
                         Case{{154, 124}, true}, Case{{154.5, 110}, false}, Case{{125, 95}, false},
                         Case{{305, 5}, true}, Case{{200, 50}, false}})
        EXPECT_EQ(NotchAttention::pointerInside(frames, c.point), c.inside) << c.point.x() << "," << c.point.y();
    EXPECT_FALSE(NotchAttention::pointerInside({}, QPointF(0, 0)));
}

}  // namespace
