// The notch panel's presentation as the store requests it, the attention reports and protections that
// decide auto-collapse, and the capture hints.
#include "Stores/CaptureStore.h"

#include "Stores/NotchIdleTimer.h"
#include "Support/PlatformWords.h"

using namespace Qt::StringLiterals;

namespace corvalume {

// Opening settings first suppresses or shelves the capture card so it cannot appear over settings.
// Closing always returns to the shelf page.
void CaptureStore::setShowingSettings(bool showing)
{
    if (showing) {
        suppressCaptureArrival();
        setPage(NotchPage::settings);
    } else {
        setPage(NotchPage::shelf);
    }
}

void CaptureStore::collapse()
{
    setExpanded(false);
}

// Expanding through the toggle always lands on the shelf page, whatever page was shown last.
void CaptureStore::toggleExpanded()
{
    if (m_isExpanded)
        collapse();
    else
        showShelf();
}

// Permissions are refreshed on every show so that the hints and settings reflect current grants.
void CaptureStore::showShelf()
{
    setPage(NotchPage::shelf);
    setExpanded(true);
    refreshPermissions();
}

void CaptureStore::showCaptureSettings()
{
    suppressCaptureArrival();
    setPage(NotchPage::settings);
    setExpanded(true);
    refreshPermissions();
}

// The five flags are stored and eligibility is re-evaluated without restarting the idle timer;
// noteNotchActivity is the call that restarts it.
void CaptureStore::updateNotchAttention(bool pointerInside, bool keyboardFocused, bool menuTracking,
                                        bool mouseButtonDown, bool surfaceVisible)
{
    m_pointerInsideNotch = pointerInside;
    m_notchKeyboardFocused = keyboardFocused;
    m_notchMenuTracking = menuTracking;
    m_notchMouseButtonDown = mouseButtonDown;
    m_notchSurfaceVisible = surfaceVisible;
    refreshAutoCollapse(false);
}

void CaptureStore::noteNotchActivity()
{
    refreshAutoCollapse(true);
}

// Protections form a set keyed by owner: repeated activation by one owner counts once, and a
// single release removes it. Releasing restarts the idle countdown.
void CaptureStore::setAutoCollapseProtection(const QUuid& owner, bool active)
{
    if (active) {
        m_autoCollapseProtections.insert(owner);
        cancelCopyCollapse();
    } else {
        m_autoCollapseProtections.remove(owner);
        refreshAutoCollapse(true);
    }
}

bool CaptureStore::isEligibleForAutoCollapse() const
{
    // Any one of these conditions blocks auto-collapse: idle timer stopped, feature off, panel
    // collapsed or hidden, pointer/keyboard/menu/button attention, a protection, or any capture,
    // import, drop, drag, landing, recording, export, pending card or batch in progress.
    return !m_idleTimerStopped && m_autoCollapseEnabled && m_isExpanded && m_notchSurfaceVisible
        && !m_pointerInsideNotch && !m_notchKeyboardFocused && !m_notchMenuTracking && !m_notchMouseButtonDown
        && m_autoCollapseProtections.isEmpty() && !m_isCapturing && !m_isImporting && !m_isDropTargeted
        && !m_isDraggingCard && !m_isLandingCapture && !m_isRecordingShortcut && !m_isPresentingExport
        && !m_pendingCapture && !m_isPreparingBatch;
}

void CaptureStore::refreshAutoCollapse(bool restart)
{
    if (!m_idleTimer)
        return;
    // The seconds value is converted to Duration with duration_cast, which truncates any fraction
    // finer than Duration's unit.
    const auto delay = std::chrono::duration_cast<Duration>(std::chrono::duration<double>(m_idleDelaySeconds));
    m_idleTimer->update(isEligibleForAutoCollapse(), delay, restart);
}

// --- Capture hints

QString CaptureStore::captureShortcutLabel() const
{
    return m_captureShortcut.displayString(m_keyboardLayout);
}

bool CaptureStore::usesBothShiftForCaptureHint() const
{
    // The both-Shift gesture is hinted only when it is enabled, available and accessibility is
    // granted; otherwise the shortcut label is shown.
    return m_bothShiftEnabled && m_accessibilityGranted && m_bothShiftAvailable;
}

QString CaptureStore::captureHintLabel() const
{
    return usesBothShiftForCaptureHint() ? words::bothShift.toString() : captureShortcutLabel();
}

QString CaptureStore::captureHintHelp() const
{
    if (usesBothShiftForCaptureHint())
        return u"Press left Shift + right Shift together to capture the frontmost app."_s;
    return u"Press "_s + captureShortcutLabel() + u" to capture the frontmost app."_s;
}

bool CaptureStore::hasAvailableCaptureShortcut() const
{
    // True when either gesture can actually trigger a capture.
    return usesBothShiftForCaptureHint() || m_shortcutAvailable;
}

}  // namespace corvalume
