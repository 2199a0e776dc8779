/*
 * Turns the user's locale settings into a plan for Tesseract's language data, using one table that
 * gives each locale code a data name and a script. localeSettings collects the settings in order,
 * and dataName maps each one to a data name. languagePlan then checks those names against the
 * installed data: it splits them into reading and missing, appends English, and walks the table to
 * choose trial data for scripts that nothing in the plan covers yet. missingLanguagesNote builds
 * the user's message from the missing names, using displayName and packageOf. The table's order
 * matters twice: it decides which row matches first, and which language stands in for its script
 * as a trial.
 */
#include "Platform/Linux/Recognition/RecognitionLanguages.h"

#include <QLocale>

#include <algorithm>

namespace corvalume::recognition {

using namespace Qt::StringLiterals;

namespace {

// One row of the table. The script groups rows, so languagePlan tries at most one data name per
// script.
struct Language {
    const char* code;      // the locale's language, with "@modifier" or "_TERRITORY" where it decides
    const char* data;      // Tesseract's data name
    const char* script;
};

// The languages Debian packages Tesseract's data for, by locale language code. Within each script the most
// widely read language comes first: it is the one tried on a shot in that script. A code given with a
// territory or modifier is taken before the plain code.
constexpr Language languages[] = {
    {"en", "eng", "Latin"},
    {"ru", "rus", "Cyrillic"},
    {"zh", "chi_sim", "Han"},
    {"zh_TW", "chi_tra", "Han"}, {"zh_HK", "chi_tra", "Han"}, {"zh_MO", "chi_tra", "Han"},
    {"ja", "jpn", "Japanese"},
    {"ko", "kor", "Hangul"},
    {"ar", "ara", "Arabic"},
    {"hi", "hin", "Devanagari"},
    {"el", "ell", "Greek"},
    {"he", "heb", "Hebrew"},
    {"th", "tha", "Thai"},
    {"af", "afr", "Latin"}, {"am", "amh", "Ethiopic"}, {"as", "asm", "Bengali"},
    {"az", "aze", "Latin"}, {"be", "bel", "Cyrillic"}, {"bg", "bul", "Cyrillic"},
    {"bn", "ben", "Bengali"}, {"bo", "bod", "Tibetan"}, {"br", "bre", "Latin"},
    {"bs", "bos", "Latin"}, {"ca", "cat", "Latin"}, {"co", "cos", "Latin"},
    {"cs", "ces", "Latin"}, {"cy", "cym", "Latin"}, {"da", "dan", "Latin"},
    {"de", "deu", "Latin"}, {"dv", "div", "Thaana"}, {"dz", "dzo", "Tibetan"},
    {"eo", "epo", "Latin"}, {"es", "spa", "Latin"}, {"et", "est", "Latin"},
    {"eu", "eus", "Latin"}, {"fa", "fas", "Arabic"}, {"fi", "fin", "Latin"},
    {"fil", "fil", "Latin"}, {"tl", "fil", "Latin"}, {"fo", "fao", "Latin"},
    {"fr", "fra", "Latin"}, {"fy", "fry", "Latin"}, {"ga", "gle", "Latin"},
    {"gd", "gla", "Latin"}, {"gl", "glg", "Latin"}, {"gu", "guj", "Gujarati"},
    {"hr", "hrv", "Latin"}, {"ht", "hat", "Latin"}, {"hu", "hun", "Latin"},
    {"hy", "hye", "Armenian"}, {"id", "ind", "Latin"}, {"is", "isl", "Latin"},
    {"it", "ita", "Latin"}, {"iu", "iku", "Canadian_Aboriginal"}, {"jv", "jav", "Latin"},
    {"ka", "kat", "Georgian"}, {"kk", "kaz", "Cyrillic"}, {"km", "khm", "Khmer"},
    {"kn", "kan", "Kannada"}, {"ku", "kmr", "Latin"}, {"ky", "kir", "Cyrillic"},
    {"la", "lat", "Latin"}, {"lb", "ltz", "Latin"}, {"lo", "lao", "Lao"},
    {"lt", "lit", "Latin"}, {"lv", "lav", "Latin"}, {"mi", "mri", "Latin"},
    {"mk", "mkd", "Cyrillic"}, {"ml", "mal", "Malayalam"}, {"mn", "mon", "Cyrillic"},
    {"mr", "mar", "Devanagari"}, {"ms", "msa", "Latin"}, {"mt", "mlt", "Latin"},
    {"my", "mya", "Myanmar"}, {"nb", "nor", "Latin"}, {"ne", "nep", "Devanagari"},
    {"nl", "nld", "Latin"}, {"nn", "nor", "Latin"}, {"no", "nor", "Latin"},
    {"oc", "oci", "Latin"}, {"or", "ori", "Oriya"}, {"pa", "pan", "Gurmukhi"},
    {"pl", "pol", "Latin"}, {"ps", "pus", "Arabic"}, {"pt", "por", "Latin"},
    {"qu", "que", "Latin"}, {"ro", "ron", "Latin"}, {"sa", "san", "Devanagari"},
    {"sd", "snd", "Arabic"}, {"si", "sin", "Sinhala"}, {"sk", "slk", "Latin"},
    {"sl", "slv", "Latin"}, {"sq", "sqi", "Latin"}, {"sr", "srp", "Cyrillic"},
    {"sr@latin", "srp_latn", "Latin"}, {"su", "sun", "Latin"}, {"sv", "swe", "Latin"},
    {"sw", "swa", "Latin"}, {"ta", "tam", "Tamil"}, {"te", "tel", "Telugu"},
    {"tg", "tgk", "Cyrillic"}, {"ti", "tir", "Ethiopic"}, {"to", "ton", "Latin"},
    {"tr", "tur", "Latin"}, {"tt", "tat", "Cyrillic"}, {"ug", "uig", "Arabic"},
    {"uk", "ukr", "Cyrillic"}, {"ur", "urd", "Arabic"}, {"uz@cyrillic", "uzb_cyrl", "Cyrillic"},
    {"uz", "uzb", "Latin"}, {"vi", "vie", "Latin"}, {"yi", "yid", "Hebrew"},
    {"yo", "yor", "Latin"},
};

const Language* languageOfData(const QString& dataName)
{
    // A linear search that returns the first row with this data name. "nor" is shared by nb, nn
    // and no, so "nb" is found; "fil" is shared by fil and tl, so "fil" is found.
    const auto found = std::find_if(std::begin(languages), std::end(languages),
                                    [&](const Language& l) { return dataName == QLatin1StringView(l.data); });
    return found == std::end(languages) ? nullptr : found;
}

QString displayName(const QString& dataName)
{
    const Language* language = languageOfData(dataName);
    if (!language)
        return dataName;
    // Only the part before "@" reaches QLocale, so "sr@latin" becomes "sr". Codes with a
    // territory, such as "zh_TW", are passed whole.
    const QString code = QString::fromLatin1(language->code).section(u'@', 0, 0);
    const QString name = QLocale::languageToString(QLocale(code).language());
    // A code QLocale does not know gives the C locale, whose language name is "C". In that case
    // the data name itself is shown.
    return name.isEmpty() || name == u"C"_s ? dataName : name;
}

// "a", "a or b", "a, b or c".
QString listed(const QStringList& items, const QString& conjunction)
{
    // No items gives an empty string; one item gives that item alone.
    if (items.size() < 2)
        return items.join(QString());
    // For ["a", "b", "c"] with "or": "a, b" + " or " + "c".
    return items.mid(0, items.size() - 1).join(u", "_s) + u' ' + conjunction + u' ' + items.last();
}

}  // namespace

QStringList localeSettings(const std::function<QString(const char*)>& variable)
{
    QStringList settings;
    // Empty entries, as in "de::fr", are skipped. Each remaining entry counts before LC_ALL.
    for (const QString& entry : variable("LANGUAGE").split(u':', Qt::SkipEmptyParts))
        settings << entry;
    // Duplicates are kept here; languagePlan removes them by data name.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = variable(name);
        if (!value.isEmpty())
            settings << value;
    }
    return settings;
}

