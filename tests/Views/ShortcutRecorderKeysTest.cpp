/*
 * Tests the shortcut recorder's key rules as plain functions, with no widget. `keyPress` turns a
 * QKeyEvent into a press description, reading the key's position from the event's native scan code
 * through a keycode lookup. `decide` maps that press, together with whether recording is on, to a
 * Step and, for a recorded chord, a shortcut. The last test checks the texts and colours that
 * `appearance` gives the button when idle and while recording.
 */
#include "Views/ShortcutRecorderKeys.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

namespace corvalume {
namespace {

using namespace ShortcutRecorderKeys;
using namespace Qt::StringLiterals;

constexpr auto ctrl = Qt::ControlModifier;
constexpr auto shift = Qt::ShiftModifier;
constexpr auto alt = Qt::AltModifier;
constexpr auto super = Qt::MetaModifier;

// A press as the X server delivers it: the X keycode of the evdev rules in the native scan code.
QKeyEvent press(int key, Qt::KeyboardModifiers modifiers, quint32 xKeycode, bool autoRepeat = false)
{
    // Only the native scan code carries the X keycode; the native virtual key and modifiers stay 0
    // and no text is set.
    return QKeyEvent(QEvent::KeyPress, key, modifiers, xKeycode, 0, 0, QString(), autoRepeat);
}

struct Case {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    quint32 xKeycode;
    bool autoRepeat;
    Step step;
    // These are compared only for Step::record rows, where they and `carbon` describe the expected
    // shortcut.
    std::optional<quint16> keyCode = std::nullopt;  // of the recorded shortcut
    quint32 carbon = 0;
};

TEST(ShortcutRecorderKeysTest, DecidesEachPressWhileRecording)
{
    // Recorded chords need Ctrl, Alt or Super. A plain or Shift-only letter, Print or a media key
    // even with Ctrl, and a key whose X keycode has no position are all explained as invalid.
    // Escape cancels whatever its modifiers or keycode, so it is judged by its key alone. Tab and
    // Backtab move focus, while modifiers alone, Caps Lock and every auto-repeat are swallowed.
    const Case cases[] = {
        {"Ctrl+Shift+K", Qt::Key_K, ctrl | shift, 45, false, Step::record, 40, 0x0100 | 0x0200},
        {"Ctrl+Alt+K", Qt::Key_K, ctrl | alt, 45, false, Step::record, 40, 0x0100 | 0x0800},
        {"Super+2", Qt::Key_2, super, 11, false, Step::record, 19, 0x1000},
        {"Alt+F5", Qt::Key_F5, alt, 71, false, Step::record, 96, 0x0800},
        {"plain letter", Qt::Key_K, {}, 45, false, Step::explainInvalid},
        {"Shift+letter", Qt::Key_K, shift, 45, false, Step::explainInvalid},
        {"Print with Ctrl", Qt::Key_Print, ctrl, 107, false, Step::explainInvalid},
        {"media key with Ctrl", Qt::Key_MediaPlay, ctrl, 172, false, Step::explainInvalid},
        {"key with no X position", Qt::Key_unknown, ctrl, 0, false, Step::explainInvalid},
        {"Escape", Qt::Key_Escape, {}, 9, false, Step::cancel},
        {"Escape with modifiers", Qt::Key_Escape, ctrl | shift, 9, false, Step::cancel},
        {"Escape from a keycode outside the table", Qt::Key_Escape, {}, 0, false, Step::cancel},
        {"Tab", Qt::Key_Tab, {}, 23, false, Step::focusNext},
        {"Ctrl+Tab", Qt::Key_Tab, ctrl, 23, false, Step::focusNext},
        {"Shift+Tab", Qt::Key_Backtab, shift, 23, false, Step::focusPrevious},
        {"Shift alone", Qt::Key_Shift, shift, 50, false, Step::swallow},
        {"right Ctrl alone", Qt::Key_Control, ctrl, 105, false, Step::swallow},
        {"Super alone", Qt::Key_Super_L, super, 133, false, Step::swallow},
        {"AltGr alone", Qt::Key_AltGr, {}, 108, false, Step::swallow},
        {"Caps Lock", Qt::Key_CapsLock, {}, 66, false, Step::swallow},
        {"auto-repeat of a valid chord", Qt::Key_K, ctrl | shift, 45, true, Step::swallow},
        {"auto-repeat of a letter", Qt::Key_K, {}, 45, true, Step::swallow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QKeyEvent event = press(c.key, c.modifiers, c.xKeycode, c.autoRepeat);
        // This is called without a lookup, and each recorded row's keyCode is the position
        // expected for its X keycode in that case.
        const Decision decision = decide(true, keyPress(event));
        EXPECT_EQ(decision.step, c.step);
        if (c.step == Step::record) {
            ASSERT_TRUE(decision.shortcut);
            EXPECT_EQ(decision.shortcut->keyCode(), *c.keyCode);
            EXPECT_EQ(decision.shortcut->carbonModifiers(), c.carbon);
        } else {
            // A step other than record carries no shortcut.
            EXPECT_FALSE(decision.shortcut);
        }
    }
}

TEST(ShortcutRecorderKeysTest, AnIdleButtonLeavesEveryKeyToItself)
{
    // With recording off, every key is passed on, even a valid chord or Escape.
    for (const QKeyEvent& event : {press(Qt::Key_K, ctrl | shift, 45), press(Qt::Key_Escape, {}, 9),
                                   press(Qt::Key_Tab, {}, 23), press(Qt::Key_Space, {}, 65)})
        EXPECT_EQ(decide(false, keyPress(event)).step, Step::passOn);
}

TEST(ShortcutRecorderKeysTest, KeyPositionsComeFromTheGivenLookup)
{
    // A server whose keymap puts K somewhere else than the evdev rules do.
    const KeycodeLookup server = [](quint32 x) -> std::optional<quint16> {
        return x == 200 ? std::optional<quint16>(40) : std::nullopt;
    };
    EXPECT_EQ(keyPress(press(Qt::Key_K, ctrl, 200), server).keyCode, 40);
    // 45 is the keycode K has in the other rows, yet this lookup knows only 200, so the result is
    // empty: the given lookup is the only one consulted.
    EXPECT_EQ(keyPress(press(Qt::Key_K, ctrl, 45), server).keyCode, std::nullopt);
}

TEST(ShortcutRecorderKeysTest, MessagesAndLookUseTheLinuxKeys)
{
    EXPECT_EQ(invalidChordMessage(), u"Include Ctrl, Alt or Super with a key. Esc cancels."_s);
    const Appearance idle = appearance(false, u"Ctrl+Shift+2"_s);
    EXPECT_EQ(idle.title, u"Ctrl+Shift+2"_s);
    EXPECT_EQ(idle.accessibleName, u"Change capture shortcut"_s);
    EXPECT_EQ(idle.accessibleValue, u"Ctrl+Shift+2"_s);
    EXPECT_EQ(idle.toolTip, u"Click to change the capture shortcut."_s);
    EXPECT_EQ(idle.accessibleHelp, u"Click to record a keyboard shortcut with Ctrl, Alt, or Super. Escape cancels."_s);
    EXPECT_EQ(idle.border, QColor::fromRgbF(1, 1, 1, 0.13f));
    const Appearance recording = appearance(true, u"Ctrl+Shift+2"_s);
    EXPECT_EQ(recording.title, u"Press keys\u2026"_s);
    EXPECT_EQ(recording.accessibleName, u"Recording capture shortcut"_s);
    EXPECT_EQ(recording.accessibleValue, u"Waiting for shortcut keys"_s);
    EXPECT_EQ(recording.toolTip, u"Press shortcut keys, or Escape to cancel."_s);
    // Only the help text stays the same in both states.
    EXPECT_EQ(recording.accessibleHelp, idle.accessibleHelp);
    EXPECT_EQ(recording.background, QColor::fromRgbF(1, 1, 1, 0.1f));
    EXPECT_NEAR(recording.border.alphaF(), 0.85, 0.01);
}

}  // namespace
}  // namespace corvalume
