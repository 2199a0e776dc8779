/*
 * Builds panel notices. The constructor gives each notice a new random id and classifies the
 * message with summarize. A kind passed by the caller overrides the inferred kind, but the title
 * still comes from the wording, except that every error is titled "Needs attention". The kind then
 * fixes the lifetime, and so the expiry. summarize lower-cases and trims the message, then tries
 * ordered wording rules and stops at the first match.
 */
#include "Models/StatusNotice.h"

#include "Support/UnicodeText.h"

#include <algorithm>

namespace corvalume {

namespace {

// A function, not a namespace-scope QString: notices may be built during static initialisation.
QString needsAttention()
{
    // Built anew at each call, so nothing depends on static initialisation order.
    return QStringLiteral("Needs attention");
}

}  // namespace

StatusNotice::StatusNotice(QString message, std::optional<Kind> kind, std::optional<QUrl> revealURL,
                           QDateTime createdAt)
    : m_id(QUuid::createUuid()),
      m_message(std::move(message)),
      m_createdAt(std::move(createdAt)),
      m_revealURL(std::move(revealURL))
{
    // Summarised even when a kind is given, because the title always comes from the wording.
    const Summary summary = summarize(m_message);
    m_kind = kind.value_or(summary.kind);
    // For example, "Exported to x" with kind error is titled "Needs attention", while with kind
    // info it stays "Exported".
    m_title = m_kind == Kind::error ? needsAttention() : summary.title;
    // Expiry is fixed once, from createdAt. A createdAt far enough in the past gives a notice that
    // is already expired.
    m_expiresAt = m_createdAt.addSecs(lifetimeSeconds(m_kind));
}

int StatusNotice::lifetimeSeconds(Kind kind)
{
    switch (kind) {
    case Kind::success:
        return 3;
    case Kind::info:
        return 5;
    case Kind::error:
        return 8;
    }
    // Reached only by a Kind value outside the three enumerators, which then lives as long as
    // info.
    return 5;
}

double StatusNotice::remainingDuration(const QDateTime& at) const
{
    // For example, 2500 ms left gives 2.5 seconds; once past expiry, the result is clamped to 0.
    return std::max(0.0, at.msecsTo(m_expiresAt) / 1000.0);
}

bool StatusNotice::isExpired(const QDateTime& at) const
{
    // The very moment of expiry already counts as expired.
    return at >= m_expiresAt;
}

StatusNotice::Summary StatusNotice::summarize(const QString& message)
{
    // Trimmed and lower-cased, so "  Could not save." matches the rule for "could not ".
    const QString m = message.trimmed().toLower();
    const auto starts = [&m](const char16_t* prefix) { return text::hasPrefix(m, QString::fromUtf16(prefix)); };
    const auto ends = [&m](const char16_t* suffix) { return text::hasSuffix(m, QString::fromUtf16(suffix)); };

    // The error rules come first, so a message that also matches a later success rule is still an
    // error.
    if (starts(u"could not ") || starts(u"export failed:") || text::contains(m, QStringLiteral(" is unavailable.")))
        return {needsAttention(), Kind::error};
    if (starts(u"exported to "))
        return {QStringLiteral("Exported"), Kind::success};
    if (ends(u" copied.") || starts(u"text copied ") || starts(u"shot copied.") || ends(u" \u00b7 copied"))
        return {QStringLiteral("Copied"), Kind::success};
    if (starts(u"removed "))
        return {QStringLiteral("Removed"), Kind::success};
    // Exact equality, not a prefix: any text added after the sentence falls through to the next
    // rules.
    if (text::equal(m, QStringLiteral("session captures cleared.")))
        return {QStringLiteral("Cleared"), Kind::success};
    if (starts(u"captured "))
        return {QStringLiteral("Captured"), Kind::success};
    if (starts(u"added "))
        return {QStringLiteral("Added"), Kind::success};
    if (starts(u"capture shortcut set to "))
        return {QStringLiteral("Shortcut saved"), Kind::success};
    if (starts(u"adding "))
        return {QStringLiteral("Adding\u2026"), Kind::info};
    if (starts(u"enable the permissions"))
        return {QStringLiteral("Set up capture"), Kind::info};
    if (starts(u"open an app window"))
        return {QStringLiteral("Open an app"), Kind::info};
    // Wording that matches no rule is an info notice with a generic title.
    return {QStringLiteral("Notice"), Kind::info};
}

}  // namespace corvalume
