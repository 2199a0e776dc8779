/*
 * Checks the menu model on its own: appMenuItems turns appMenuState of a capture store into
 * thirteen rows, and performAppMenuCommand sends each row's command to the store, the permission
 * and capture fakes it uses, or a quit callback. Whole rows are compared with AppMenuItem
 * equality, so every field of a row is pinned, not just its title. Tests that loop reset the store
 * and the fakes it reads before each makeStore, so a case sees only its own set-up.
 */
#include "App/AppMenuModel.h"

#include "Stores/CaptureStoreFixture.h"

using namespace Qt::StringLiterals;

namespace corvalume::testing {
namespace {

using enum AppMenuCommand;

class AppMenuModelTest : public CaptureStoreTest {
protected:
    // Builds the rows from a new snapshot of the store on each call, so it must be called after a
    // case's set-up and not before.
    std::vector<AppMenuItem> rows() const { return appMenuItems(appMenuState(*store)); }
};

TEST_F(AppMenuModelTest, ThirteenRowsTopToBottom)
{
    makeStore();
    // These helpers fill only the command and title (and, for toggles, the check state), leaving
    // every other field at its default, which the comparison then pins too.
    const auto button = [](AppMenuCommand command, QString title) { return AppMenuItem{.command = command, .title = title}; };
    const auto toggle = [](AppMenuCommand command, QString title) {
        return AppMenuItem{.command = command, .title = title, .checkable = true, .checked = true};
    };
    AppMenuItem clear = button(clearCaptures, u"Clear session captures"_s);
    // Nothing is on the shelf yet, so the clear row is disabled.
    clear.enabled = false;
    AppMenuItem quitRow = button(quit, u"Quit Corvalume"_s);
    // Quit carries Ctrl+Q as the row's own shortcut field, while the capture shortcut is only part
    // of the first row's title text.
    quitRow.shortcut = QKeySequence(u"Ctrl+Q"_s);

    const std::vector<AppMenuItem> expected = {
        button(captureApp, u"Capture app  Ctrl+Shift+2"_s),
        button(captureShortcutSettings, u"Capture shortcut…"_s),
        button(toggleNotch, u"Show / hide notch"_s),
        toggle(bothShiftToCapture, u"Both Shift keys to capture"_s),
        toggle(AppMenuCommand::captureSound, u"Capture sound"_s),
        AppMenuItem{},
        button(accessibilitySettings, u"Accessibility settings…"_s),
        button(screenRecordingSettings, u"Screen recording settings…"_s),
        button(refreshPermissions, u"Refresh permissions"_s),
        button(reopen, u"Reopen after permission change"_s),
        AppMenuItem{},
        clear,
        quitRow,
    };
    // Default-constructed rows at positions 5 and 10 are the two separators.
    EXPECT_EQ(rows(), expected);
}

// Each case gives a set-up and the state it should leave: the first title, the checks of rows 3
// and 4, and whether row 11 (clear) is enabled.
TEST_F(AppMenuModelTest, TitleTogglesAndClearFollowTheStore)
{
    struct Case {
        const char* name;
        std::function<void()> setUp;
        QString firstTitle;
        bool bothShift;
        bool sound;
        bool clearEnabled;
    };
    const std::vector<Case> cases = {
        {"fresh", [] {}, u"Capture app  Ctrl+Shift+2"_s, true, true, false},
        {"chord running",
         [this] {
             // The chord title needs both a permissions refresh and the chord reported available;
             // the "not running" case shows that availability set to false keeps the regular
             // title.
             store->refreshPermissions();
             store->setBothShiftAvailable(true);
         },
         u"Capture app  Shift + Shift"_s, true, true, false},
        {"chord toggled off",
         [this] {
             store->refreshPermissions();
             store->setBothShiftAvailable(true);
             // Turning the preference off unchecks row 3 and brings the regular shortcut back into
             // the title, even though the chord is available.
             store->setBothShiftEnabled(false);
         },
         u"Capture app  Ctrl+Shift+2"_s, false, true, false},
        {"chord allowed but not running",
         [this] {
             store->refreshPermissions();
             store->setBothShiftAvailable(false);
         },
         u"Capture app  Ctrl+Shift+2"_s, true, true, false},
        {"other shortcut", [this] {
             // Registration is stubbed to succeed so the store accepts the new shortcut, and the
             // title then names it instead of the default.
             store->onRegisterShortcut = [](const CaptureShortcut&) { return RegistrationResult::success(); };
             store->setCaptureShortcut(*CaptureShortcut::fromCarbonModifiers(40, 0x900));
         },
         u"Capture app  Ctrl+Alt+K"_s, true, true, false},
        {"sound off", [this] { store->setCaptureSoundEnabled(false); },
         u"Capture app  Ctrl+Shift+2"_s, true, false, false},
        {"a shot on the shelf", [this] { addToShelf(shot(u"Editor"_s)); },
         u"Capture app  Ctrl+Shift+2"_s, true, true, true},
        {"shelf cleared",
         [this] {
             addToShelf(shot(u"Editor"_s));
             // Clearing history empties the shelf, so row 11 is disabled again.
             store->clearHistory();
         },
         u"Capture app  Ctrl+Shift+2"_s, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous store is dropped and every preference key it wrote is removed, so a toggle
        // one case turned off does not carry into the next.
        store.reset();
        // Each case starts from the default preferences.
        for (const QString& key : QStringList(preferences.writes))
            preferences.remove(key);
        makeStore();
        c.setUp();
        const std::vector<AppMenuItem> items = rows();
        // Asserted rather than expected so that a wrong row count stops the case before the fixed
        // indexes below read past the end.
        ASSERT_EQ(items.size(), 13u);
        EXPECT_EQ(items[0].title, c.firstTitle);
        EXPECT_EQ(items[3].checked, c.bothShift);
        EXPECT_EQ(items[4].checked, c.sound);
        EXPECT_EQ(items[11].enabled, c.clearEnabled);
        // Row 11 is the only row any of these states may disable.
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i != 11) {
                EXPECT_TRUE(items[i].enabled) << i;
            }
        }
    }
}

// A chord the display cannot report: off, disabled, said in the title and why in the tool tip, while the
// preference keeps its value.
TEST_F(AppMenuModelTest, BothShiftUnavailableOnThisDisplay)
{
    makeStore();
    const QString reason = u"The X server cannot report keys system-wide (it has no RECORD extension)."_s;
    store->setBothShiftUnavailableReason(reason);
    const std::vector<AppMenuItem> items = rows();
    ASSERT_EQ(items.size(), 13u);
    EXPECT_EQ(items[3], (AppMenuItem{.command = bothShiftToCapture,
                                     .title = u"Both Shift keys to capture (unavailable on this display)"_s,
                                     .checkable = true,
                                     .checked = false,
                                     .enabled = false,
                                     .toolTip = reason}));
    // The reason changes only the row; the stored preference stays on.
    EXPECT_TRUE(store->bothShiftEnabled());
    // With the chord unable to run, the title names the regular shortcut.
    EXPECT_EQ(items[0].title, u"Capture app  Ctrl+Shift+2"_s);
}

TEST_F(AppMenuModelTest, EachCommandReachesItsOperation)
{
    struct Case {
        AppMenuCommand command;
        // For the toggles this is the state asked for: false turns the default-on preferences off,
        // which is what their expectations check.
        bool checked;
        std::function<void()> expect;
    };
    const std::vector<Case> cases = {
        {captureApp, false, [this] { EXPECT_EQ(captureService.requests.size(), 1u); }},
        {captureShortcutSettings, false,
         [this] {
             EXPECT_TRUE(store->isExpanded());
             EXPECT_EQ(store->page(), NotchPage::settings);
         }},
        {toggleNotch, false, [this] { EXPECT_TRUE(store->isExpanded()); }},
        {bothShiftToCapture, false, [this] { EXPECT_FALSE(store->bothShiftEnabled()); }},
        {AppMenuCommand::captureSound, false, [this] { EXPECT_FALSE(store->captureSoundEnabled()); }},
        {accessibilitySettings, false,
         [this] { EXPECT_EQ(permissions.log, QStringList{u"open accessibility settings"_s}); }},
        {screenRecordingSettings, false,
         [this] { EXPECT_EQ(permissions.log, QStringList{u"open screen recording settings"_s}); }},
        {refreshPermissions, false, [this] { EXPECT_TRUE(store->accessibilityGranted()); }},
        {reopen, false, [this] { EXPECT_EQ(log, QStringList{u"reopen"_s}); }},
        {clearCaptures, false, [this] { EXPECT_TRUE(store->captures().empty()); }},
        {quit, false, [this] { EXPECT_EQ(log, QStringList{u"quit"_s}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.command));
        store.reset();
        log.clear();
        permissions.log.clear();
        captureService.requests.clear();
        frontApplications.frontmost = application(otherPid());
        permissions.current = {.accessibility = false, .screenRecording = true};
        makeStore();
        store->start();
        // A shot on the shelf gives clearCaptures something to remove, and collapsing afterwards
        // lets the two commands that open the notch be seen to expand it.
        addToShelf(shot(u"Editor"_s));
        store->collapse();
        // Granted since the store last looked: only a refresh learns it.
        permissions.current.accessibility = true;
        // Reopen reaches the log through the store's onReopen hook and quit through the callback
        // given to performAppMenuCommand, so the two cases tell them apart.
        store->onReopen = [this] { log << u"reopen"_s; };

        performAppMenuCommand(c.command, c.checked, *store, [this] { log << u"quit"_s; });
        c.expect();
        store->stop();
    }
}

// With settingsUnavailable set, either settings command fails: the store shows an error notice
// naming the page and the reason, and expands the notch.
TEST_F(AppMenuModelTest, SettingsThisDesktopCannotOpenAreSaidOnTheOpenedPanel)
{
    for (const AppMenuCommand command : {accessibilitySettings, screenRecordingSettings}) {
        SCOPED_TRACE(static_cast<int>(command));
        store.reset();
        permissions.settingsUnavailable = u"This desktop has no settings program that shows them."_s;
        makeStore();
        store->start();

        // An empty quit callback is enough, as neither command quits.
        performAppMenuCommand(command, false, *store, {});
        ASSERT_TRUE(store->statusNotice());
        EXPECT_EQ(store->statusNotice()->message(),
                  (command == accessibilitySettings ? u"Could not open Accessibility settings: "_s
                                                    : u"Could not open Screen Recording settings: "_s)
                      + *permissions.settingsUnavailable);
        EXPECT_EQ(store->statusNotice()->kind(), StatusNotice::Kind::error);
        EXPECT_TRUE(store->isExpanded());
        store->stop();
    }
}

}  // namespace
}  // namespace corvalume::testing
