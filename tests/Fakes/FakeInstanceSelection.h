#pragma once

#include "Platform/InstanceSelection.h"

#include <memory>
#include <mutex>
#include <optional>

namespace corvalume {

// One X server's claim as its clients see it, shared by the fake selections on it (each a process's own
// connection). Safe to use from several threads, as starts on threads of their own do.
class FakeDisplayClaim {
public:
    // The token of the claim's holder; nothing when free.
    std::optional<QByteArray> holder() const
    {
        const std::lock_guard lock(m_mutex);
        return m_holder;
    }
    // Another client takes the claim and publishes `token` (any bytes), as a program that is not ours might.
    void seize(const QByteArray& token)
    {
        const std::lock_guard lock(m_mutex);
        m_holder = token;
        ++m_generation;
    }
    // The display cannot keep claims: every claim fails with `reason`; empty: it can.
    void failWith(const QString& reason)
    {
        const std::lock_guard lock(m_mutex);
        m_failure = reason;
    }

private:
    friend class FakeInstanceSelection;
    mutable std::mutex m_mutex;
    std::optional<QByteArray> m_holder;
    quint64 m_generation = 0;  // which taking of the claim
    QString m_failure;
};

class FakeInstanceSelection final : public InstanceSelection {
public:
    explicit FakeInstanceSelection(std::shared_ptr<FakeDisplayClaim> display) : m_display(std::move(display)) {}
    // The connection closes: the server drops a claim this one holds.
    ~FakeInstanceSelection() override
    {
        const std::lock_guard lock(m_display->m_mutex);
        if (m_taken && m_display->m_generation == *m_taken)
            m_display->m_holder.reset();
    }

    Outcome claim(const QByteArray& token) override
    {
        const std::lock_guard lock(m_display->m_mutex);
        if (!m_display->m_failure.isEmpty())
            return Failed{m_display->m_failure};
        if (m_taken && m_display->m_generation == *m_taken)
            return Taken{};
        if (m_display->m_holder)
            return Held{isToken(*m_display->m_holder) ? *m_display->m_holder : QByteArray()};
        m_display->m_holder = token;
        m_taken = ++m_display->m_generation;
        return Taken{};
    }

private:
    std::shared_ptr<FakeDisplayClaim> m_display;
    std::optional<quint64> m_taken;
};

}  // namespace corvalume
