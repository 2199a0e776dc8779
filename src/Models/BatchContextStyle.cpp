/*
 * Maps each batch context style to its stored raw value, its display label and its help text, and
 * turns a raw value back into a style. The parse tries every style's raw value in turn, so it
 * round-trips with rawValue and rejects anything else.
 */
#include "Models/BatchContextStyle.h"

using namespace Qt::StringLiterals;

namespace corvalume {

QString rawValue(BatchContextStyle style)
{
    return style == BatchContextStyle::compact ? u"compact"_s : u"full"_s;
}

QString label(BatchContextStyle style)
{
    return style == BatchContextStyle::compact ? u"Compact"_s : u"Full"_s;
}

QString help(BatchContextStyle style)
{
    if (style == BatchContextStyle::compact)
        return u"Keep the main text, useful controls, and capture notes. Repeated lines and omitted or shortened "
               "content are marked. Originals stay unchanged."_s;
    return u"Include every shot\u2019s complete text, OCR, accessibility tree, and capture notes."_s;
}

// The comparison is exact and case-sensitive, so "Compact" or " full" gives no style.
std::optional<BatchContextStyle> batchContextStyleFromRawValue(QStringView raw)
{
    for (BatchContextStyle style : allBatchContextStyles) {
        if (raw == rawValue(style))
            return style;
    }
    return std::nullopt;
}

}  // namespace corvalume
