// Which languages recognition reads with, from the user's locale settings and the data installed, and the
// note on the languages it cannot read.
#include "Platform/Linux/Recognition/RecognitionLanguages.h"

#include <QMap>

#include <gtest/gtest.h>

using namespace corvalume::recognition;
using namespace Qt::StringLiterals;

namespace {

// Every LANGUAGE entry comes first in its order, with the empty entry between "ru" and "en_GB"
// dropped. The empty LC_ALL is skipped, then LC_MESSAGES and LANG follow.
TEST(RecognitionLanguages, LocaleSettingsInTheOrderTheyCount)
{
    const QMap<QString, QString> environment = {{u"LANGUAGE"_s, u"uk:ru::en_GB"_s},
                                                {u"LC_ALL"_s, QString()},
                                                {u"LC_MESSAGES"_s, u"de_DE.UTF-8"_s},
                                                {u"LANG"_s, u"fr_FR.UTF-8"_s}};
    // Looks the name up in the map; a name that is not there reads as an empty string.
    const auto variable = [&](const char* name) { return environment.value(QString::fromLatin1(name)); };
    EXPECT_EQ(localeSettings(variable), (QStringList{u"uk"_s, u"ru"_s, u"en_GB"_s, u"de_DE.UTF-8"_s, u"fr_FR.UTF-8"_s}));
    // With every variable empty, the list is empty.
    EXPECT_EQ(localeSettings([](const char*) { return QString(); }), QStringList());
}

// The encoding suffix does not change the result. Region and @ modifier choose the Chinese,
// Serbian and Uzbek script variants, and C, POSIX, an unknown code and an empty string give no
// name.
TEST(RecognitionLanguages, DataNamesOfLocales)
{
    const std::pair<QString, QString> cases[] = {
        {u"ru_RU.UTF-8"_s, u"rus"_s},          {u"en_US.UTF-8"_s, u"eng"_s},
        {u"ja_JP.UTF-8"_s, u"jpn"_s},          {u"de"_s, u"deu"_s},
        {u"zh_CN.UTF-8"_s, u"chi_sim"_s},      {u"zh_TW.UTF-8"_s, u"chi_tra"_s},
        {u"sr_RS@latin"_s, u"srp_latn"_s},     {u"sr_RS.UTF-8"_s, u"srp"_s},
        {u"uz_UZ.UTF-8@cyrillic"_s, u"uzb_cyrl"_s}, {u"tr_TR.UTF-8"_s, u"tur"_s},
        {u"C.UTF-8"_s, QString()},             {u"POSIX"_s, QString()},
        {u"xx_YY"_s, QString()},               {QString(), QString()},
    };
    for (const auto& [locale, data] : cases)
        EXPECT_EQ(dataName(locale), data) << locale.toStdString();
    // Both shown examples give the data name prefixed with "tesseract-ocr-" and with underscores
    // turned into hyphens.
    EXPECT_EQ(packageOf(u"chi_sim"_s), u"tesseract-ocr-chi-sim"_s);
    EXPECT_EQ(packageOf(u"jpn"_s), u"tesseract-ocr-jpn"_s);
}

TEST(RecognitionLanguages, ReadsTheUsersInstalledLanguagesWithEnglish)
{
    // osd is installed in these lists but never appears in a plan.
    const QStringList english = {u"eng"_s, u"osd"_s};
    const QStringList withRussian = {u"eng"_s, u"osd"_s, u"rus"_s};
    const QStringList many = {u"eng"_s, u"rus"_s, u"ukr"_s, u"deu"_s, u"jpn"_s, u"ara"_s, u"chi_sim"_s};
    struct Case {
        const char* what;
        QStringList settings;
        QStringList installed;
        QStringList reading;
        QStringList trials;
        QStringList missing;
    };
    // reading holds the user's languages with data, in settings order, each once, with English
    // last. trials holds installed languages of other scripts that none of those covers. missing
    // holds the user's languages without data. For example de, ru, de_AT and en_US read deu, rus
    // and eng, because de_AT maps to deu again.
    const Case cases[] = {
        {"English alone", {u"en_US.UTF-8"_s}, english, {u"eng"_s}, {}, {}},
        {"no settings", {}, english, {u"eng"_s}, {}, {}},
        {"Russian, installed: first", {u"ru_RU.UTF-8"_s}, withRussian, {u"rus"_s, u"eng"_s}, {}, {}},
        {"English locale, Russian data: Cyrillic looks too much like Latin to be tried", {u"en_US.UTF-8"_s},
         withRussian, {u"eng"_s}, {}, {}},
        {"English locale, Greek and Japanese data: Japanese tried", {u"en_US.UTF-8"_s},
         {u"eng"_s, u"ell"_s, u"jpn"_s}, {u"eng"_s}, {u"jpn"_s}, {}},
        {"Japanese without its data", {u"ja_JP.UTF-8"_s}, english, {u"eng"_s}, {}, {u"jpn"_s}},
        {"the languages in order, each once, English last", {u"de"_s, u"ru"_s, u"de_AT.UTF-8"_s, u"en_US.UTF-8"_s}, many,
         {u"deu"_s, u"rus"_s, u"eng"_s}, {u"chi_sim"_s, u"jpn"_s}, {}},
        {"a covered script is not tried again", {u"uk_UA.UTF-8"_s}, many, {u"ukr"_s, u"eng"_s},
         {u"chi_sim"_s, u"jpn"_s}, {}},
        {"missing and installed together", {u"ja"_s, u"ru"_s}, withRussian, {u"rus"_s, u"eng"_s}, {}, {u"jpn"_s}},
        {"C locale", {u"C"_s}, english, {u"eng"_s}, {}, {}},
    };
    for (const Case& c : cases) {
        const LanguagePlan plan = languagePlan(c.settings, c.installed);
        EXPECT_EQ(plan.reading, c.reading) << c.what;
        EXPECT_EQ(plan.trials, c.trials) << c.what;
        EXPECT_EQ(plan.missing, c.missing) << c.what;
        // Each plan's trials stay within maximumTrials.
        EXPECT_LE(plan.trials.size(), maximumTrials) << c.what;
    }
    // readingLanguages joins the reading list with "+".
    EXPECT_EQ(languagePlan({u"ru_RU.UTF-8"_s}, withRussian).readingLanguages(), u"rus+eng"_s);
}

TEST(RecognitionLanguages, NoteNamesTheMissingLanguagesAndTheirPackages)
{
    // No missing language means no note at all.
    EXPECT_EQ(missingLanguagesNote({}), QString());
    EXPECT_EQ(missingLanguagesNote({u"jpn"_s}),
              u"Text recognition could not read Japanese: Tesseract's Japanese language data is not installed "
              u"(package tesseract-ocr-jpn)."_s);
    // Several languages are joined as "A, B or C" and their packages as "x, y and z".
    EXPECT_EQ(missingLanguagesNote({u"jpn"_s, u"kor"_s, u"chi_tra"_s}),
              u"Text recognition could not read Japanese, Korean or Chinese: Tesseract's language data for them is "
              u"not installed (packages tesseract-ocr-jpn, tesseract-ocr-kor and tesseract-ocr-chi-tra)."_s);
}

}  // namespace
