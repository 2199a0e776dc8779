#pragma once

#include "Platform/UserDefaults.h"

#include <QHash>
#include <QStringList>

#include <utility>

namespace corvalume {

// Settings kept in memory, with a log of every write so tests can check what was persisted, and problems a
// test makes up for the store to report.
class MemoryUserDefaults final : public UserDefaults {
public:
    std::optional<Value> value(const QString& key) const override
    {
        const auto it = m_values.constFind(key);
        return it == m_values.constEnd() ? std::nullopt : std::optional<Value>(*it);
    }
    void setValue(const QString& key, const Value& value) override
    {
        m_values.insert(key, value);
        writes << key;
    }
    void remove(const QString& key) override
    {
        m_values.remove(key);
        writes << key;
    }

    std::vector<UserDefaultsProblem> takeProblems() override { return std::exchange(problems, {}); }

    QStringList writes;  // keys in the order they were written or removed
    std::vector<UserDefaultsProblem> problems;  // what the next takeProblems() reports

private:
    QHash<QString, Value> m_values;
};

}  // namespace corvalume