QStringList localeSettings()
{
    // Binds the overload that takes a reader function to the process environment.
    return localeSettings([](const char* name) { return qEnvironmentVariable(name); });
}

QString dataName(const QString& locale)
{
    // language[_TERRITORY][.codeset][@modifier]
    const QString modifier = locale.section(u'@', 1);
    // For "sr_RS.UTF-8@latin": modifier "latin", name "sr_RS", language "sr", territory "RS".
    const QString name = locale.section(u'@', 0, 0).section(u'.', 0, 0);
    const QString language = name.section(u'_', 0, 0).toLower();
    const QString territory = name.section(u'_', 1).toUpper();
    if (language.isEmpty() || language == u"c"_s || language == u"posix"_s)
        return {};
    // Candidates are tried in order: the modifier form, then the territory form, then the plain
    // code, and the first table row to match wins. "sr_RS@latin" matches "sr@latin" and gives
    // "srp_latn". Without a modifier the first candidate ends in "@", and without a territory the
    // second ends in "_", so neither matches any code.
    for (const QString& code : {language + u'@' + modifier, language + u'_' + territory, language}) {
        for (const Language& l : languages) {
            if (code == QLatin1StringView(l.code))
                return QString::fromLatin1(l.data);
        }
    }
    return {};
}

QString scriptOf(const QString& dataName)
{
    const Language* language = languageOfData(dataName);
    return language ? QString::fromLatin1(language->script) : QString();
}

