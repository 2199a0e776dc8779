/*
 * Fans one GlobalInputMonitor out to subscribers keyed by id: the first start() of any subscriber
 * starts the source, removing the last handler stops it, and each source event reaches every
 * handler in id order. Subscribers hold a weak pointer to a pointer at the monitor, which the
 * destructor resets first, so calls from a surviving subscriber return false, an empty state or
 * reason, or do nothing.
 */
#include "Platform/SharedGlobalInputMonitor.h"

namespace corvalume {

class SharedGlobalInputMonitor::Subscriber final : public GlobalInputMonitor {
public:
    Subscriber(std::weak_ptr<SharedGlobalInputMonitor*> shared, int id) : m_shared(std::move(shared)), m_id(id) {}
    ~Subscriber() override { stop(); }

    bool start(Handler handler) override
    {
        const auto shared = m_shared.lock();
        return shared && (*shared)->start(m_id, std::move(handler));
    }
    void stop() override
    {
        if (const auto shared = m_shared.lock())
            (*shared)->stop(m_id);
    }
    HeldState heldState() override
    {
        const auto shared = m_shared.lock();
        return shared ? (*shared)->m_source->heldState() : HeldState{};
    }
    QString unavailableReason() const override
    {
        const auto shared = m_shared.lock();
        return shared ? (*shared)->m_source->unavailableReason() : QString();
    }

private:
    std::weak_ptr<SharedGlobalInputMonitor*> m_shared;
    int m_id;
};

SharedGlobalInputMonitor::SharedGlobalInputMonitor(std::unique_ptr<GlobalInputMonitor> source)
    : m_source(std::move(source)), m_self(std::make_shared<SharedGlobalInputMonitor*>(this))
{
}

SharedGlobalInputMonitor::~SharedGlobalInputMonitor()
{
    m_self.reset();
    if (m_running)
        m_source->stop();
}

std::unique_ptr<GlobalInputMonitor> SharedGlobalInputMonitor::subscriber()
{
    // Ids rise by one per subscriber, so one subscriber's stop cannot erase another's handler.
    return std::make_unique<Subscriber>(m_self, m_nextID++);
}

bool SharedGlobalInputMonitor::start(int id, GlobalInputMonitor::Handler handler)
{
    if (!m_running) {
        if (!m_source->start([this](const GlobalInputMonitor::Event& event) { deliver(event); }))
            return false;
        m_running = true;
    }
    // Starting an already started subscriber replaces its handler.
    m_handlers[id] = std::move(handler);
    return true;
}

void SharedGlobalInputMonitor::stop(int id)
{
    // Returns unless this id had a handler, it was the last one and the source is running; a
    // second stop of the same subscriber does nothing.
    if (m_handlers.erase(id) == 0 || !m_handlers.empty() || !m_running)
        return;
    m_running = false;
    m_source->stop();
}

void SharedGlobalInputMonitor::deliver(const GlobalInputMonitor::Event& event)
{
    // A handler may stop its own or another subscription: walk a copy of the ids, skipping the departed.
    std::vector<int> ids;
    for (const auto& entry : m_handlers)
        ids.push_back(entry.first);
    for (int id : ids) {
        const auto it = m_handlers.find(id);
        if (it == m_handlers.end())
            continue;
        // Copied, so the handler stays alive even if it erases its own entry while running.
        const GlobalInputMonitor::Handler handler = it->second;
        handler(event);
    }
}

}  // namespace corvalume
