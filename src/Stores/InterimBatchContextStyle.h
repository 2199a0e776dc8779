#pragma once

// Stand-in for Models/BatchContextStyle.h with the same names: the store needs only the two styles and
// their stored forms. Replaced by including that header.

#include <QString>
#include <QStringView>

#include <optional>

namespace corvalume {

// How much of each shot a batch copy carries.
enum class BatchContextStyle { compact, full };

// The stored form ("compact", "full").
inline QString rawValue(BatchContextStyle style)
{
    return style == BatchContextStyle::compact ? QStringLiteral("compact") : QStringLiteral("full");
}

// Exactly "compact" or "full"; anything else is no style.
inline std::optional<BatchContextStyle> batchContextStyleFromRawValue(QStringView raw)
{
    for (BatchContextStyle style : {BatchContextStyle::compact, BatchContextStyle::full}) {
        if (raw == rawValue(style))
            return style;
    }
    return std::nullopt;
}

}  // namespace corvalume
