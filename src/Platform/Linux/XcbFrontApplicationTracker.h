#pragma once

#include "Platform/FrontApplicationTracker.h"
#include "Platform/Linux/XdgDesktopEntries.h"

#include <QString>

#include <memory>
#include <utility>

class QSocketNotifier;

namespace corvalume {

class XcbConnection;

// The front application of an X11 desktop: the process of the window that the window manager names in
// _NET_ACTIVE_WINDOW, watched through PropertyNotify on the root window over a connection of its own.
//
// - process: the window's owner (windowProcesses()); 0 for a window whose process cannot be told, which
//   then stands for its application by itself;
// - regular: not a desktop, dock, splash or notification window, and not kept off the taskbar;
// - name: the Name of the application's desktop entry, else the WM_CLASS class, else the executable name;
// - identifier: the WM_CLASS class lower-cased, else the executable name (/proc/<pid>/comm), so an
//   application is never reported without one.
// An active window that no longer exists (its client has gone, and the window manager has not caught up)
// names no application.
// Without an X11 session it reports nothing and never signals; error() says why.
class XcbFrontApplicationTracker final : public FrontApplicationTracker {
    Q_OBJECT

public:
    // `entries` may be shared with whatever else reads desktop entries, so that the folders are read once.
    explicit XcbFrontApplicationTracker(
        std::shared_ptr<XdgDesktopEntries> entries = std::make_shared<XdgDesktopEntries>(), QObject* parent = nullptr);
    ~XcbFrontApplicationTracker() override;

    // Why nothing is tracked, as a sentence; empty while tracking works.
    QString error() const;

    // The application a window belongs to, from what the window and its process tell: the identifier is the
    // class lower-cased, else the executable name; the name is the desktop entry's, else the class, else
    // the executable name. Control characters in any of them are dropped. Nothing when a process has
    // neither a class nor an executable name any more; a window of no known process (pid 0) without a
    // class is the unknown application.
    static std::optional<RunningApplication> identify(qint32 pid, bool isRegular, const QString& windowClass,
                                                      const QString& executable,
                                                      const std::optional<QString>& entryName);

    // ^FrontApplicationTracker
    std::optional<RunningApplication> frontmostApplication() override;

private:
    void readEvents();
    void activeWindowDidChange();
    // Reads, on a later turn, events that a reply wait left in xcb's queue.
    void readQueuedEventsLater();
    quint32 activeWindow();
    std::optional<RunningApplication> describe(quint32 window);

    std::unique_ptr<XcbConnection> m_x;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::shared_ptr<XdgDesktopEntries> m_entries;
    quint32 m_activeWindowAtom = 0;
    // The process of the last activation reported, or for one whose process could not be told, its window.
    std::optional<std::pair<qint32, quint32>> m_reported;
};

}  // namespace corvalume
