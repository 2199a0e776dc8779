#pragma once

#include "Platform/GlobalInputMonitor.h"

#include <map>
#include <memory>

namespace corvalume {

// One system-wide input stream shared by several observers (the both-Shift chord, the notch panel's
// attention monitor): each takes a subscriber, which is a GlobalInputMonitor of its own. The stream runs
// while at least one subscriber is started. Main thread only; the shared monitor must outlive its
// subscribers.
class SharedGlobalInputMonitor {
public:
    explicit SharedGlobalInputMonitor(std::unique_ptr<GlobalInputMonitor> source);
    ~SharedGlobalInputMonitor();
    SharedGlobalInputMonitor(const SharedGlobalInputMonitor&) = delete;
    SharedGlobalInputMonitor& operator=(const SharedGlobalInputMonitor&) = delete;

    std::unique_ptr<GlobalInputMonitor> subscriber();
    bool isRunning() const { return m_running; }

private:
    class Subscriber;

    bool start(int id, GlobalInputMonitor::Handler handler);
    void stop(int id);
    void deliver(const GlobalInputMonitor::Event& event);

    std::unique_ptr<GlobalInputMonitor> m_source;
    std::map<int, GlobalInputMonitor::Handler> m_handlers;
    int m_nextID = 1;
    bool m_running = false;
    std::shared_ptr<SharedGlobalInputMonitor*> m_self;
};

}  // namespace corvalume
