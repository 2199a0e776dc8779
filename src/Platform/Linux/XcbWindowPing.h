#pragma once

#include "Platform/Linux/XcbConnection.h"
#include "Support/Scheduler.h"

#include <functional>
#include <memory>
#include <vector>

class QSocketNotifier;

namespace corvalume {

// Asks an application whether it has read its input so far, with the window manager's ping
// (_NET_WM_PING): the application answers as its event loop reads the events that came before the ping,
// on a starved machine seconds later, and never while it hangs. On a connection of its own, read on the
// main thread. Main thread only.
class XcbWindowPing {
public:
    explicit XcbWindowPing(Scheduler& scheduler);
    ~XcbWindowPing();
    XcbWindowPing(const XcbWindowPing&) = delete;
    XcbWindowPing& operator=(const XcbWindowPing&) = delete;

    // Runs `done` on the main thread, never inside this call, once the client of `window` has answered a
    // ping sent now; at once when the window takes no pings (or there is no X server to ask). `done` never
    // runs for an application that does not answer.
    void ping(quint32 window, std::function<void()> done);

private:
    struct Pending {
        quint32 window = 0;
        quint32 stamp = 0;
        MonotonicClock::time_point sent;
        std::function<void()> done;
    };

    bool watch();
    void readEvents();

    Scheduler& m_scheduler;
    XcbConnection m_connection;
    std::unique_ptr<QSocketNotifier> m_notifier;
    quint32 m_nextStamp = 1;
    std::vector<Pending> m_pending;
};

}  // namespace corvalume
