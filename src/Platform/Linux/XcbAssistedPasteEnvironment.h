#pragma once

#include "Support/LifetimeGuard.h"
#include "Platform/AccessibilityClient.h"
#include "Platform/AccessibilitySwitchCache.h"
#include "Platform/AssistedPasteEnvironment.h"
#include "Platform/Linux/QuietWatch.h"
#include "Platform/Linux/XcbConnection.h"
#include "Platform/Linux/XcbPasteKeyboard.h"
#include "Platform/Linux/XcbWindowPing.h"
#include "Platform/PrivacyControls.h"
#include "Support/Scheduler.h"

#include <QString>
#include <QThreadPool>

#include <memory>

namespace corvalume {

// Assisted paste on an X11 desktop. The front application is the owner (_NET_WM_PID) of the window
// manager's active window; the keyboard is watched and Ctrl+V posted by XcbPasteKeyboard; the focused
// field is looked up, and a caret put back, through the accessibility client on a worker thread of its
// own, every request bounded by a time-out. Whether the front application has read its input is asked
// with the window manager's ping to its active window; whether it has gone quiet, by how long its main
// thread ran or waited to run (QuietWatch): not every application answers a ping. Trust means the
// accessibility switch is on and the X server offers XTest and XInput 2.1. Works only with the desktop's
// clipboard. Main thread only.
class XcbAssistedPasteEnvironment final : public AssistedPasteEnvironment {
public:
    // `clipboard` is the desktop's clipboard; `privacy` tells whether other applications expose their
    // accessibility data (asked at most once a second); `accessibility` reads the focused field. All
    // four must outlive this object.
    XcbAssistedPasteEnvironment(const Pasteboard& clipboard, PrivacyControls& privacy, Scheduler& scheduler,
                                AccessibilityClient& accessibility);
    // Stops monitoring and waits for a lookup under way (each is bounded).
    ~XcbAssistedPasteEnvironment() override;

    bool isAvailable() const { return m_keyboard.isAvailable(); }
    // Why assisted paste cannot work here, as a sentence; empty when it can.
    const QString& unavailableReason() const { return m_keyboard.unavailableReason(); }

    // ^AssistedPasteEnvironment
    bool isAccessibilityTrusted() const override;
    QString inputUnavailableReason() const override { return unavailableReason(); }
    std::optional<qint32> frontmostProcessIdentifier() const override;
    bool startMonitoring() override;
    void stopMonitoring() override;
    void currentTarget(std::function<void(std::optional<AssistedPasteTarget>)> done) override;
    void returnCaret(const AssistedPasteTarget& target, const AssistedPasteTarget& current,
                     std::function<void(bool)> done) override;
    bool postPaste(const AssistedPasteTarget& target) override;
    void whenInputRead(const AssistedPasteTarget& target, std::function<void()> done) override;
    void whenSettled(const AssistedPasteTarget& target, std::function<void()> done) override;
    bool postFallbackPaste(qint32 processIdentifier) override;
    bool acceptsPasteboard(const Pasteboard& pasteboard) const override { return &pasteboard == &m_clipboard; }

private:
    // The active window when it belongs to `pid`.
    std::optional<quint32> activeWindowOf(qint32 pid) const;

    const Pasteboard& m_clipboard;
    Scheduler& m_scheduler;
    mutable AccessibilitySwitchCache m_accessibilitySwitch;
    AccessibilityClient& m_accessibility;
    XcbPasteKeyboard m_keyboard;
    mutable XcbConnection m_properties;  // window-manager properties, no events
    XcbWindowPing m_ping;
    QuietWatch m_quiet;
    QThreadPool m_lookups;  // one lookup at a time
    LifetimeGuard m_lifetime;
};

}  // namespace corvalume
