#pragma once

#include <QKeySequence>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace corvalume {

class CaptureStore;

// What an item of the application's menu does.
enum class AppMenuCommand {
    captureApp,
    captureShortcutSettings,
    toggleNotch,
    bothShiftToCapture,
    captureSound,
    accessibilitySettings,
    screenRecordingSettings,
    refreshPermissions,
    reopen,
    clearCaptures,
    quit,
};

// One row of the menu, top to bottom; a row without a command is a separator. Titles are the plain
// words: a menu that treats "&" as a mnemonic marker escapes them itself.
struct AppMenuItem {
    std::optional<AppMenuCommand> command;
    QString title;
    bool checkable = false;
    bool checked = false;
    bool enabled = true;
    QKeySequence shortcut;
    QString toolTip;  // plain text; empty for none

    friend bool operator==(const AppMenuItem&, const AppMenuItem&) = default;
};

// The store's state that the menu shows.
struct AppMenuState {
    QString captureHintLabel;
    bool bothShiftEnabled = false;
    QString bothShiftUnavailableReason;  // empty when the display can report the chord
    bool captureSoundEnabled = false;
    bool hasCaptures = false;
};

AppMenuState appMenuState(const CaptureStore& store);

// The thirteen rows of the application's menu for `state`.
std::vector<AppMenuItem> appMenuItems(const AppMenuState& state);

// Carries out `command`: through the store, or `quit` for the last row. `checked` is the toggle's new state
// for the two toggles and is ignored otherwise. Settings this desktop cannot open are told in a notice, on
// the panel opened for it (CaptureStore::openAccessibilitySettings()).
void performAppMenuCommand(AppMenuCommand command, bool checked, CaptureStore& store,
                           const std::function<void()>& quit);

}  // namespace corvalume
