#pragma once

#include "Models/BatchContextStyle.h"
#include "Models/CaptureShutterSound.h"

#include <QColor>
#include <QString>

#include <array>
#include <optional>

namespace corvalume {

class CaptureStore;

// The settings page's texts, states and conditions as plain functions of the store's values, so that
// each can be checked without a window.
namespace SettingsPageContent {

// --- Capture shortcuts section

struct ShortcutFeedback {
    QString text;
    bool hasError = false;
    friend bool operator==(const ShortcutFeedback&, const ShortcutFeedback&) = default;
};
ShortcutFeedback shortcutFeedback(const std::optional<QString>& validationMessage, bool isRecording,
                                  const std::optional<QString>& registrationError, bool shortcutAvailable);
// Reset is off only for the default shortcut while nothing records.
bool resetEnabled(bool isDefaultShortcut, bool isRecording);
QString resetToolTip();  // "Restore the alternative shortcut to Ctrl+Shift+2."
QColor feedbackColour(bool hasError);
// The note under "Shift + Shift to capture": how to press the chord, or, where the display cannot report
// keys system-wide, that the chord is unavailable and why (an error).
ShortcutFeedback bothShiftNote(const QString& unavailableReason);

// --- Auto-collapse

inline constexpr std::array<int, 4> delayChoices{2, 3, 5, 10};
QString delayLabel(int seconds);                    // "3s"
QString delayAccessibleValue(double seconds);       // "3 seconds"
// The index of the selected choice; the store never holds another value, a stray one selects nothing.
std::optional<int> selectedDelayIndex(double seconds);

// --- Capture and copy behaviour

struct BehaviorRow {
    QString title;
    QString detail;
};
std::array<BehaviorRow, 4> behaviorRows();

// --- Sounds

// The volume as a whole percentage, halves away from zero.
int volumePercent(double volume);
// The line under the shortcut section when nothing can capture and nothing records.
bool showsShortcutWarning(bool hasAvailableCaptureShortcut, bool isRecordingShortcut);

// --- Shutter tiles

struct ShutterTile {
    QString shortTitle;
    QString familyTitle;
    QString accessibleName;
    QString accessibleValue;
    QString toolTip;
    bool selected = false;
};
ShutterTile shutterTile(CaptureShutterSound sound, CaptureShutterSound current);

// --- Permissions

struct PermissionRow {
    QString title;
    QString detail;
    QString symbol;
    bool granted = false;
    QString enableAccessibleName;  // "Enable " and the title
};
struct Permissions {
    bool isReady = false;
    QString introduction;
    std::array<PermissionRow, 2> rows;
    QString footer;
    bool showsReopen = false;
};
Permissions permissions(bool accessibilityGranted, bool screenRecordingGranted, const QString& captureHintHelp);

}  // namespace SettingsPageContent

}  // namespace corvalume
