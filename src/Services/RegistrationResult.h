#pragma once

#include <QString>

#include <optional>

namespace corvalume {

// The outcome of registering a hot key: success, or failure with the system's status.
class RegistrationResult {
public:
    static constexpr qint32 alreadyInUseStatus = -9878;
    static constexpr qint32 parameterErrorStatus = -50;

    static RegistrationResult success() { return RegistrationResult(std::nullopt); }
    static RegistrationResult failure(qint32 status) { return RegistrationResult(status); }

    bool isSuccess() const { return !m_failure.has_value(); }
    // The failure's status; nothing for success.
    std::optional<qint32> failureStatus() const { return m_failure; }
    // The sentence that tells the user why, for a failure; nothing for success.
    std::optional<QString> diagnostic() const;

    friend bool operator==(const RegistrationResult&, const RegistrationResult&) = default;

private:
    explicit RegistrationResult(std::optional<qint32> failure) : m_failure(failure) {}

    std::optional<qint32> m_failure;
};

}  // namespace corvalume
