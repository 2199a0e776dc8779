/*
 * cancel() flips the shared flag once and runs the scheduler's release hook; isPending() reads
 * both flags.
 */
#include "Support/Scheduler.h"

namespace corvalume {

void TaskHandle::cancel()
{
    if (!m_state || m_state->cancelled.exchange(true))
        return;
    if (auto release = std::move(m_state->onCancel)) {
        m_state->onCancel = nullptr;
        release();
    }
}

bool TaskHandle::isPending() const
{
    return m_state && !m_state->cancelled.load() && !m_state->finished.load();
}

}  // namespace corvalume
