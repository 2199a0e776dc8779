#pragma once

#include <chrono>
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
};
bool pressCtrlV(const CtrlVPress& press);

// Presses `keysyms` one after the other as fingers do, holds them all for `hold`, then releases them in the
// opposite order: {XK_Shift_L, XK_Shift_R} is the both-Shift chord. False when the server refused a key.
bool pressKeys(const std::vector<unsigned long>& keysyms, KeySource source = KeySource::keyboard,
               std::chrono::milliseconds hold = std::chrono::milliseconds(100));

}  // namespace corvalume::desktop
