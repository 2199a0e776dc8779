/*
 * A scheduler on time the test steps: after() and every() queue entries with a due time and a
 * sequence number, and advance() or runUntilIdle() take them one at a time through takeDue(),
 * earliest due first with ties in posting order, then run them outside the lock so an action may
 * post more. now() is a fixed origin plus elapsed time, and wallNow() follows the same elapsed
 * time from a settable start. One mutex guards entries and elapsed time, and waitForWork() and
 * waitForDueWork() let another thread wait for posts.
 */
#include "Fakes/ManualScheduler.h"

#include <QTimeZone>

#include <algorithm>

namespace corvalume {

ManualScheduler::ManualScheduler(QDateTime wallStart)
    : m_origin(MonotonicClock::time_point(std::chrono::hours(1000))), m_wallStart(std::move(wallStart))
{
}

MonotonicClock::time_point ManualScheduler::now() const
{
    std::lock_guard lock(m_mutex);
    return m_origin + std::chrono::duration_cast<MonotonicClock::duration>(m_elapsed);
}

void ManualScheduler::shiftWallClock(Duration d)
{
    std::lock_guard lock(m_mutex);
    // Moves only wall time; now() and queued due times stay as they are.
    m_wallStart = m_wallStart.addMSecs(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

QDateTime ManualScheduler::wallNow() const
{
    std::lock_guard lock(m_mutex);
    return m_wallStart.addMSecs(std::chrono::duration_cast<std::chrono::milliseconds>(m_elapsed).count());
}

TaskHandle ManualScheduler::after(Duration delay, std::function<void()> action)
{
    // A negative delay is clamped to zero, so the action is due at once and runs on the next
    // runUntilIdle().
    return schedule(std::max(delay, Duration::zero()), Duration::zero(), std::move(action));
}

TaskHandle ManualScheduler::every(Duration interval, std::function<void()> action)
{
    // An interval below one Duration tick becomes one tick, so a repeating entry always moves
    // forward and advance() cannot loop at one instant.
    const Duration step = std::max(interval, Duration(1));
    return schedule(step, step, std::move(action));
}

TaskHandle ManualScheduler::schedule(Duration delay, Duration interval, std::function<void()> action)
{
    auto state = std::make_shared<TaskHandle::State>();
    {
        std::lock_guard lock(m_mutex);
        m_entries.push_back({m_elapsed + delay, m_sequence++, interval, state, std::move(action)});
    }
    m_workArrived.notify_all();
    return TaskHandle(state);
}

std::optional<ManualScheduler::Entry> ManualScheduler::takeDue(Duration limit)
{
    std::lock_guard lock(m_mutex);
    // Cancelled entries are dropped here before the earliest is chosen.
    std::erase_if(m_entries, [](const Entry& e) { return e.state->cancelled.load(); });
    auto earliest = std::min_element(m_entries.begin(), m_entries.end(), [](const Entry& a, const Entry& b) {
        return a.due != b.due ? a.due < b.due : a.sequence < b.sequence;
    });
    if (earliest == m_entries.end() || earliest->due > limit)
        return std::nullopt;
    Entry entry = *earliest;
    // A repeating entry stays queued with its next due time and a fresh sequence, so it runs after
    // entries already due then; every(10) taken at 10 becomes due at 20.
    if (entry.interval > Duration::zero()) {
        earliest->due += entry.interval;
        earliest->sequence = m_sequence++;
    } else {
        m_entries.erase(earliest);
    }
    // Time moves to each entry's due time as it is taken, so an action sees now() at its own due
    // time, not at the advance target.
    m_elapsed = std::max(m_elapsed, entry.due);
    return entry;
}

void ManualScheduler::advance(Duration d)
{
    Duration target;
    {
        std::lock_guard lock(m_mutex);
        target = m_elapsed + d;
    }
    while (auto entry = takeDue(target)) {
        // Checked again because a cancellation may land after takeDue() released the lock.
        if (entry->state->cancelled)
            continue;
        if (entry->interval == Duration::zero())
            entry->state->finished = true;
        entry->action();
    }
    std::lock_guard lock(m_mutex);
    // Time reaches the target even when nothing was due.
    m_elapsed = std::max(m_elapsed, target);
}

int ManualScheduler::runUntilIdle()
{
    int ran = 0;
    Duration current;
    {
        std::lock_guard lock(m_mutex);
        current = m_elapsed;
    }
    // The limit is the current time, so entries already due run, including zero-delay ones posted
    // by running actions, while later ones wait for advance().
    while (auto entry = takeDue(current)) {
        if (entry->state->cancelled)
            continue;
        if (entry->interval == Duration::zero())
            entry->state->finished = true;
        entry->action();
        ++ran;
    }
    return ran;
}

int ManualScheduler::pendingCount() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(std::count_if(m_entries.begin(), m_entries.end(),
                                          [](const Entry& e) { return !e.state->cancelled.load(); }));
}

std::optional<Duration> ManualScheduler::nextDelay() const
{
    std::lock_guard lock(m_mutex);
    std::optional<Duration> best;
    for (const Entry& e : m_entries) {
        if (!e.state->cancelled && (!best || e.due - m_elapsed < *best))
            best = e.due - m_elapsed;
    }
    return best;
}

bool ManualScheduler::waitForWork(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    // True once any uncancelled entry exists, false on timeout; schedule() notifies after every
    // post.
    return m_workArrived.wait_for(lock, timeout, [this] {
        return std::any_of(m_entries.begin(), m_entries.end(),
                           [](const Entry& e) { return !e.state->cancelled.load(); });
    });
}

bool ManualScheduler::waitForDueWork(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    return m_workArrived.wait_for(lock, timeout, [this] {
        return std::any_of(m_entries.begin(), m_entries.end(),
                           [this](const Entry& e) { return !e.state->cancelled.load() && e.due <= m_elapsed; });
    });
}

}  // namespace corvalume
