#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace corvalume {

// How much of each shot a batch copy carries: compact excerpts within a fixed budget, or every shot's
// complete context text.
enum class BatchContextStyle { compact, full };

inline constexpr std::array<BatchContextStyle, 2> allBatchContextStyles{BatchContextStyle::compact,
                                                                        BatchContextStyle::full};

// The stored form ("compact", "full"), which is also the style's identity.
QString rawValue(BatchContextStyle style);
QString label(BatchContextStyle style);
QString help(BatchContextStyle style);
// Exactly "compact" or "full"; anything else is no style.
std::optional<BatchContextStyle> batchContextStyleFromRawValue(QStringView raw);

}  // namespace corvalume
