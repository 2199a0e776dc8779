#pragma once

#include "Presentation/NotchAttention.h"
#include "Support/Scheduler.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <vector>

namespace corvalume {

class GlobalInputMonitor;

// Watches whether the user still pays attention to the expanded notch panel: while watching, it condenses
// what it sees into a snapshot of five facts and reports each changed snapshot; separately it reports
// activity inside the panel (input, a menu opening). It knows nothing of the store or of the collapse
// rule. It never consumes an event, and keeps nothing of what the global input shows it. Main thread only.
class NotchAttentionMonitor : public QObject {
    Q_OBJECT

public:
    using Snapshot = NotchAttentionSnapshot;
    using ResponderKind = NotchResponderKind;

    static constexpr Duration pollInterval = std::chrono::milliseconds(120);

    struct Sources {
        Scheduler& scheduler;
        std::function<QPointF()> mouseLocation;  // bottom-left, y-up space
        std::function<bool()> mouseButtonDown;   // any button, anywhere
        GlobalInputMonitor* globalInput = nullptr;  // other applications' pointer input; may be absent
    };

    NotchAttentionMonitor(QWidget* panel, Sources sources, std::function<void(const Snapshot&)> onSnapshot,
                          std::function<void()> onActivity);
    ~NotchAttentionMonitor() override;

    // Starts or stops watching; the current state again does nothing.
    void setWatching(bool watching);
    // Takes a fresh look and reports the snapshot if it changed; nothing while not watching.
    void refresh();

    bool isWatching() const { return m_isWatching; }
    quint64 generation() const { return m_generation; }
    const Snapshot& lastSnapshot() const { return m_lastSnapshot; }

    // What a focus widget is worth: fields being edited and text selections count, anything else is a control.
    static ResponderKind responderKind(const QWidget* window);
    static bool isRendered(const QWidget* window);
    // The panel and its child windows, depth first, leaving out hidden ones and those that ignore the
    // pointer together with everything attached to them.
    std::vector<QWidget*> interactiveWindows() const;
    bool belongsToPanel(const QWidget* window) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Input { mouseDown, keyDown, other };

    void install();
    void uninstall();
    void handle(Input input, bool isPanelEvent, QWidget* window, bool deferSecondLook, quint64 generation);
    void handleGlobal(quint64 generation, bool buttonDown);
    void publish(const Snapshot& snapshot);
    static bool ignoresMouse(const QWidget* window);
    QWidget* topLevelOf(QObject* receiver) const;

    QPointer<QWidget> m_panel;
    Sources m_sources;
    std::function<void(const Snapshot&)> m_onSnapshot;
    std::function<void()> m_onActivity;
    TaskHandle m_poll;
    bool m_globalStarted = false;
    bool m_filterInstalled = false;
    QSet<QObject*> m_trackingMenus;
    QPointer<QWidget> m_keyboardInteractionWindow;
    bool m_pointerDismissedKeyboardFocus = false;
    quint64 m_generation = 0;
    bool m_isWatching = false;
    bool m_globalRefreshPending = false;
    Snapshot m_lastSnapshot;
    std::shared_ptr<NotchAttentionMonitor*> m_self;
};

}  // namespace corvalume
