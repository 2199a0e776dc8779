/*
 * Exercises X11PasteKeyClassifier, which turns raw X key and button events plus the grab's reports
 * into AssistedPasteEvent answers: a key down, a paste, a repeat, a pointer down, or nothing.
 * Every case builds a fresh classifier through classifier(), with a fixed modifier map and a set
 * of keys already down. It then replays events tagged with a source device and checks each answer.
 * The classifier is also told about the keys it posts itself (expectOwnKey, expectRestoringPress,
 * ownKeysRead) and about presses the application held back, since these change how later XTest
 * events and grabbed repeats count. heldModifiers and rawButtonPress are checked on their own.
 */
#include "Platform/Linux/X11PasteKeyClassifier.h"

#include <gtest/gtest.h>

#include <vector>

using namespace corvalume;

namespace {

// The evdev keycodes of a US keyboard as Xvfb maps them.
enum : quint8 {
    capsLock = 66, shiftL = 50, controlL = 37, controlR = 105, altL = 64, numLock = 77, superL = 133,
    altGr = 92, keyV = 55, keyC = 54,
};

// Builds a classifier for a US layout: each modifier key gets its standard X modifier bit (Shift
// 0x01, Lock 0x02, Control 0x04, Mod1 0x08, Mod2 0x10, Mod4 0x40, Mod5 0x80), and `held` becomes
// the set of keys already down before any event.
X11PasteKeyClassifier classifier(const std::vector<quint8>& held)
{
    X11PasteKeyClassifier::Keyboard keyboard;
    keyboard.modifierMasks[shiftL] = 0x01;
    keyboard.modifierMasks[capsLock] = 0x02;
    keyboard.modifierMasks[controlL] = 0x04;
    // Right Ctrl shares the Control bit, so the right Ctrl+V case expects the same answer as left
    // Ctrl.
    keyboard.modifierMasks[controlR] = 0x04;
    keyboard.modifierMasks[altL] = 0x08;
    keyboard.modifierMasks[numLock] = 0x10;
    keyboard.modifierMasks[superL] = 0x40;
    keyboard.modifierMasks[altGr] = 0x80;
    // Marks Mod2 as Num Lock's bit; with Caps Lock on Lock, the cases expect neither lock key to
    // turn Ctrl+V into another key.
    keyboard.numLockMask = 0x10;
    // V is the only paste key, so Ctrl+C reports a plain key down.
    keyboard.pasteKeycodes = {keyV};
    X11PasteKeyClassifier result;
    result.setKeyboard(keyboard);
    // One bit per keycode: 256 covers every quint8 value.
    std::bitset<256> down;
    for (quint8 key : held)
        down.set(key);
    result.setKeysDown(down);
    return result;
}

// The raw events' sources: the server's own keyboard, and XTest as xdotool, remote desktops and our own posts
// use it.
const X11PasteKeyClassifier::Source keyboardDevice{6, false};
// The second field marks XTest; the device numbers only need to differ, and the modifier test
// reuses them as device ids.
const X11PasteKeyClassifier::Source xtestDevice{4, true};

// A raw press with Ctrl held and at most the lock keys beside it leaves V to the grab and reports
// nothing. Any other modifier, a missing Ctrl, or a key other than V reports a key down. Shift or
// Caps Lock pressed alone reports nothing.
TEST(X11PasteKeyClassifier, RawKeyPresses)
{
    struct Case {
        const char* name;
        std::vector<quint8> held;
        quint8 pressed;
        std::optional<AssistedPasteEvent> reported;
    };
    const std::vector<Case> cases = {
        {"Ctrl+V: the grab reports it", {controlL}, keyV, std::nullopt},
        {"right Ctrl+V", {controlR}, keyV, std::nullopt},
        {"Ctrl+V with the Caps Lock key down", {controlL, capsLock}, keyV, std::nullopt},
        {"Ctrl+V with the Num Lock key down", {controlL, numLock}, keyV, std::nullopt},
        {"Ctrl+Shift+V", {controlL, shiftL}, keyV, AssistedPasteEvent::keyDown()},
        {"Ctrl+Alt+V", {controlL, altL}, keyV, AssistedPasteEvent::keyDown()},
        {"Ctrl+Super+V", {controlL, superL}, keyV, AssistedPasteEvent::keyDown()},
        {"Ctrl+AltGr+V", {controlL, altGr}, keyV, AssistedPasteEvent::keyDown()},
        {"V alone", {}, keyV, AssistedPasteEvent::keyDown()},
        {"Ctrl+C", {controlL}, keyC, AssistedPasteEvent::keyDown()},
        {"a modifier key", {}, shiftL, std::nullopt},
        {"Caps Lock", {}, capsLock, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        X11PasteKeyClassifier keys = classifier(c.held);
        // Every case presses at the same time 1000, each on its own classifier.
        EXPECT_EQ(keys.rawKeyPress(c.pressed, 1000, keyboardDevice), c.reported);
    }
}

// Shift is held in every case, so an unannounced V press reports a key down; only a press
// announced with expectOwnKey, arriving through XTest and before ownKeysRead, is swallowed.
TEST(X11PasteKeyClassifier, OwnPostedPressesPassUnreported)
{
    struct Case {
        const char* name;
        bool expected;
        bool fromXTest;
        bool readThrough;  // everything the server sent up to the post was read before this press
        std::optional<AssistedPasteEvent> reported;
    };
    // With Shift held, a V press would count as another key.
    const std::vector<Case> cases = {
        {"our own press", true, true, false, std::nullopt},
        {"nothing posted", false, true, false, AssistedPasteEvent::keyDown()},
        {"from a real keyboard", true, false, false, AssistedPasteEvent::keyDown()},
        {"after the post's events were read: the server dropped ours", true, true, true, AssistedPasteEvent::keyDown()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        X11PasteKeyClassifier keys = classifier({shiftL});
        if (c.expected)
            keys.expectOwnKey(keyV, true);
        // ownKeysRead declares everything the server sent up to the post already read, so a later
        // V press no longer matches the announcement.
        if (c.readThrough)
            keys.ownKeysRead();
        const X11PasteKeyClassifier::Source source = c.fromXTest ? xtestDevice : keyboardDevice;
        EXPECT_EQ(keys.rawKeyPress(keyV, 1000, source), c.reported);
        // Whether or not the first press was swallowed, a release and a second press at 1010 must
        // report a key down: an announcement matches one press at most.
        keys.rawKeyRelease(keyV, 0, source);
        EXPECT_EQ(keys.rawKeyPress(keyV, 1010, source), AssistedPasteEvent::keyDown())
            << "each expected press is consumed once";
    }
}

// The orders in which people press and release Ctrl and V, and what each event reports. A grabbed press
// reports a paste or nothing; `heldBack` is the answer the application gives to the last grabbed press.
// `posted` is our own paste while V is down: a release of it, a press and a release, which come back as
// XTest events among the others, however late the application reads them. Remote desktops and on-screen
// keyboards send their keys through XTest too, and repeat a held key as more presses; a V they hold goes back
// down after our post, into our grab.
TEST(X11PasteKeyClassifier, OrdersOfPressAndRelease)
{
    // Press, release and grabbed steps feed events; heldBack, the posted kinds and readThrough
    // only inform the classifier; the last four only assert its state, as the switch below maps
    // them.
    enum class Step {
        press, release,              // from the server's own keyboard
        xtestPress, xtestRelease,    // through XTest
        grabbed, heldBack, posted,
        postedRestoring,             // ... and V put back down, into our grab
        postedWithVUp,               // our paste once V is up: a press and a release
        readThrough,                 // everything the server sent up to our post has been read
        holding, letGo,              // whether a V the grab took is still held
        throughXTest, onAKeyboard,   // where the V is held
    };
    // Key defaults to V, time to 0 and the answer to nothing, so steps that must report nothing
    // omit it; `reported` is only checked for press and grabbed steps.
    struct Event {
        Step step;
        quint8 key = keyV;
        quint32 time = 0;
        std::optional<AssistedPasteEvent> reported = std::nullopt;
    };
    // paste(false) is a new paste and paste(true) the answer the case names call a repeat.
    const auto paste = AssistedPasteEvent::paste(false);
    const auto repeat = AssistedPasteEvent::paste(true);
    const auto key = AssistedPasteEvent::keyDown();
    // Our own paste as the server returns it.
    const std::vector<Event> ownPaste = {{Step::posted}, {Step::xtestRelease}, {Step::xtestPress, keyV, 0},
                                         {Step::xtestRelease}};
    // Concatenates by value, so nested calls splice ownPaste between other steps without changing
    // it.
    const auto with = [](std::vector<Event> events, const std::vector<Event>& more) {
        events.insert(events.end(), more.begin(), more.end());
        return events;
    };
    struct Case {
        const char* name;
        std::vector<Event> events;
    };
    // In the first case Ctrl goes down, the raw V press at 100 reports nothing, and the grab's V
    // at 100 reports a paste. The application holds it back, both keys come up, and a V at 900
    // with no Ctrl is a plain key down. Grabbed V events at 760, 800 or 990 while that press is
    // held back report nothing, even one read after V's release at 1000. A grabbed V with no
    // heldBack, or with no raw V press before it, reports a repeat.
    const std::vector<Case> cases = {
        {"a tap, V released before Ctrl",
         {{Step::press, controlL}, {Step::press, keyV, 100}, {Step::grabbed, keyV, 100, paste}, {Step::heldBack},
          {Step::release, keyV}, {Step::release, controlL}, {Step::press, keyV, 900, key}}},
        {"Ctrl released first, V still held",
         {{Step::press, controlL}, {Step::press, keyV, 100}, {Step::grabbed, keyV, 100, paste}, {Step::heldBack},
          {Step::release, controlL}, {Step::release, keyV}, {Step::press, keyV, 900, key}}},
        {"V held past the repeat delay: its repeats belong to the press held back",
         {{Step::press, controlL}, {Step::press, keyV, 100}, {Step::grabbed, keyV, 100, paste}, {Step::heldBack},
          {Step::grabbed, keyV, 760}, {Step::grabbed, keyV, 800}, {Step::release, keyV},
          {Step::press, keyV, 900}, {Step::grabbed, keyV, 900, paste}}},
        {"a repeat of the press held back, read only after the user let go of V",
         {{Step::press, controlL}, {Step::press, keyV, 100}, {Step::grabbed, keyV, 100, paste}, {Step::heldBack},
          {Step::release, keyV, 1000}, {Step::grabbed, keyV, 990}, {Step::letGo}, {Step::press, keyV, 1200},
          {Step::grabbed, keyV, 1200, paste}}},
        {"our post releases the held V: later repeats still belong to the press held back",
         with({{Step::press, controlL}, {Step::press, keyV, 100}, {Step::onAKeyboard}, {Step::grabbed, keyV, 100, paste},
               {Step::heldBack}},
              with(ownPaste, {{Step::grabbed, keyV, 760}, {Step::holding}, {Step::release, keyV}, {Step::letGo},
                              {Step::press, keyV, 900}, {Step::grabbed, keyV, 900, paste}}))},
        {"a press let through repeats as a repeat",
         {{Step::press, controlL}, {Step::press, keyV, 100}, {Step::grabbed, keyV, 100, paste},
          {Step::grabbed, keyV, 760, repeat}, {Step::holding}}},
        {"a second press while the first is held back",
         {{Step::press, controlL}, {Step::press, keyV, 100}, {Step::grabbed, keyV, 100, paste}, {Step::heldBack},
          {Step::release, keyV}, {Step::press, keyV, 250}, {Step::grabbed, keyV, 250, paste}}},
        {"V pressed before Ctrl is typing, and the server grabs nothing",
         {{Step::press, keyV, 100, key}, {Step::press, controlL}, {Step::release, keyV}, {Step::release, controlL}}},
        {"only a raw press of V counts as a press",
         {{Step::press, controlL}, {Step::press, keyC, 100, key}, {Step::grabbed, keyV, 100, repeat}}},
        {"a remote desktop: each repeat after our post is the press held back, until the user lets go",
         with({{Step::xtestPress, controlL}, {Step::xtestPress, keyV, 100}, {Step::throughXTest},
               {Step::grabbed, keyV, 100, paste}, {Step::heldBack}},
              with(ownPaste,
                   with({{Step::xtestPress, keyV, 700}, {Step::grabbed, keyV, 700}, {Step::holding}},
                        with(ownPaste, {{Step::xtestPress, keyV, 1340}, {Step::grabbed, keyV, 1340},
                                        {Step::xtestRelease, keyV}, {Step::letGo}, {Step::xtestRelease, controlL},
                                        {Step::xtestPress, controlL}, {Step::xtestPress, keyV, 2000},
                                        {Step::grabbed, keyV, 2000, paste}}))))},
        {"a remote desktop's repeat between our release and our press",
         {{Step::xtestPress, controlL}, {Step::xtestPress, keyV, 100}, {Step::grabbed, keyV, 100, paste},
          {Step::heldBack}, {Step::posted}, {Step::xtestRelease}, {Step::xtestPress, keyV, 300},
          {Step::xtestRelease}, {Step::holding}, {Step::xtestRelease, keyV}, {Step::letGo},
          {Step::xtestPress, keyV, 900}, {Step::grabbed, keyV, 900, paste}}},
        {"the user lets go while we post",
         {{Step::xtestPress, controlL}, {Step::xtestPress, keyV, 100}, {Step::grabbed, keyV, 100, paste},
          {Step::heldBack}, {Step::posted}, {Step::xtestRelease}, {Step::xtestRelease}, {Step::xtestPress, keyV, 300},
          {Step::xtestRelease}, {Step::letGo}, {Step::xtestPress, keyV, 900}, {Step::grabbed, keyV, 900, paste}}},
        {"a V held through XTest goes back down after our post: that press is ours, not a repeat to report",
         {{Step::xtestPress, controlL}, {Step::xtestPress, keyV, 100}, {Step::throughXTest},
          {Step::grabbed, keyV, 100, paste}, {Step::postedRestoring}, {Step::xtestRelease}, {Step::xtestPress, keyV},
          {Step::xtestRelease}, {Step::xtestPress, keyV, 150}, {Step::grabbed, keyV, 150}, {Step::holding},
          {Step::grabbed, keyV, 900, repeat}, {Step::xtestRelease, keyV}, {Step::letGo}}},
        {"a V held through XTest and put back down after our regular paste: once the post's events are read, "
         "the press is still the one held back until the user lets go",
         {{Step::xtestPress, controlL}, {Step::xtestPress, keyV, 100}, {Step::throughXTest},
          {Step::grabbed, keyV, 100, paste}, {Step::heldBack}, {Step::postedRestoring}, {Step::xtestRelease},
          {Step::xtestPress, keyV, 1340}, {Step::xtestRelease}, {Step::xtestPress, keyV, 1341}, {Step::readThrough},
          {Step::grabbed, keyV, 1341}, {Step::holding}, {Step::xtestRelease, keyV}, {Step::letGo},
          {Step::xtestPress, keyV, 3000}, {Step::grabbed, keyV, 3000, paste}}},
        {"a remote desktop's user lets go just before our regular paste, read only after it",
         {{Step::xtestPress, controlL}, {Step::xtestPress, keyV, 100}, {Step::grabbed, keyV, 100, paste},
          {Step::heldBack}, {Step::postedWithVUp}, {Step::xtestRelease, keyV}, {Step::holding},
          {Step::xtestPress, keyV, 0}, {Step::xtestRelease}, {Step::readThrough}, {Step::letGo},
          {Step::xtestPress, keyV, 1900}, {Step::grabbed, keyV, 1900, paste}}},
        {"one of our keys did not come back: once the post's events are read, the next of that kind is the user's",
         {{Step::press, controlL}, {Step::press, keyV, 100}, {Step::grabbed, keyV, 100, paste}, {Step::heldBack},
          {Step::posted}, {Step::xtestPress, keyV, 0}, {Step::xtestRelease}, {Step::readThrough},
          {Step::release, keyV}, {Step::letGo}, {Step::xtestPress, keyV, 900}, {Step::grabbed, keyV, 900, paste},
          {Step::heldBack}, {Step::holding}, {Step::xtestRelease, keyV}, {Step::letGo}}},
        {"V pressed on another keyboard is a press of its own",
         with({{Step::press, controlL}, {Step::xtestPress, keyV, 100}, {Step::grabbed, keyV, 100, paste},
               {Step::heldBack}},
              with(ownPaste, {{Step::press, keyV, 700}, {Step::grabbed, keyV, 700, paste}}))},
        {"an untaken V is not held for the grab",
         {{Step::press, keyV, 100, key}, {Step::letGo}, {Step::press, controlL}, {Step::grabbed, keyV, 760, repeat},
          {Step::letGo}}},
    };
    // Each case starts with no key down; the event index is traced so a failure names the step.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        X11PasteKeyClassifier keys = classifier({});
        for (size_t i = 0; i < c.events.size(); ++i) {
            SCOPED_TRACE(i);
            const Event& e = c.events[i];
            switch (e.step) {
            case Step::press:
            case Step::xtestPress:
                // Both press kinds call the same method and differ only in the source.
                EXPECT_EQ(keys.rawKeyPress(e.key, e.time, e.step == Step::press ? keyboardDevice : xtestDevice),
                          e.reported);
                break;
            case Step::release:
            case Step::xtestRelease:
                keys.rawKeyRelease(e.key, e.time, e.step == Step::release ? keyboardDevice : xtestDevice);
                break;
            case Step::grabbed:
                // The grab's own event time is passed; most grabbed steps expect nothing, so only
                // those naming paste or repeat must report.
                EXPECT_EQ(keys.grabbedPaste(e.time), e.reported);
                break;
            case Step::heldBack:
                // Tells the classifier the application held back the last grabbed press, which
                // later grabbed repeats are matched against.
                keys.heldBack();
                break;
            case Step::postedWithVUp:
                // Once V is up a paste is just a press and a release, announced in that order.
                keys.expectOwnKey(keyV, true);
                keys.expectOwnKey(keyV, false);
                break;
            case Step::posted:
            case Step::postedRestoring:
                // A paste while V is down is announced as release, press, release, matching
                // ownPaste's XTest release, press and release.
                keys.expectOwnKey(keyV, false);
                keys.expectOwnKey(keyV, true);
                keys.expectOwnKey(keyV, false);
                if (e.step == Step::postedRestoring) {
                    // A restoring paste also announces, after expectRestoringPress, the press that
                    // puts V back down into the grab; the case where V goes back down after our
                    // post expects that grabbed V at 150 to report nothing.
                    keys.expectRestoringPress();
                    keys.expectOwnKey(keyV, true);
                }
                break;
            case Step::readThrough:
                // After this, announced V events that never came back no longer match, so in the
                // case where one of our keys did not come back the XTest V at 900 leads to a
                // paste.
                keys.ownKeysRead();
                break;
            case Step::throughXTest:
                // Whether the V the grab took was pressed through XTest rather than on a keyboard.
                EXPECT_TRUE(keys.heldThroughXTest());
                break;
            case Step::onAKeyboard:
                EXPECT_FALSE(keys.heldThroughXTest());
                break;
            case Step::holding:
                // Whether the V the grab took is still held; letGo checks the opposite.
                EXPECT_TRUE(keys.holdsTakenPress());
                break;
            case Step::letGo:
                EXPECT_FALSE(keys.holdsTakenPress());
                break;
            }
        }
    }
}

// A paste lets go of the modifiers the user holds and puts each down again on the keyboards that hold it, whose
// own releases then let go of it: which keys on which keyboards those are.
TEST(X11PasteKeyClassifier, FindsTheKeyboardsThatHoldEachModifier)
{
    using Held = X11PasteKeyClassifier::HeldModifiers;
    // Keys down in the core state, then on each of the two devices. `expected` lists Ctrl keys as
    // device and key pairs in controls and other modifiers likewise in others. In unheld it lists
    // modifier keys down in the core state but on neither device.
    struct Case {
        const char* name;
        std::vector<quint8> coreDown;
        std::vector<quint8> keyboardDown;  // on the server's keyboard device
        std::vector<quint8> xtestDown;     // on the XTest keyboard
        Held expected;
    };
    // Device ids come from the Source constants, so the pairs match the devices events are tagged
    // with.
    const quint16 keyboard = keyboardDevice.device, xtest = xtestDevice.device;
    const std::vector<Case> cases = {
        {"Ctrl on the keyboard", {controlL}, {controlL}, {}, {{{keyboard, controlL}}, {}, {}}},
        {"Ctrl through XTest", {controlR}, {}, {controlR}, {{{xtest, controlR}}, {}, {}}},
        {"Ctrl, Shift and Alt on the keyboard", {controlL, shiftL, altL}, {controlL, shiftL, altL}, {},
         {{{keyboard, controlL}}, {{keyboard, shiftL}, {keyboard, altL}}, {}}},
        {"Shift on both", {shiftL}, {shiftL}, {shiftL}, {{}, {{keyboard, shiftL}, {xtest, shiftL}}, {}}},
        {"Super and AltGr through XTest", {superL, altGr}, {}, {superL, altGr},
         {{}, {{xtest, altGr}, {xtest, superL}}, {}}},
        {"the lock keys", {capsLock, numLock}, {capsLock}, {numLock}, {}},
        {"keys other than modifiers", {keyV, keyC}, {keyV}, {keyC}, {}},
        {"a Shift left down on XTest alone, up on the core keyboard", {}, {}, {shiftL}, {}},
        {"Alt down on the core keyboard alone", {altL}, {}, {}, {{}, {}, {altL}}},
    };
    // Turns a list of keycodes into the 256-bit down set the classifier takes.
    const auto keys = [](const std::vector<quint8>& down) {
        std::bitset<256> bits;
        for (quint8 key : down)
            bits.set(key);
        return bits;
    };
    // One classifier with nothing held serves every case; heldModifiers is called on a const
    // object.
    const X11PasteKeyClassifier watch = classifier({});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Shift down on both devices gives two entries in others, one per device, while Shift down
        // only on XTest and up in the core state gives nothing; lock keys and non-modifiers never
        // appear.
        const Held held =
            watch.heldModifiers(keys(c.coreDown), {{keyboard, keys(c.keyboardDown)}, {xtest, keys(c.xtestDown)}});
        // The three lists are compared separately so a failure shows which one differs.
        EXPECT_EQ(held.controls, c.expected.controls);
        EXPECT_EQ(held.others, c.expected.others);
        EXPECT_EQ(held.unheld, c.expected.unheld);
    }
}

TEST(X11PasteKeyClassifier, ButtonPresses)
{
    // rawButtonPress is static. Buttons 1 to 3, 8 and 9 report a pointer down, while 4 to 7, the X
    // wheel and horizontal scroll buttons, report nothing.
    for (quint32 button : {1u, 2u, 3u, 8u, 9u})
        EXPECT_EQ(X11PasteKeyClassifier::rawButtonPress(button), AssistedPasteEvent::pointerDown()) << button;
    for (quint32 wheel : {4u, 5u, 6u, 7u})
        EXPECT_EQ(X11PasteKeyClassifier::rawButtonPress(wheel), std::nullopt) << wheel;
}

}  // namespace
