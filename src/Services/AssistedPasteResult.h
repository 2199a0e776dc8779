#pragma once

#include <QString>

namespace corvalume {

// What one assisted-paste cycle reports: it ended early (or with a replayed ordinary paste), it could
// not start, or every paste was posted.
class AssistedPasteResult {
public:
    enum class Kind { cancelled, unavailable, eventsSent };

    static AssistedPasteResult cancelled(QString message) { return {Kind::cancelled, std::move(message)}; }
    static AssistedPasteResult unavailable(QString message) { return {Kind::unavailable, std::move(message)}; }
    // Unavailable because the display lacks what pasting needs, whatever the user allows: true of every
    // copy until the display changes.
    static AssistedPasteResult unavailableOnThisDisplay(QString message)
    {
        return {Kind::unavailable, std::move(message), true};
    }
    static AssistedPasteResult eventsSent() { return {Kind::eventsSent, {}}; }

    Kind kind() const { return m_kind; }
    // The sentence of a cancelled or unavailable result; empty for eventsSent.
    const QString& message() const { return m_message; }
    bool isAboutTheDisplay() const { return m_aboutTheDisplay; }

    friend bool operator==(const AssistedPasteResult&, const AssistedPasteResult&) = default;

private:
    AssistedPasteResult(Kind kind, QString message, bool aboutTheDisplay = false)
        : m_kind(kind), m_message(std::move(message)), m_aboutTheDisplay(aboutTheDisplay)
    {
    }

    Kind m_kind;
    QString m_message;
    bool m_aboutTheDisplay;
};

}  // namespace corvalume
