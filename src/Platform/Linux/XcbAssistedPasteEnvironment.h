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
// thread ran or waited to run (QuietWatch, which follows the front application while monitoring, against
// what it does at rest): not every application answers a ping. What arrived in the focused field after a
// paste is read again through the accessibility client, as soon as the application tells of a change there
// (its accessibility events, watched while monitoring) or once it has gone quiet. Trust means the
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
    void lookUpTarget(std::function<void(AssistedPasteLookup)> done) override;
    void returnCaret(const AssistedPasteTarget& target, const AssistedPasteTarget& current,
                     std::function<void(bool)> done) override;
    bool postPaste(const AssistedPasteTarget& target) override;
    void whenInputRead(const AssistedPasteTarget& target, std::function<void()> done) override;
    void whenSettled(const AssistedPasteTarget& target, std::function<void()> done) override;
    void whenFieldChanges(const AssistedPasteTarget& before, std::function<void(AssistedPasteField)> done) override;
    bool postFallbackPaste(qint32 processIdentifier) override;
    bool acceptsPasteboard(const Pasteboard& pasteboard) const override { return &pasteboard == &m_clipboard; }

private:
    // The active window when it belongs to `pid`.
    std::optional<quint32> activeWindowOf(qint32 pid) const;
    // `pid` was given something (a paste, a move of its caret) now.
    void given(qint32 pid);
    // Asks the quiet watch about `pid`, after what it was last given, for whoever waits.
    void askQuiet(qint32 pid);
    void quietNow();
    // What the application of the field waited for says it changed.
    void changed(const AccessibleChange& change);
    // Reads the field waited for against what it was; `final` once the application has gone quiet.
    void readField(bool final);
    // Answers whoever waits for the field.
    void fieldShows(AssistedPasteField field);

    // Someone waiting for the destination's field to show what arrived.
    struct FieldWait {
        quint64 number = 0;
        AssistedPasteTarget before;
        std::function<void(AssistedPasteField)> done;
        bool reading = false;      // a read is under way
        bool readAgain = false;    // ... and another change came meanwhile
        bool quiet = false;        // the application went quiet: the next read is the answer
    };

    const Pasteboard& m_clipboard;
    Scheduler& m_scheduler;
    mutable AccessibilitySwitchCache m_accessibilitySwitch;
    AccessibilityClient& m_accessibility;
    XcbPasteKeyboard m_keyboard;
    mutable XcbConnection m_properties;  // window-manager properties, no events
    XcbWindowPing m_ping;
    QuietWatch m_quiet;
    QThreadPool m_lookups;  // one lookup at a time
    std::shared_ptr<AccessibilityClient::ChangeWatch> m_changes;  // while monitoring
    quint64 m_monitoringNumber = 0;
    // When the process last given something (a paste, a move of its caret) was given it.
    std::optional<std::pair<qint32, MonotonicClock::time_point>> m_given;
    std::optional<std::pair<qint32, MonotonicClock::time_point>> m_firstGiven;  // ... first, while monitoring
    std::function<void()> m_settled;  // whoever waits for the destination to go quiet
    std::optional<FieldWait> m_fieldWait;
    // The elements that told of text inserted into them since the destination was last given something,
    // heard whether or not anyone was waiting then.
    std::vector<AccessibleRef> m_insertedInto;
    quint64 m_fieldWaits = 0;
    LifetimeGuard m_lifetime;
};

}  // namespace corvalume
