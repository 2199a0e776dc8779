#pragma once

#include <QByteArray>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace corvalume::desktop {

// Where a test's key presses come from: the X server's XTest keyboard, as xdotool, remote desktops and
// on-screen keyboards send them, or the test server's own keyboard device ("Xvfb keyboard"), as a
// physical keyboard sends them.
enum class KeySource { xtest, keyboard };

// How a person presses Ctrl+V: Ctrl, then V held for `hold`, then the two released, V first unless
// `controlReleasedFirst`. The event loop runs while the keys are down. False when the server refused a key.
struct CtrlVPress {
    KeySource source = KeySource::xtest;
    std::chrono::milliseconds hold{120};
    bool controlReleasedFirst = false;
    QByteArray display;  // the X display the keys go to; empty: $DISPLAY
};
bool pressCtrlV(const CtrlVPress& press);

// Presses `keysyms` one after the other as fingers do, holds them all for `hold`, then releases them in the
// opposite order: {XK_Shift_L, XK_Shift_R} is the both-Shift chord. False when the server refused a key.
bool pressKeys(const std::vector<unsigned long>& keysyms, KeySource source = KeySource::keyboard,
               std::chrono::milliseconds hold = std::chrono::milliseconds(100));

// Presses and releases the key of X keysym `name` (such as "Escape") from `source` on `display` (empty:
// $DISPLAY); the event loop runs while it is down. False when the server refused it.
bool pressKey(const char* name, KeySource source, const QByteArray& display = {});

// Puts the key of X keysym `name` down or lets it up, from `source` on `display` (empty: $DISPLAY), without
// running the event loop: for a step taken from inside a nested event loop, such as a drag's, where a wait of
// the test's own would run deferred deletions the outer loop has yet to reach. False when the server refused it.
bool sendKey(const char* name, bool down, KeySource source, const QByteArray& display = {});

// The keys that the X server of `display` (empty: $DISPLAY) has down on the keyboard device of `source`, by
// their keysyms' names ("Shift_L"); none when that device or its state cannot be read.
std::optional<std::vector<std::string>> keysDownOn(KeySource source, const QByteArray& display = {});

}  // namespace corvalume::desktop
