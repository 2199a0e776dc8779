#pragma once

#include "Platform/ScreenLock.h"

#include <QRect>
#include <QTimer>

#include <memory>
#include <vector>

class QSocketNotifier;

namespace corvalume {

class XcbConnection;

// A locked X11 screen, as the screen lockers show it (i3lock, xsecurelock, xscreensaver, alike under a
// compositor): their override-redirect window is the top-most one covering the screen, and they hold the
// keyboard grab. Neither alone is a lock: an open menu or a drag holds the grab too, and a video or a game
// shows a full-screen window, but a managed one or the active application's own. Watched through the
// root window's top-level windows over a connection of its own; whether another client holds the
// keyboard is asked by grabbing it, only while such a window covers the screen, and let go at once.
// Without an X11 session the screen is never locked.
class XcbScreenLock final : public ScreenLock {
    Q_OBJECT

public:
    explicit XcbScreenLock(QObject* parent = nullptr);
    ~XcbScreenLock() override;

    bool isLocked() override;

    // One viewable window at the top of the screen's window tree, in root pixels.
    struct TopLevel {
        quint32 id = 0;
        QRect frame;
        bool overrideRedirect = false;
    };
    // The window that hides the screen the way a locker's does, or 0: the top-most of `bottomToTop` that
    // covers one of `monitors` (give or take a few pixels), when it is override-redirect and was not made
    // by the client that made `activeWindow` (window ids share the bits outside `resourceMask` exactly
    // when one client made them).
    static quint32 coveringWindow(const std::vector<TopLevel>& bottomToTop, const std::vector<QRect>& monitors,
                                  quint32 activeWindow, quint32 resourceMask);

private:
    void readEvents();
    // Looks again, on a later turn of the event loop, once however many events ask.
    void evaluateLater();
    void evaluate();
    bool readLocked();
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
    // A locker maps its window and grabs the keyboard one after the other: a covering window without the
    // grab is looked at again a few times.
    QTimer m_recheck;
    int m_rechecks = 0;
};

}  // namespace corvalume
