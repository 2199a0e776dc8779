#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace corvalume {

// A capture's time of day in the locale's short time style, hours and minutes only, in local time, with
// no date: "3:41 PM", or "15:41" with a 24-hour clock. Where the locale's short style carries seconds (the
// C and POSIX locales write "HH:mm:ss"), they are left out with the separator that leads into them.
QString shortTimeText(const QDateTime& date, const QLocale& locale = QLocale());

// `format` (a QLocale time format) without its seconds and fractions of a second, and without the
// separator before them; quoted text is kept as it stands.
QString timeFormatWithoutSeconds(const QString& format);

}  // namespace corvalume