QString packageOf(const QString& dataName)
{
    // Works on a copy, because replace changes the string in place.
    return u"tesseract-ocr-"_s + QString(dataName).replace(u'_', u'-');
}

LanguagePlan languagePlan(const QStringList& settings, const QStringList& installed)
{
    LanguagePlan plan;
    QStringList wanted;
    for (const QString& setting : settings) {
        const QString data = dataName(setting);
        // Settings that name the same data are kept once, in the order of their first appearance.
        // For example, LANGUAGE "de" and LANG "de_DE.UTF-8" both give "deu".
        if (!data.isEmpty() && !wanted.contains(data))
            wanted << data;
    }
    for (const QString& data : std::as_const(wanted)) {
        // English is left out here and appended at the end instead. It therefore sits last in
        // reading exactly once, whether or not it is in installed.
        if (data == u"eng"_s)
            continue;
        if (installed.contains(data))
            plan.reading << data;
        else
            plan.missing << data;
    }
    plan.reading << u"eng"_s;

    // Cyrillic and Greek letters take Latin's shapes, and English is always read: a Latin line in a rough
    // font reads with more confidence as Cyrillic look-alikes ("Message" as "Меззаде") than as itself, so
    // confidence cannot tell those scripts from Latin and they are never tried beside it.
    QStringList covered{u"Cyrillic"_s, u"Greek"_s};
    // Every script in reading counts as covered. A data name not in the table adds an empty
    // script, which matches no row.
    for (const QString& data : std::as_const(plan.reading))
        covered << scriptOf(data);
    // Table order picks the first installed data of each uncovered script. With settings "de_DE"
    // and installed eng, deu, chi_sim, jpn, ara: rus is skipped (Cyrillic is covered), chi_sim is
    // taken, chi_tra is skipped (Han is now covered), jpn is taken, and the loop stops at ara
    // because two trials is the maximum.
    for (const Language& l : languages) {
        const QString data = QString::fromLatin1(l.data);
        const QString script = QString::fromLatin1(l.script);
        if (plan.trials.size() >= maximumTrials)
            break;
        if (covered.contains(script) || !installed.contains(data))
            continue;
        plan.trials << data;
        covered << script;
    }
    return plan;
}

QString missingLanguagesNote(const QStringList& missing)
{
    // No missing languages means no note.
    if (missing.isEmpty())
        return {};
    QStringList names, packages;
    for (const QString& data : missing) {
        names << displayName(data);
        packages << packageOf(data);
    }
    // For missing ["deu", "fra"] the plural form reads "German or French" with packages
    // "tesseract-ocr-deu and tesseract-ocr-fra".
    if (missing.size() == 1)
        return u"Text recognition could not read %1: Tesseract's %1 language data is not installed (package %2)."_s
            .arg(names.first(), packages.first());
    return u"Text recognition could not read %1: Tesseract's language data for them is not installed (packages %2)."_s
        .arg(listed(names, u"or"_s), listed(packages, u"and"_s));
}

}  // namespace corvalume::recognition
