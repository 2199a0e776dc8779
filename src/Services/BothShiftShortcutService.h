#pragma once

#include "Platform/GlobalInputMonitor.h"
#include "Services/BothShiftChordDetector.h"

#include <functional>
#include <memory>
#include <set>

namespace corvalume {

// Capturing by pressing the left and the right Shift key together, from any application. It watches
// keys and pointer system-wide while it runs and calls onTrigger each time the chord completes; of what
// it sees it keeps only which modifier keys and buttons are held, and the chord's state. Main thread
// only.
class BothShiftShortcutService {
public:
    // `isTrusted` says whether the user allowed the program to watch input (accessibility access); absent
    // means it is allowed.
    explicit BothShiftShortcutService(std::unique_ptr<GlobalInputMonitor> monitor, std::function<bool()> isTrusted = {});
    ~BothShiftShortcutService();
    BothShiftShortcutService(const BothShiftShortcutService&) = delete;
    BothShiftShortcutService& operator=(const BothShiftShortcutService&) = delete;

    // Starts watching, once; returns whether it is watching afterwards. False (and stopped) without
    // access or when the session cannot be watched.
    bool start();
    // Stops watching and forgets the chord's state. Safe in any state.
    void stop();
    bool isMonitoring() const { return m_isMonitoring; }
    // Why the chord can never work in this session (the display cannot report keys system-wide), as a
    // sentence; empty when it can, given access.
    QString unavailableReason() const { return m_monitor->unavailableReason(); }

    const std::function<void()>& onTrigger() const { return m_onTrigger; }
    void setOnTrigger(std::function<void()> onTrigger) { m_onTrigger = std::move(onTrigger); }

private:
    void handle(const GlobalInputMonitor::Event& event);
    BothShiftChordDetector::Flags heldFlags() const;
    bool shiftIsDown() const;

    std::unique_ptr<GlobalInputMonitor> m_monitor;
    std::function<bool()> m_isTrusted;
    std::function<void()> m_onTrigger;
    BothShiftChordDetector m_detector;
    std::set<quint16> m_heldModifiers;  // modifier keys down, by virtual key code
    std::set<quint8> m_buttonsDown;
    bool m_initialButtonDown = false;   // a button was down at start; cleared by the next release
    bool m_isMonitoring = false;
};

}  // namespace corvalume
