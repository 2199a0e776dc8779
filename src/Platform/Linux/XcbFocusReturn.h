#pragma once

#include "Platform/Linux/XcbConnection.h"

#include <memory>

class QSocketNotifier;

namespace corvalume {

// Gives the keyboard back after a panel of ours has held it: it remembers, from PropertyNotify of
// _NET_ACTIVE_WINDOW on the root window, the last active window of another process, and asks the window
// manager to activate it again (as a pager would, so focus-stealing prevention lets it through). Its own
// connection, read on the main thread; nothing without a display.
class XcbFocusReturn {
public:
    XcbFocusReturn();
    ~XcbFocusReturn();
    XcbFocusReturn(const XcbFocusReturn&) = delete;
    XcbFocusReturn& operator=(const XcbFocusReturn&) = delete;

    bool isAvailable() const { return m_connection.isValid(); }
    // The window that had the keyboard before ours, or 0.
    quint32 previousWindow() const { return m_previous; }
    // Activates that window again; false when there is none to return to.
    bool returnFocus();

private:
    void readEvents();
    void noteActiveWindow();

    XcbConnection m_connection;
    quint32 m_activeAtom = 0;
    quint32 m_pidAtom = 0;
    quint32 m_previous = 0;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

}  // namespace corvalume
