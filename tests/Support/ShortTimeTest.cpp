#include "Support/ShortTime.h"

#include <gtest/gtest.h>

using namespace corvalume;
using namespace Qt::StringLiterals;

namespace {

// The locales' own spaces (a narrow no-break space before "PM" in recent locale data) read as plain ones.
QString plainSpaces(QString text)
{
    return text.replace(QChar(0x202F), u' ').replace(QChar(0x00A0), u' ');
}

}  // namespace

TEST(ShortTimeTest, HoursAndMinutesInEveryLocale)
{
    // 17:06:59 local time, stored in UTC as captures keep their dates.
    const QDateTime date = QDateTime(QDate(2026, 12, 14), QTime(17, 6, 59)).toUTC();
    struct Case {
        const char* name;
        QLocale locale;
        QString expected;
    };
    const Case cases[] = {
        {"C, whose short style has seconds", QLocale::c(), u"17:06"_s},
        {"en_US, a 12-hour clock", QLocale(QLocale::English, QLocale::UnitedStates), u"5:06 PM"_s},
        {"de_DE, a 24-hour clock", QLocale(QLocale::German, QLocale::Germany), u"17:06"_s},
        {"fi_FI, dots between the fields", QLocale(QLocale::Finnish, QLocale::Finland), u"17.06"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(plainSpaces(shortTimeText(date, c.locale)), c.expected);
    }
}

TEST(ShortTimeTest, FormatsLoseTheirSecondsOnly)
{
    struct Case {
        QString format;
        QString expected;
    };
    const Case cases[] = {
        {u"HH:mm:ss"_s, u"HH:mm"_s},
        {u"h:mm:ss AP"_s, u"h:mm AP"_s},
        {u"h:mm:ss.zzz ap t"_s, u"h:mm ap t"_s},
        {u"HH:mm"_s, u"HH:mm"_s},
        {u"h:mm\u202fAP"_s, u"h:mm\u202fAP"_s},
        {u"H 'h' mm:ss"_s, u"H 'h' mm"_s},
        {u"HH:mm 'o''s'"_s, u"HH:mm 'o''s'"_s},  // an s in quoted text is text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format.toStdString());
        EXPECT_EQ(timeFormatWithoutSeconds(c.format), c.expected);
    }
}
