/*
 * Checks the pure function that maps a key press and a shelf context to a shelf action, and the
 * mapping from scan code and Qt key to a shelf key. Each test starts from a default
 * ShelfKeyContext, changes one thing, and compares decideShelfKey or shelfKeyFor against a table
 * of expected results. The streamed case name identifies the failing row.
 */
#include "Presentation/ShelfSelectionKeys.h"

#include <gtest/gtest.h>

using namespace corvalume;

namespace {

using Key = ShelfKeyPress::Key;
using Action = ShelfKeyAction;

// Only selectedShotCount changes here, so every row relies on a default ShelfKeyContext being a
// selecting shelf that has the keyboard. The count decides Ctrl+C, where 0 passes, but not Ctrl+A.
TEST(ShelfSelectionKeysTest, KeyDecisionsInSelectionMode)
{
    struct Case {
        const char* name;
        Key key;
        Qt::KeyboardModifiers modifiers;
        bool repeat;
        qsizetype selected;
        Action expected;
    };
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Case cases[] = {
        {"Ctrl+C with shots selected copies", Key::c, ctrl, false, 2, Action::copy},
        {"Ctrl+C repeat is swallowed without copying", Key::c, ctrl, true, 2, Action::swallow},
        {"Ctrl+C with nothing selected passes on", Key::c, ctrl, false, 0, Action::pass},
        {"Ctrl+A selects all, even with nothing selected", Key::a, ctrl, false, 0, Action::selectAll},
        {"Ctrl+A repeat is swallowed", Key::a, ctrl, true, 3, Action::swallow},
        {"Ctrl+Shift+C passes", Key::c, ctrl | Qt::ShiftModifier, false, 2, Action::pass},
        {"Ctrl+Alt+A passes", Key::a, ctrl | Qt::AltModifier, false, 2, Action::pass},
        {"Super+C passes", Key::c, Qt::MetaModifier, false, 2, Action::pass},
        {"plain C passes", Key::c, Qt::NoModifier, false, 2, Action::pass},
        {"plain A passes", Key::a, Qt::NoModifier, false, 2, Action::pass},
        {"keypad flag is ignored", Key::c, ctrl | Qt::KeypadModifier, false, 2, Action::copy},
        {"another key passes", Key::other, ctrl, false, 2, Action::pass},
    };
    for (const Case& c : cases) {
        ShelfKeyContext context;
        context.selectedShotCount = c.selected;
        EXPECT_EQ(decideShelfKey(context, {c.key, c.modifiers, c.repeat}), c.expected) << c.name;
    }
}

// Each row starts from a context that would take the key, then flips exactly one flag.
TEST(ShelfSelectionKeysTest, NothingIsTakenOutsideTheSelectingShelfWithTheKeyboard)
{
    struct Case {
        const char* name;
        void (*change)(ShelfKeyContext&);
    };
    const Case cases[] = {
        {"not in a window", [](ShelfKeyContext& c) { c.inWindow = false; }},
        {"another window of ours", [](ShelfKeyContext& c) { c.eventForThatWindow = false; }},
        {"panel without the keyboard", [](ShelfKeyContext& c) { c.windowHasKeyboard = false; }},
        {"store gone", [](ShelfKeyContext& c) { c.storeAlive = false; }},
        {"collapsed", [](ShelfKeyContext& c) { c.isExpanded = false; }},
        {"another page", [](ShelfKeyContext& c) { c.onShelfPage = false; }},
        {"not selecting", [](ShelfKeyContext& c) { c.isSelectingShots = false; }},
        {"recording the shortcut", [](ShelfKeyContext& c) { c.isRecordingShortcut = true; }},
        {"a text field has the focus", [](ShelfKeyContext& c) { c.textHasFocus = true; }},
    };
    for (const Case& c : cases) {
        ShelfKeyContext context;
        // Two shots are selected so that, before the change, both Ctrl+A and Ctrl+C would be
        // taken. After the change both presses must pass.
        context.selectedShotCount = 2;
        c.change(context);
        EXPECT_EQ(decideShelfKey(context, {Key::a, Qt::ControlModifier, false}), Action::pass) << c.name;
        EXPECT_EQ(decideShelfKey(context, {Key::c, Qt::ControlModifier, false}), Action::pass) << c.name;
    }
}

// A nonzero scan code decides the key whatever Qt key is printed: 24 with Key_A yields other, so
// the printed letter alone is not enough. Only a zero scan code falls back to the Qt key, and
// there V still maps to other.
TEST(ShelfSelectionKeysTest, KeysAreTakenByPositionWhenTheScanCodeIsKnown)
{
    EXPECT_EQ(shelfKeyFor(54, Qt::Key_J), Key::c) << "the C position under another layout";
    EXPECT_EQ(shelfKeyFor(38, Qt::Key_Q), Key::a) << "the A position under AZERTY";
    EXPECT_EQ(shelfKeyFor(24, Qt::Key_A), Key::other) << "A printed where Q sits";
    EXPECT_EQ(shelfKeyFor(0, Qt::Key_C), Key::c) << "synthetic events carry no scan code";
    EXPECT_EQ(shelfKeyFor(0, Qt::Key_A), Key::a);
    EXPECT_EQ(shelfKeyFor(0, Qt::Key_V), Key::other);
}

}  // namespace
