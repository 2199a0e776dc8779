/*
 * Answers whether accessibility is on, asking the privacy controls at most once per recheck and
 * keeping the last answer through unanswered checks.
 */
#include "Platform/AccessibilitySwitchCache.h"

namespace corvalume {

AccessibilitySwitchCache::AccessibilitySwitchCache(PrivacyControls& controls, const Scheduler& scheduler)
    : m_controls(controls), m_scheduler(scheduler)
{
}

bool AccessibilitySwitchCache::isOn()
{
    const auto now = m_scheduler.now();
    if (m_on && now - m_checkedAt < recheck)
        return *m_on;
    m_checkedAt = now;
    const AccessibilityState state = m_controls.accessibilityState();
    if (state == AccessibilityState::on || state == AccessibilityState::off) {
        m_on = state == AccessibilityState::on;
        m_answeredAt = now;
    } else if (!m_on || now - m_answeredAt >= unansweredLimit) {
        // Unanswered: off when there was never an answer, or when the last one is unansweredLimit
        // old or older.
        m_on = false;
    }
    return *m_on;
}

}  // namespace corvalume
