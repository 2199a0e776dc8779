/*
 * Tests the shortcut section of the settings page and the function that chooses its feedback line.
 * Each fixture test shows the page, starts a recording, sends key events or clicks, and then
 * checks several things together: the store's shortcut and recording flag, the stored preference,
 * the keyboard grabber and the feedback text. A valid chord is registered, stored and saved, and
 * the recording ends in that same step. An invalid chord keeps the recording open with an error
 * until some way out clears both. The final table test calls shortcutFeedback directly to fix the
 * order in which its lines win.
 */
#include "SettingsViewFixture.h"

#include "Views/SafeText.h"
#include "Views/SettingsPageContent.h"

namespace corvalume::testing {
namespace {

using namespace Qt::StringLiterals;

// These texts must match the page's output exactly, because feedback() is compared with them by
// string equality; the invalid-chord text is written out again in the table test below.
const QString recordingHint = u"Press keys with Ctrl, Alt or Super. Esc cancels; Tab moves on."_s;
const QString idleHint = u"Click to record a shortcut with Ctrl, Alt or Super."_s;
const QString invalidChord = u"Include Ctrl, Alt or Super with a key. Esc cancels."_s;

// A valid chord takes one path through the store. The expected registration entry is marked "
// while recording", so registration must happen before the store lowers its flag. The log must
// show the flag raised once and lowered once, never toggled more.
TEST_F(SettingsViewTest, RecordsAChordThroughTheStoreWhileRecording)
{
    showPage();
    EXPECT_EQ(feedback(), idleHint);
    startRecording();
    EXPECT_EQ(feedback(), recordingHint);
    EXPECT_EQ(recorder()->text(), u"Press keys\u2026"_s);

    // Ctrl+Alt+K is valid because it has at least one of the required modifiers; the last argument
    // is passed to key() unchanged.
    key(Qt::Key_K, Qt::ControlModifier | Qt::AltModifier, 45);

    EXPECT_EQ(registrations, QStringList{u"Ctrl+Alt+K while recording"_s});
    EXPECT_EQ(store->captureShortcut().displayString(nullptr), u"Ctrl+Alt+K"_s);
    // The saved preference holds exactly the shortcut's encoded form, so a reload can rebuild the
    // same shortcut from it.
    EXPECT_EQ(preferences.dataValue(u"captureShortcut"_s), store->captureShortcut().encoded());
    EXPECT_FALSE(store->isRecordingShortcut());
    // Ending a recording must also release the keyboard grab; otherwise the rest of the
    // application would stop getting keys.
    EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
    EXPECT_EQ(log, (QStringList{u"recording on"_s, u"recording off"_s}));
    EXPECT_EQ(recorder()->text(), u"Ctrl+Alt+K"_s);
    EXPECT_EQ(feedback(), idleHint);
}

// Every exit path must leave the same clean state: not recording, no grab, the default shortcut
// and no validation message.
TEST_F(SettingsViewTest, EveryWayOutOfARecordingGivesTheKeyboardBack)
{
    struct Case {
        const char* name;
        std::function<void()> leave;
    };
    // Escape still cancels when Ctrl is held, and Shift+Tab arrives as Key_Backtab with Shift, so
    // both key forms are covered.
    const Case cases[] = {
        {"Escape", [this] { key(Qt::Key_Escape, Qt::ControlModifier, 9); }},
        {"Tab", [this] { key(Qt::Key_Tab, {}, 23); }},
        {"Shift+Tab", [this] { key(Qt::Key_Backtab, Qt::ShiftModifier, 23); }},
        {"click on the recorder", [this] { click(recorder()); }},
        {"click on Reset", [this] { click(child<QAbstractButton>(*page, u"settings.shortcuts.reset"_s)); }},
        {"click elsewhere in the page",
         [this] { click(child<QAbstractButton>(*page, u"settings.permissions.refresh"_s)); }},
        {"window loses activation",
         [] {
             // A second top-level window is activated through the window-system interface, which
             // takes activation away from the settings window.
             QWidget other;
             other.show();
             QWindowSystemInterface::handleWindowActivated(other.windowHandle());
             // Flushing delivers the activation change now, so the checks after c.leave() see its
             // effect.
             QWindowSystemInterface::flushWindowSystemEvents();
         }},
        {"panel collapses", [this] { store->collapse(); }},
        {"store stops", [this] { store->stop(); }},
        {"page hides", [this] { page->hide(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh store and page, so a grab or message left by one case
        // cannot hide a failure in the next.
        prepareStore();
        showPage();
        startRecording();
        key(Qt::Key_K, {}, 45);  // an invalid chord first: its message must go too
        ASSERT_EQ(feedback(), invalidChord);

        c.leave();

        EXPECT_FALSE(recorder()->isRecording());
        EXPECT_FALSE(store->isRecordingShortcut());
        EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
        // Nothing valid was recorded, so the shortcut must still be the default whichever exit was
        // taken.
        EXPECT_EQ(store->captureShortcut(), CaptureShortcut::defaultShortcut());
        EXPECT_FALSE(page->shortcutSection()->validationMessage());
        // Only the Reset case registers anything, and it re-registers the default Ctrl+Shift+2;
        // every other exit registers nothing.
        EXPECT_TRUE(registrations.isEmpty() || registrations == QStringList{u"Ctrl+Shift+2"_s});
    }
}

// A click on another control must both end the recording and still perform that control's own
// action.
TEST_F(SettingsViewTest, AClickElsewhereEndsTheRecordingAndStillActs)
{
    showPage();
    startRecording();
    auto* autoCopy = child<QAbstractButton>(*page, u"settings.behavior.autoCopyCapture"_s);
    // The control is scrolled into view first, so the synthetic click lands on it.
    page->ensureWidgetVisible(autoCopy);
    click(autoCopy);
    EXPECT_FALSE(store->isRecordingShortcut());
    EXPECT_TRUE(store->autoCopyCapture());
    EXPECT_EQ(preferences.boolValue(u"autoCopyCapture"_s), true);
}

// An invalid chord keeps the recording open and shows the error; further invalid keys keep the
// same message.
TEST_F(SettingsViewTest, AnInvalidChordIsExplainedUntilEscape)
{
    showPage();
    startRecording();
    key(Qt::Key_K, {}, 45);
    EXPECT_EQ(feedback(), invalidChord);
    EXPECT_TRUE(feedbackIsError());
    EXPECT_TRUE(store->isRecordingShortcut());
    key(Qt::Key_Print, Qt::ControlModifier, 107);  // Print Screen has no key position: invalid too
    key(Qt::Key_Shift, Qt::ShiftModifier, 50);     // a modifier alone changes nothing
    EXPECT_EQ(feedback(), invalidChord);
    EXPECT_TRUE(store->isRecordingShortcut());

    // Escape clears the error and restores the idle hint without registering anything.
    key(Qt::Key_Escape, {}, 9);
    EXPECT_EQ(feedback(), idleHint);
    EXPECT_FALSE(feedbackIsError());
    EXPECT_TRUE(registrations.isEmpty());
    EXPECT_EQ(store->captureShortcut(), CaptureShortcut::defaultShortcut());
}

// refuseRegistration makes registration fail. The store then keeps the old shortcut, exposes the
// failure text as the feedback, and writes no preference.
TEST_F(SettingsViewTest, AChordAnotherApplicationHoldsKeepsTheOldShortcut)
{
    refuseRegistration = true;
    showPage();
    startRecording();
    key(Qt::Key_K, Qt::ControlModifier | Qt::AltModifier, 45);

    EXPECT_EQ(store->captureShortcut(), CaptureShortcut::defaultShortcut());
    ASSERT_TRUE(store->shortcutError());
    EXPECT_EQ(feedback(), *store->shortcutError());
    EXPECT_TRUE(feedbackIsError());
    EXPECT_FALSE(preferences.dataValue(u"captureShortcut"_s));

    // The next recording shows its hint, not the old failure.
    startRecording();
    // A new recording's hint outranks the earlier failure, which matches the table order below.
    EXPECT_EQ(feedback(), recordingHint);
    // Escape ends the recording, so the test leaves no keyboard grab behind.
    key(Qt::Key_Escape, {}, 9);
}

// Reset is disabled only in one state: idle with the default shortcut. It is enabled while
// recording, and stays enabled after the non-default Ctrl+Shift+K. Clicking it re-registers
// Ctrl+Shift+2 and disables it again.
TEST_F(SettingsViewTest, ResetIsOffOnlyForTheDefaultWhileIdle)
{
    showPage();
    auto* reset = child<QAbstractButton>(*page, u"settings.shortcuts.reset"_s);
    EXPECT_EQ(SafeText::toolTipText(reset->toolTip()), u"Restore the alternative shortcut to Ctrl+Shift+2."_s);
    EXPECT_EQ(reset->accessibleName(), u"Reset capture shortcut"_s);
    EXPECT_FALSE(reset->isEnabled());
    startRecording();
    EXPECT_TRUE(reset->isEnabled());
    key(Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier, 45);
    EXPECT_TRUE(reset->isEnabled());

    click(reset);
    EXPECT_EQ(store->captureShortcut(), CaptureShortcut::defaultShortcut());
    EXPECT_EQ(registrations.last(), u"Ctrl+Shift+2"_s);
    EXPECT_FALSE(reset->isEnabled());
}

// Destroying the page releases the grab at once. The store's recording flag, however, is only
// lowered once posted events are processed.
TEST_F(SettingsViewTest, APageRemovedMidRecordingLowersTheFlagOnTheNextTurn)
{
    showPage();
    startRecording();
    page.reset();
    EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
    EXPECT_TRUE(store->isRecordingShortcut());
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(store->isRecordingShortcut());
}

// Toggling the switch changes only the store flag and its preference; feedback and registrations
// stay untouched.
TEST_F(SettingsViewTest, TheBothShiftSwitchWritesItsPreferenceOnly)
{
    showPage();
    auto* bothShift = child<QAbstractButton>(*page, u"settings.shortcuts.bothShift"_s);
    EXPECT_TRUE(bothShift->isChecked());
    const QString before = feedback();
    click(bothShift);
    EXPECT_FALSE(store->bothShiftEnabled());
    EXPECT_EQ(preferences.boolValue(u"bothShiftEnabled"_s), false);
    EXPECT_EQ(feedback(), before);
    EXPECT_TRUE(registrations.isEmpty());
}

// On a display that cannot report keys system-wide the switch shows off and cannot be turned on, and the
// note under it says why in orange; the preference stays as the user left it.
TEST_F(SettingsViewTest, TheBothShiftSwitchShowsAChordTheDisplayCannotReport)
{
    showPage();
    auto* bothShift = child<QAbstractButton>(*page, u"settings.shortcuts.bothShift"_s);
    auto* note = child<SettingsControls::WrappingLabel>(*page, u"settings.shortcuts.bothShiftNote"_s);
    EXPECT_EQ(note->text(), u"Press left Shift + right Shift together."_s);
    const QString reason = u"The X server cannot report keys system-wide (it has no RECORD extension)."_s;

    // A non-empty reason marks the chord unavailable; the empty QString set further down clears
    // that state.
    store->setBothShiftUnavailableReason(reason);
    EXPECT_FALSE(bothShift->isChecked());
    EXPECT_FALSE(bothShift->isEnabled());
    EXPECT_EQ(note->text(), u"Unavailable on this display. "_s + reason);
    EXPECT_EQ(note->colour(), SettingsPageContent::feedbackColour(true));
    EXPECT_EQ(bothShift->accessibleDescription(), note->text());
    click(bothShift);
    // The disabled switch ignores the click, so the stored preference stays on.
    EXPECT_TRUE(store->bothShiftEnabled()) << "a click on the disabled switch changes nothing";
    store->setBothShiftEnabled(false);
    store->setBothShiftEnabled(true);
    // While a reason is set, the switch shows off whatever the preference says.
    EXPECT_FALSE(bothShift->isChecked()) << "the preference turned on again still shows off";

    store->setBothShiftUnavailableReason(QString());
    EXPECT_TRUE(bothShift->isChecked());
    EXPECT_TRUE(bothShift->isEnabled());
    EXPECT_EQ(note->text(), u"Press left Shift + right Shift together."_s);
}

// Checks the precedence shortcutFeedback applies. A validation message comes first, then the
// recording hint, then a registration error, then the idle hint if the shortcut is available, and
// otherwise the unavailable error. For example, the second case has an error but is recording, so
// the hint wins with hasError false.
TEST(ShortcutFeedbackTest, TheFirstApplyingLineWins)
{
    using SettingsPageContent::shortcutFeedback;
    const std::optional<QString> message = u"Include Ctrl, Alt or Super with a key. Esc cancels."_s;
    const std::optional<QString> error = u"The system could not register that shortcut."_s;
    struct Case {
        std::optional<QString> validation;
        bool recording;
        std::optional<QString> error;
        bool available;
        QString text;
        bool hasError;
    };
    const Case cases[] = {
        {message, true, error, false, *message, true},
        {std::nullopt, true, error, false, recordingHint, false},
        {std::nullopt, false, error, true, *error, true},
        {std::nullopt, false, std::nullopt, true, idleHint, false},
        {std::nullopt, false, std::nullopt, false, u"Shortcut unavailable. Choose a different combination."_s, true},
    };
    for (const Case& c : cases) {
        // Each case is traced by its expected text, because the inputs alone would read alike.
        SCOPED_TRACE(c.text.toStdString());
        const auto result = shortcutFeedback(c.validation, c.recording, c.error, c.available);
        EXPECT_EQ(result.text, c.text);
        EXPECT_EQ(result.hasError, c.hasError);
    }
}

}  // namespace
}  // namespace corvalume::testing
