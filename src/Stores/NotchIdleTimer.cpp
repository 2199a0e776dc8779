#include "Stores/NotchIdleTimer.h"

namespace corvalume {

NotchIdleTimer::NotchIdleTimer(Schedule schedule, std::function<void()> refreshAttention, std::function<void()> collapse)
    : m_schedule(std::move(schedule)),
      m_refreshAttention(std::move(refreshAttention)),
      m_collapse(std::move(collapse)),
      m_self(std::make_shared<NotchIdleTimer*>(this))
{
}

NotchIdleTimer::~NotchIdleTimer()
{
    *m_self = nullptr;
    if (auto cancelDeadline = std::move(m_cancelDeadline))
        cancelDeadline();
}

NotchIdleTimer::Schedule NotchIdleTimer::scheduleTask(Scheduler& scheduler)
{
    return [&scheduler](Duration delay, std::function<void()> action) -> Cancel {
        TaskHandle task = scheduler.after(delay, std::move(action));
        return [task]() mutable { task.cancel(); };
    };
}

void NotchIdleTimer::update(bool eligible, Duration delay, bool restart)
{
    if (!restart && eligible == m_eligible && delay == m_delay)
        return;
    m_eligible = eligible;
    m_delay = delay;
    cancel();
    if (!eligible)
        return;
    const quint64 generation = m_generation;
    std::weak_ptr<NotchIdleTimer*> self = m_self;
    m_cancelDeadline = m_schedule(delay, [self, generation] {
        if (const auto timer = self.lock(); timer && *timer)
            (*timer)->deadlinePassed(generation);
    });
}

void NotchIdleTimer::stop()
{
    m_eligible = false;
    cancel();
}

void NotchIdleTimer::cancel()
{
    // The generation moves first, so a deadline already past its wait can no longer act even when
    // cancelling its task does not reach it any more.
    ++m_generation;
    if (auto cancelDeadline = std::move(m_cancelDeadline)) {
        m_cancelDeadline = nullptr;
        cancelDeadline();
    }
}

void NotchIdleTimer::deadlinePassed(quint64 generation)
{
    if (generation != m_generation || !m_eligible)
        return;
    // A fresh look may report new attention to the owner, whose re-evaluation can cancel or restart
    // this very deadline; the second check below notices that.
    const std::shared_ptr<NotchIdleTimer*> self = m_self;
    if (m_refreshAttention)
        m_refreshAttention();
    if (!*self || generation != m_generation || !m_eligible)
        return;
    cancel();
    if (m_collapse)
        m_collapse();
}

}  // namespace corvalume
