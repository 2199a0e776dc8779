/*
 * Turns the store's values into the settings page's texts, colours and flags with free functions
 * that build no widgets. Each function takes only plain values, so the same inputs always give the
 * same result. Platform key and app names come from the words table, so the texts match each
 * system's naming.
 */
#include "Views/SettingsPageContent.h"

#include "Models/CaptureShortcut.h"
#include "Support/PlatformWords.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace corvalume::SettingsPageContent {

namespace {

QString modifierWords()
{
    return u"%1, %2 or %3"_s.arg(words::commandKey, words::optionKey, words::controlKey);
}

}  // namespace

ShortcutFeedback shortcutFeedback(const std::optional<QString>& validationMessage, bool isRecording,
                                  const std::optional<QString>& registrationError, bool shortcutAvailable)
{
    // Precedence: a validation message first, then the recording prompt, then a registration
    // error, then the hint. While recording, a registration error stays hidden behind the prompt.
    if (validationMessage)
        return {*validationMessage, true};
    if (isRecording)
        return {u"Press keys with %1. Esc cancels; Tab moves on."_s.arg(modifierWords()), false};
    if (registrationError)
        return {*registrationError, true};
    if (shortcutAvailable)
        return {u"Click to record a shortcut with %1."_s.arg(modifierWords()), false};
    // Reached only when nothing else applies and the shortcut is unavailable.
    return {u"Shortcut unavailable. Choose a different combination."_s, true};
}

bool resetEnabled(bool isDefaultShortcut, bool isRecording)
{
    // Stays enabled while recording, even for the default shortcut.
    return !isDefaultShortcut || isRecording;
}

QString resetToolTip()
{
    return u"Restore the alternative shortcut to %1."_s.arg(CaptureShortcut::defaultShortcut().displayString(nullptr));
}

ShortcutFeedback bothShiftNote(const QString& unavailableReason)
{
    if (unavailableReason.isEmpty())
        return {u"Press left Shift + right Shift together."_s, false};
    // The fixed sentence comes first, followed by the given reason.
    return {u"Unavailable on this display. "_s + unavailableReason, true};
}

QColor feedbackColour(bool hasError)
{
    // The error colour has the same components as SettingsControls::orange at 0.85.
    return hasError ? QColor::fromRgbF(1.0f, 0.624f, 0.039f, 0.85f) : QColor::fromRgbF(1, 1, 1, 0.5f);
}

QString delayLabel(int seconds)
{
    return QString::number(seconds) + u's';
}

QString delayAccessibleValue(double seconds)
{
    // Truncates toward zero, so 2.9 reads "2 seconds".
    return QString::number(qint64(std::trunc(seconds))) + u" seconds"_s;
}

std::optional<int> selectedDelayIndex(double seconds)
{
    for (std::size_t i = 0; i < delayChoices.size(); ++i) {
        // Exact comparison: 3.0 finds index 1, while 3.5 finds none.
        if (double(delayChoices[i]) == seconds)
            return int(i);
    }
    return std::nullopt;
}

std::array<BehaviorRow, 4> behaviorRows()
{
    return {{
        {u"Copy after capture"_s, u"Screenshot + text + accessibility context"_s},
        {u"Paste image, then text"_s,
         u"After copying a shot, your next %1 pastes both in two steps. Wait a moment before typing. Uses "
         u"Accessibility; ready for 2 minutes."_s.arg(words::pasteShortcut)},
        {u"Open shelf after capture"_s, u"When off, captures won\u2019t open the shelf automatically."_s},
        {u"Collapse after copying"_s, u"Tuck away after %1 or a Copy button."_s.arg(words::copyShortcut)},
    }};
}

int volumePercent(double volume)
{
    // std::lround rounds halves away from zero: 0.125 gives 12.5, which becomes 13.
    return int(std::lround(volume * 100));
}

bool showsShortcutWarning(bool hasAvailableCaptureShortcut, bool isRecordingShortcut)
{
    return !hasAvailableCaptureShortcut && !isRecordingShortcut;
}

ShutterTile shutterTile(CaptureShutterSound sound, CaptureShutterSound current)
{
    const bool selected = sound == current;
    // Only the selected tile gets an accessible value; the others have an empty one.
    return {sound.shortTitle(),
            sound.familyTitle(),
            u"Select and preview "_s + sound.title() + u" shutter"_s,
            selected ? u"Selected"_s : QString(),
            sound.title() + u". Click to select and hear the shutter at your chosen volume."_s,
            selected};
}

Permissions permissions(bool accessibilityGranted, bool screenRecordingGranted, const QString& captureHintHelp)
{
    Permissions content;
    // Ready only when both permissions are granted. The introduction, footer and reopen button
    // depend on this.
    content.isReady = accessibilityGranted && screenRecordingGranted;
    content.introduction = content.isReady
        ? captureHintHelp
        : u"Allow Corvalume in %1 to capture app images, text, and controls."_s.arg(words::settingsApp);
    content.rows = {{
        {u"Accessibility"_s, u"Window text and controls"_s, u"accessibility"_s, accessibilityGranted,
         u"Enable Accessibility"_s},
        {u"Screen Recording"_s, u"The app's screenshot"_s, u"rectangle.inset.filled"_s, screenRecordingGranted,
         u"Enable Screen Recording"_s},
    }};
    content.footer = content.isReady ? u"Recent shots stay in memory until you quit."_s
                                     : u"Already enabled? Reopen to refresh %1 access."_s.arg(u"system");
    content.showsReopen = !content.isReady;
    return content;
}

}  // namespace corvalume::SettingsPageContent
