#pragma once

#include "Platform/ScreenLock.h"

#include <QRect>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

class QSocketNotifier;

namespace corvalume {

class XcbConnection;

// A locked X11 screen, as the screen lockers show it (i3lock, xsecurelock, xscreensaver, alike under a
// compositor): windows of their own, override-redirect, cover every monitor, no other window covering a
// monitor lies above them, and they keep the keyboard grab. No part alone is a lock: an open menu or a
// drag holds the grab too; a video or a game shows a full-screen window, but a managed one or the active
// application's own; a window manager's window switcher covers the screen with an outline of the chosen
// window and holds the keyboard while Alt is down, but the window manager is never a locker, and another
// program's switcher lets go of the keyboard within moments, while a locker keeps it. Watched through the
// root window's top-level windows over a connection of its own; whether another client holds the keyboard is
// asked by grabbing it, only while such a window covers the screen, and let go at once. Without an X11
// session the screen is never locked.
class XcbScreenLock final : public ScreenLock {
    Q_OBJECT

public:
    explicit XcbScreenLock(QObject* parent = nullptr);
    ~XcbScreenLock() override;

    // Also true, from the first look, while a window covers the screen as a locker's does and another
    // client holds the keyboard, before it has kept it long enough to count as a lock (lockedChanged): what
    // may be a lock screen is treated as one, so nothing is captured and shown over it.
    bool isLocked() override;

    // One viewable window at the top of the screen's window tree, in root pixels.
    struct TopLevel {
        quint32 id = 0;
        QRect frame;
        bool overrideRedirect = false;
    };
    // Which clients made which windows: window ids share the bits outside `resourceMask` exactly when one
    // client made them.
    struct Clients {
        quint32 resourceMask = 0;
        quint32 activeWindow = 0;   // 0: none
        quint32 windowManager = 0;  // a window the window manager made (its check window); 0: none
    };
    // The window that hides the screen the way a locker's does, or 0: the top-most of `bottomToTop` that
    // covers one of `monitors` (give or take a few pixels), when it is override-redirect, its client made
    // neither the active window nor the window manager's, and that client's windows cover every monitor.
    static quint32 coveringWindow(const std::vector<TopLevel>& bottomToTop, const std::vector<QRect>& monitors,
                                  const Clients& clients);

    // Tells a lock from a window that covers the screen and holds the keyboard only for a moment: the same
    // covering window has to keep the keyboard for `hold` before the screen counts as locked.
    class Hold {
    public:
        using Clock = std::chrono::steady_clock;
        static constexpr auto hold = std::chrono::seconds(2);

        // What a look at `now` found: the window covering the screen while another client holds the
        // keyboard (0: none). Whether the screen is locked.
        bool look(quint32 coveringAndHeld, Clock::time_point now);
        // Whether a covering window holds the keyboard, locked or not yet.
        bool isHolding() const { return m_window != 0; }
        // When the window holding the keyboard has held it long enough; nothing while none holds it.
        std::optional<Clock::time_point> decidesAt() const;

    private:
        quint32 m_window = 0;
        Clock::time_point m_since{};
    };

private:
    void readEvents();
    // Looks again, on a later turn of the event loop, once however many events ask.
    void evaluateLater();
    void evaluate();
    quint32 readCoveringWindow();
    bool keyboardHeldElsewhere();
    void setLocked(bool locked);

    std::unique_ptr<XcbConnection> m_x;
    std::unique_ptr<QSocketNotifier> m_notifier;
    bool m_evaluationPending = false;
    // What the last look found: the window covering the screen (0: none), and the monitors in root pixels.
    quint32 m_covering = 0;
    std::vector<QRect> m_monitors;
    bool m_locked = false;
    Hold m_hold;
    // A locker maps its window and grabs the keyboard one after the other: a covering window without the
    // grab is looked at again a few times. A covering window with the grab is looked at again once it has
    // held it long enough.
    QTimer m_recheck;
    int m_rechecks = 0;
};

}  // namespace corvalume
