/*
 * Builds the application menu as plain data and carries out its rows' commands. appMenuState()
 * takes a snapshot of what the menu shows from the store, appMenuItems() turns that snapshot into
 * the rows from top to bottom, and performAppMenuCommand() maps a chosen row's command back onto
 * the store or the quit callback. Rows are plain values with equality, so a caller can compare a
 * fresh list with one it already shows.
 */
#include "App/AppMenuModel.h"

#include "Stores/CaptureStore.h"

using namespace Qt::StringLiterals;

namespace corvalume {

// The state is returned by value and holds no reference to the store, so a change in the store
// reaches the menu only when this is called again.
AppMenuState appMenuState(const CaptureStore& store)
{
    // hasCaptures only records whether the capture list is empty; it decides whether the clear row
    // is enabled.
    return AppMenuState{
        .captureHintLabel = store.captureHintLabel(),
        .bothShiftEnabled = store.bothShiftEnabled(),
        .bothShiftUnavailableReason = store.bothShiftUnavailableReason(),
        .captureSoundEnabled = store.captureSoundEnabled(),
        .hasCaptures = !store.captures().empty(),
    };
}

std::vector<AppMenuItem> appMenuItems(const AppMenuState& state)
{
    using enum AppMenuCommand;
    // Rows built by these helpers are enabled and have no shortcut or tool tip; only toggles are
    // checkable.
    const auto button = [](AppMenuCommand command, QString title) { return AppMenuItem{.command = command, .title = std::move(title)}; };
    const auto toggle = [](AppMenuCommand command, QString title, bool on) {
        return AppMenuItem{.command = command, .title = std::move(title), .checkable = true, .checked = on};
    };
    // A default row has no command, which makes it a separator; this one value serves both
    // dividers.
    const AppMenuItem separator;

    AppMenuItem clear = button(clearCaptures, u"Clear session captures"_s);
    // An empty session greys the row out, so there is never an offer to clear nothing.
    clear.enabled = state.hasCaptures;
    // A chord the display cannot report shows off and disabled, whatever the preference holds; the menu
    // says so in its title, and why in its tool tip.
    AppMenuItem bothShift = toggle(bothShiftToCapture, u"Both Shift keys to capture"_s, state.bothShiftEnabled);
    if (!state.bothShiftUnavailableReason.isEmpty()) {
        bothShift.title += u" (unavailable on this display)"_s;
        bothShift.checked = false;
        bothShift.enabled = false;
        bothShift.toolTip = state.bothShiftUnavailableReason;
    }
    AppMenuItem quitItem = button(quit, u"Quit Corvalume"_s);
    // The only key among the rows; the menu's event filter triggers this row when Ctrl+Q is
    // pressed while the menu is open.
    quitItem.shortcut = QKeySequence(Qt::CTRL | Qt::Key_Q);

    // The hint label follows two spaces after the words, so it stands apart from them in the
    // title.
    return {
        button(captureApp, u"Capture app  "_s + state.captureHintLabel),
        button(captureShortcutSettings, u"Capture shortcut…"_s),
        button(toggleNotch, u"Show / hide notch"_s),
        bothShift,
        toggle(captureSound, u"Capture sound"_s, state.captureSoundEnabled),
        separator,
        button(accessibilitySettings, u"Accessibility settings…"_s),
        button(screenRecordingSettings, u"Screen recording settings…"_s),
        button(refreshPermissions, u"Refresh permissions"_s),
        button(reopen, u"Reopen after permission change"_s),
        separator,
        clear,
        quitItem,
    };
}

void performAppMenuCommand(AppMenuCommand command, bool checked, CaptureStore& store,
                           const std::function<void()>& quit)
{
    switch (command) {
    case AppMenuCommand::captureApp: store.captureFrontmost(); break;
    case AppMenuCommand::captureShortcutSettings: store.showCaptureSettings(); break;
    case AppMenuCommand::toggleNotch: store.toggleExpanded(); break;
    // Only the two toggles pass `checked` on to the store; every other case ignores it.
    case AppMenuCommand::bothShiftToCapture: store.setBothShiftEnabled(checked); break;
    case AppMenuCommand::captureSound: store.setCaptureSoundEnabled(checked); break;
    case AppMenuCommand::accessibilitySettings: store.openAccessibilitySettings(); break;
    case AppMenuCommand::screenRecordingSettings: store.openScreenRecordingSettings(); break;
    case AppMenuCommand::refreshPermissions: store.refreshPermissions(); break;
    case AppMenuCommand::reopen: store.reopenForPermissions(); break;
    case AppMenuCommand::clearCaptures: store.clearHistory(); break;
    case AppMenuCommand::quit:
        // An empty quit callback makes the quit row do nothing, instead of throwing
        // std::bad_function_call.
        if (quit)
            quit();
        break;
    }
}

}  // namespace corvalume
