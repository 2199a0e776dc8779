#pragma once

#include "Platform/UserDefaultsProblem.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <variant>
#include <vector>

namespace corvalume {

// The user's settings database: values keep their type, so a text stored where a Boolean belongs reads
// as missing to boolValue(). A write that cannot reach the disk keeps the value for this run and is told
// through takeProblems(). Main thread only.
class UserDefaults {
public:
    using Value = std::variant<bool, double, QString, QByteArray>;

    virtual ~UserDefaults() = default;
    UserDefaults() = default;
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    virtual std::optional<Value> value(const QString& key) const = 0;
    virtual void setValue(const QString& key, const Value& value) = 0;
    virtual void remove(const QString& key) = 0;
    // The problems met since the last call, oldest first: a store kept in memory has none.
    virtual std::vector<UserDefaultsProblem> takeProblems() { return {}; }

    // Typed reads: absent when the key is missing or holds another type.
    std::optional<bool> boolValue(const QString& key) const { return get<bool>(key); }
    std::optional<double> numberValue(const QString& key) const { return get<double>(key); }
    std::optional<QString> stringValue(const QString& key) const { return get<QString>(key); }
    std::optional<QByteArray> dataValue(const QString& key) const { return get<QByteArray>(key); }

    void setBool(const QString& key, bool v) { setValue(key, Value(v)); }
    void setNumber(const QString& key, double v) { setValue(key, Value(v)); }
    void setString(const QString& key, const QString& v) { setValue(key, Value(v)); }
    void setData(const QString& key, const QByteArray& v) { setValue(key, Value(v)); }

private:
    template <class T>
    std::optional<T> get(const QString& key) const
    {
        const auto v = value(key);
        if (!v || !std::holds_alternative<T>(*v))
            return std::nullopt;
        return std::get<T>(*v);
    }
};

}  // namespace corvalume
