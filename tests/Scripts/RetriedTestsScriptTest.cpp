// scripts/retried-tests reads the log ctest keeps of every try and lists the tests that passed only on
// their second try. The logs here are written as ctest writes them under --repeat until-pass:2.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// One try of a test; passed defaults to true, so a passing try needs only its name, and output is
// what the test printed between the rules.
struct Try {
    QString test;
    bool passed = true;
    QString output = {};
};

// One record of Testing/Temporary/LastTest.log, as ctest writes it after a try ends.
QString record(int number, int total, const Try& attempt)
{
    // number/total, such as 3/5 for the third of five tries, heads both of a record's first two
    // lines.
    const QString counter = u"%1/%2"_s.arg(number).arg(total);
    // A rule of 58 dashes, set around the output and at the record's end.
    const QString rule(58, u'-');
    return counter + u" Testing: "_s + attempt.test + u"\n"_s + counter + u" Test: "_s + attempt.test + u"\n"_s
        + u"Command: \"/build/tests/corvalume_desktop_tests\" \"--gtest_filter="_s + attempt.test + u"\"\n"_s
        + u"Directory: /build/tests\n"_s + u"\""_s + attempt.test + u"\" start time: Dec 15 03:17 UTC\n"_s
        + u"Output:\n"_s + rule + u"\n"_s + attempt.output + u"<end of output>\n"_s
        + u"Test time =   1.25 sec\n"_s + rule + u"\n"_s + (attempt.passed ? u"Test Passed.\n"_s : u"Test Failed.\n"_s)
        + u"\""_s + attempt.test + u"\" end time: Dec 15 03:17 UTC\n"_s + u"\""_s + attempt.test
        + u"\" time elapsed: 00:00:01\n"_s + rule + u"\n\n"_s;
}

// Numbers the tries from 1 in the order given, so a test's second try is the later entry with the
// same name.
QString log(const std::vector<Try>& tries)
{
    QString text = u"Start testing: Dec 15 03:17 UTC\n"_s + QString(58, u'-') + u"\n"_s;
    for (size_t i = 0; i < tries.size(); ++i)
        text += record(int(i) + 1, int(tries.size()), tries[i]);
    return text + u"End testing: Dec 15 03:18 UTC\n"_s;
}

// What the script prints for a log holding `text`, or for no log at all.
QString listing(const std::optional<QString>& text)
{
    // The directory, with the log in it, is removed when listing() returns; with no text, the
    // script gets a path where no file exists.
    QTemporaryDir dir;
    const QString path = dir.filePath(u"LastTest.log"_s);
    if (text) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text->toUtf8());
    }
    QProcess script;
    // The second argument is the label the script puts in its heading line.
    script.start(u"bash"_s, {QStringLiteral(CORVALUME_SOURCE_DIR "/scripts/retried-tests"), u"desktop tests"_s, path});
    EXPECT_TRUE(script.waitForFinished(30000));
    // The script must exit 0 in every case, a missing log included; its error output goes into the
    // failure message.
    EXPECT_EQ(script.exitCode(), 0) << script.readAllStandardError().toStdString();
    return QString::fromUtf8(script.readAllStandardOutput());
}

// The heading alone, which the script prints when no test passed only on a second try.
const QString none = u"== desktop tests that passed only on a second try: none\n"_s;

TEST(RetriedTestsScript, ListsEachTestThatPassedOnItsSecondTryInTheOrderOfItsFirstFailure)
{
    const QString text = log({
        {u"WindowCaptureTest.ScreenshotOfAMovedWindow"_s, false},
        {u"DesktopSession.OwnWindowAppearsInClientList"_s},
        {u"AcceptanceLoadTest.AnApplicationKilledMidCaptureIsReportedAndTheNextCaptureSucceeds"_s, false},
        {u"WindowCaptureTest.ScreenshotOfAMovedWindow"_s},
        {u"AcceptanceLoadTest.AnApplicationKilledMidCaptureIsReportedAndTheNextCaptureSucceeds"_s},
    });
    // The window capture test failed on the 1st try and the load test on the 3rd, so that is their
    // order, though both passed later.
    EXPECT_EQ(listing(text).toStdString(),
              "== desktop tests that passed only on a second try: 2\n"
              "second try: WindowCaptureTest.ScreenshotOfAMovedWindow\n"
              "second try: AcceptanceLoadTest.AnApplicationKilledMidCaptureIsReportedAndTheNextCaptureSucceeds\n");
}

TEST(RetriedTestsScript, ListsNoneForACleanRunAFailureEveryTryOrNoRunAtAll)
{
    struct Case {
        const char* what;
        std::optional<QString> log;
    };
    // A test that failed both tries is left out, as ctest reports it itself; an empty run and a
    // missing log list none too.
    const std::vector<Case> cases = {
        {"every test passed at once", log({{u"A.One"_s}, {u"A.Two"_s}})},
        {"a test failed both tries: ctest reports it", log({{u"A.One"_s, false}, {u"A.Two"_s}, {u"A.One"_s, false}})},
        {"an empty run", log({})},
        {"no log: nothing ran", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(listing(c.log).toStdString(), none.toStdString()) << c.what;
}

TEST(RetriedTestsScript, ReadsATestsOwnOutputAsOutputWhateverItPrints)
{
    // A first try that prints ctest's own words, and a name with spaces and slashes, as parameterised
    // tests have.
    const QString confusing = u"Test Passed.\n1/9 Test: Not.ARealTest\nOutput:\nTest Failed.\n"_s;
    // The first two tries print ctest's own words, including a counter line naming a test that
    // never ran; the quiet test passed at once and the named one never ran, so only the
    // parameterised test, failed then passed, is listed.
    const QString text = log({
        {u"Params/ShelfTest.Layout/0 with spaces"_s, false, confusing},
        {u"A.Quiet"_s, true, confusing},
        {u"Params/ShelfTest.Layout/0 with spaces"_s, true, u"ok\n"_s},
    });
    EXPECT_EQ(listing(text).toStdString(),
              "== desktop tests that passed only on a second try: 1\n"
              "second try: Params/ShelfTest.Layout/0 with spaces\n");
}

}  // namespace
