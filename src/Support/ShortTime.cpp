#include "Support/ShortTime.h"

#include <algorithm>

namespace corvalume {

QString timeFormatWithoutSeconds(const QString& format)
{
    QString kept;
    kept.reserve(format.size());
    // Where the last field kept (hours, minutes, the AM/PM marker) ends: a dropped field takes the text
    // between that point and itself along.
    qsizetype fieldEnd = -1;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        if (c == u'\'') {
            // A quoted literal, with '' for a quote inside it, copied as it stands.
            qsizetype end = i + 1;
            while (end < format.size()) {
                if (format.at(end) == u'\'') {
                    if (end + 1 < format.size() && format.at(end + 1) == u'\'') {
                        end += 2;
                        continue;
                    }
                    break;
                }
                ++end;
            }
            end = std::min(end + 1, format.size());
            kept += QStringView(format).sliced(i, end - i);
            i = end;
            continue;
        }
        qsizetype run = i + 1;
        while (run < format.size() && format.at(run) == c)
            ++run;
        if (c == u's' || c == u'z') {
            if (fieldEnd >= 0)
                kept.truncate(fieldEnd);
        } else {
            kept += QStringView(format).sliced(i, run - i);
            if (c.isLetter())
                fieldEnd = kept.size();
        }
        i = run;
    }
    return kept.trimmed();
}

QString shortTimeText(const QDateTime& date, const QLocale& locale)
{
    return locale.toString(date.toLocalTime().time(), timeFormatWithoutSeconds(locale.timeFormat(QLocale::ShortFormat)));
}

}  // namespace corvalume
