#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Which of Tesseract's language data recognition reads with: the languages of the user's locale settings
// whose data is installed, and English; which installed data could read a script none of them covers; and
// what to tell the user of a language of theirs that has no data installed.
namespace corvalume::recognition {

// The locale settings that name the user's languages, in the order they count: each of LANGUAGE's
// colon-separated entries, then LC_ALL, LC_MESSAGES and LANG. Empty settings are left out.
QStringList localeSettings(const std::function<QString(const char*)>& variable);
// The same, from the process's environment.
QStringList localeSettings();

// Tesseract's data name for the language of a locale ("ru_RU.UTF-8": "rus", "zh_TW": "chi_tra",
// "sr_RS@latin": "srp_latn"); empty for "C", "POSIX" and a language Tesseract has no data for.
QString dataName(const QString& locale);
// The script the data reads: "Latin", "Cyrillic", "Han"...; empty for a name not known here.
QString scriptOf(const QString& dataName);
// The Debian package that installs the data ("chi_sim": "tesseract-ocr-chi-sim").
QString packageOf(const QString& dataName);

struct LanguagePlan {
    // Data names to read with, in the order given to Tesseract: the user's languages, then English.
    QStringList reading;
    // Installed data, at most one for each script that none of `reading` covers, in order of how widely the
    // script is read; a shot whose text reads better with one of them is read with it too. Never a script
    // whose letters take Latin's shapes (Cyrillic, Greek): only the user's languages read those.
    QStringList trials;
    // The user's languages that have no data installed, as their data names.
    QStringList missing;

    QString readingLanguages() const { return reading.join(u'+'); }
};

// At most this many other scripts are tried on a shot: each costs a reading of a part of it.
inline constexpr int maximumTrials = 2;

// `settings`: localeSettings(); `installed`: the data names installed ("eng", "rus", "osd"...).
LanguagePlan languagePlan(const QStringList& settings, const QStringList& installed);

// The capture's note on the user's languages recognition could not read, naming the packages that add them;
// empty when none is missing.
QString missingLanguagesNote(const QStringList& missing);

}  // namespace corvalume::recognition
