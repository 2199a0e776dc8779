#pragma once

#include <QDateTime>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace corvalume {

// A transient notice in the panel. Its title and kind follow from the wording of the message unless
// the reporter names the kind; the kind sets how long it stays.
class StatusNotice {
public:
    enum class Kind { success, info, error };

    // Title and inferred kind of a message, by the ordered wording rules.
    struct Summary {
        QString title;
        Kind kind;
    };

    explicit StatusNotice(QString message, std::optional<Kind> kind = std::nullopt,
                          std::optional<QUrl> revealURL = std::nullopt,
                          QDateTime createdAt = QDateTime::currentDateTimeUtc());

    const QUuid& id() const { return m_id; }
    const QString& message() const { return m_message; }
    const QString& title() const { return m_title; }
    Kind kind() const { return m_kind; }
    const QDateTime& createdAt() const { return m_createdAt; }
    const QDateTime& expiresAt() const { return m_expiresAt; }
    const std::optional<QUrl>& revealURL() const { return m_revealURL; }

    // Seconds until the notice expires, never negative.
    double remainingDuration(const QDateTime& at) const;
    bool isExpired(const QDateTime& at) const;

    static Summary summarize(const QString& message);
    // 3 s for success, 5 s for info, 8 s for error.
    static int lifetimeSeconds(Kind kind);

    friend bool operator==(const StatusNotice&, const StatusNotice&) = default;

private:
    QUuid m_id;
    QString m_message;
    QString m_title;
    Kind m_kind;
    QDateTime m_createdAt;
    QDateTime m_expiresAt;
    std::optional<QUrl> m_revealURL;
};

}  // namespace corvalume
