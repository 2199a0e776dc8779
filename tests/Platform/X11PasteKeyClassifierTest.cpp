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

X11PasteKeyClassifier classifier(const std::vector<quint8>& held)
{
    X11PasteKeyClassifier::Keyboard keyboard;
    keyboard.modifierMasks[shiftL] = 0x01;
    keyboard.modifierMasks[capsLock] = 0x02;
    keyboard.modifierMasks[controlL] = 0x04;
    keyboard.modifierMasks[controlR] = 0x04;
    keyboard.modifierMasks[altL] = 0x08;
    keyboard.modifierMasks[numLock] = 0x10;
    keyboard.modifierMasks[superL] = 0x40;
    keyboard.modifierMasks[altGr] = 0x80;
    keyboard.numLockMask = 0x10;
    keyboard.pasteKeycodes = {keyV};
    X11PasteKeyClassifier result;
    result.setKeyboard(keyboard);
    std::bitset<256> down;
    for (quint8 key : held)
        down.set(key);
    result.setKeysDown(down);
    return result;
}

const auto now = X11PasteKeyClassifier::Clock::now();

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
        EXPECT_EQ(keys.rawKeyPress(c.pressed, 1000, false, now), c.reported);
    }
}

TEST(X11PasteKeyClassifier, OwnPostedPressesPassUnreported)
{
    struct Case {
        const char* name;
        bool expected;
        bool fromXTest;
        X11PasteKeyClassifier::Clock::duration delay;
        std::optional<AssistedPasteEvent> reported;
    };
    // With Shift held, a V press would count as another key.
    const std::vector<Case> cases = {
        {"our own press", true, true, std::chrono::milliseconds(5), std::nullopt},
        {"nothing posted", false, true, std::chrono::milliseconds(5), AssistedPasteEvent::keyDown()},
        {"from a real keyboard", true, false, std::chrono::milliseconds(5), AssistedPasteEvent::keyDown()},
        {"long after the post", true, true, std::chrono::seconds(3), AssistedPasteEvent::keyDown()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        X11PasteKeyClassifier keys = classifier({shiftL});
        if (c.expected)
            keys.expectOwnPress(keyV, now);
        EXPECT_EQ(keys.rawKeyPress(keyV, 1000, c.fromXTest, now + c.delay), c.reported);
        keys.rawKeyRelease(keyV);
        EXPECT_EQ(keys.rawKeyPress(keyV, 1010, c.fromXTest, now + c.delay), AssistedPasteEvent::keyDown())
            << "each expected press is consumed once";
    }
}

// The orders in which people press and release Ctrl and V, and what each event reports. A grabbed press
// reports a paste or nothing; `heldBack` is the answer the application gives to the last grabbed press.
TEST(X11PasteKeyClassifier, OrdersOfPressAndRelease)
{
    enum class Step { press, release, grabbed, heldBack, posted };
    struct Event {
        Step step;
        quint8 key = keyV;
        quint32 time = 0;
        std::optional<AssistedPasteEvent> reported = std::nullopt;
    };
    const auto paste = AssistedPasteEvent::paste(false);
    const auto repeat = AssistedPasteEvent::paste(true);
    const auto key = AssistedPasteEvent::keyDown();
    struct Case {
        const char* name;
        std::vector<Event> events;
    };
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
        {"our post releases the held V: a later repeat is a repeat again",
         {{Step::press, controlL}, {Step::press, keyV, 100}, {Step::grabbed, keyV, 100, paste}, {Step::heldBack},
          {Step::posted}, {Step::grabbed, keyV, 760, repeat}}},
        {"a press let through repeats as a repeat",
         {{Step::press, controlL}, {Step::press, keyV, 100}, {Step::grabbed, keyV, 100, paste},
          {Step::grabbed, keyV, 760, repeat}}},
        {"a second press while the first is held back",
         {{Step::press, controlL}, {Step::press, keyV, 100}, {Step::grabbed, keyV, 100, paste}, {Step::heldBack},
          {Step::release, keyV}, {Step::press, keyV, 250}, {Step::grabbed, keyV, 250, paste}}},
        {"V pressed before Ctrl is typing, and the server grabs nothing",
         {{Step::press, keyV, 100, key}, {Step::press, controlL}, {Step::release, keyV}, {Step::release, controlL}}},
        {"only a raw press of V counts as a press",
         {{Step::press, controlL}, {Step::press, keyC, 100, key}, {Step::grabbed, keyV, 100, repeat}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        X11PasteKeyClassifier keys = classifier({});
        for (size_t i = 0; i < c.events.size(); ++i) {
            SCOPED_TRACE(i);
            const Event& e = c.events[i];
            switch (e.step) {
            case Step::press:
                EXPECT_EQ(keys.rawKeyPress(e.key, e.time, false, now), e.reported);
                break;
            case Step::release:
                keys.rawKeyRelease(e.key);
                break;
            case Step::grabbed:
                EXPECT_EQ(keys.grabbedPaste(e.time), e.reported);
                break;
            case Step::heldBack:
                keys.heldBack();
                break;
            case Step::posted:
                keys.expectOwnPress(keyV, now);
                break;
            }
        }
    }
}

TEST(X11PasteKeyClassifier, ButtonPresses)
{
    for (quint32 button : {1u, 2u, 3u, 8u, 9u})
        EXPECT_EQ(X11PasteKeyClassifier::rawButtonPress(button), AssistedPasteEvent::pointerDown()) << button;
    for (quint32 wheel : {4u, 5u, 6u, 7u})
        EXPECT_EQ(X11PasteKeyClassifier::rawButtonPress(wheel), std::nullopt) << wheel;
}

}  // namespace
