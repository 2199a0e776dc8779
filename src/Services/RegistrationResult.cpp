/*
 * Success gives no sentence. The already-in-use status has its own wording, and any other status
 * is shown by number in a general sentence naming the system.
 */
#include "Services/RegistrationResult.h"

#include "Support/PlatformWords.h"

using namespace Qt::StringLiterals;

namespace corvalume {

std::optional<QString> RegistrationResult::diagnostic() const
{
    if (!m_failure)
        return std::nullopt;
    if (*m_failure == alreadyInUseStatus)
        return u"That shortcut is already in use. Try another combination."_s;
    return u"%1 could not register that shortcut (%2). Try another combination."_s.arg(
        words::theSystemCapitalised, QString::number(*m_failure));
}

}  // namespace corvalume
