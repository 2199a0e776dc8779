// Recognition of real window screenshots with known text (tests/fixtures/recognition: terminals in
// xterm's bitmap font and in a monospace font, a GTK dialog, a page in two columns): per fixture, the
// time and the character error rate of ours (engines kept loaded) beside the `tesseract` command on the
// same file, both with every core they take: the command with its own page layout, read as one column of
// blocks (--psm 4), and read as one block of rows (--psm 6) enlarged twice where the text is small, as
// ours reads it; and for each, how many of the true rows come back whole and in order. Medians of 3 runs.
// Ours reads with the languages of the locale settings (the command with the same ones): run it under
// LANG=ru_RU.UTF-8, say, for what a second language costs English text.
// No desktop needed:
//   build/bench/bench_recognition_fixtures
#include "BenchSupport.h"
#include "Fakes/RecognitionFixtures.h"
#include "Platform/Linux/Recognition/TesseractTextRecognizer.h"

#include <QColorSpace>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace corvalume;
using namespace corvalume::recognition;
using namespace Qt::StringLiterals;

namespace {

constexpr int runs = 3;

struct Measure {
    double milliseconds = 0;
    double errorRate = 1;
    int rowsInOrder = 0;
};

// The most true rows found in order among the lines, each no more than a quarter wrong.
int rowsInOrder(const QStringList& lines, const QStringList& truth)
{
    std::vector<int> previous(size_t(truth.size()) + 1), current(previous.size());
    for (const QString& line : lines) {
        for (qsizetype j = 1; j <= truth.size(); ++j) {
            const bool same = characterErrorRate({line}, {truth[j - 1]}) < 0.25;
            current[size_t(j)] = std::max({previous[size_t(j)], current[size_t(j - 1)],
                                           previous[size_t(j - 1)] + (same ? 1 : 0)});
        }
        std::swap(previous, current);
    }
    return previous.back();
}

template <class Read>
Measure measure(const QStringList& truth, Read read)
{
    std::vector<double> times;
    QString text;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        text = read();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    const QStringList lines = readLines(text);
    return {bench::median(times), characterErrorRate(lines, truth), rowsInOrder(lines, truth)};
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    TesseractTextRecognizer recognizer;
    std::printf("%d cores; the user's languages from LANGUAGE, LC_ALL, LC_MESSAGES and LANG\n",
                QThread::idealThreadCount());
    std::printf("%-20s %5s %28s %28s %28s %28s\n", "fixture", "rows", "ours: ms, error rate, rows",
                "command: ms, rate, rows", "command --psm 4", "--psm 6, enlarged");
    QTemporaryDir folder;
    std::vector<RecognitionFixture> fixtures = recognitionFixtures;
    fixtures.push_back(russianFixture);
    for (const RecognitionFixture& fixture : fixtures) {
        const QImage image = recognitionFixtureImage(fixture);
        const QStringList truth = recognitionFixtureTruth(fixture);
        if (image.isNull() || truth.isEmpty()) {
            std::printf("%-20s n/a (fixture missing)\n", fixture.image);
            continue;
        }
        (void)recognizer.recognize(image);  // loads the engines: they stay loaded
        const QString languages = recognizer.readingLanguages();
        const Measure ours = measure(truth, [&] { return recognizer.recognize(image).value_or(QString()); });
        const QString path = recognitionFixturePath(QString::fromLatin1(fixture.image) + u".png"_s);
        const QString enlarged = folder.filePath(u"enlarged.png"_s);
        QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
        const int scale = TesseractTextRecognizer::look(gray).scale;
        gray = gray.scaled(image.size() * scale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        gray.setColorSpace(QColorSpace());  // a grayscale PNG takes no RGB profile
        gray.save(enlarged);
        const auto command = [&](const QString& file, const QStringList& options) {
            return measure(truth, [&] {
                QProcess tesseract;
                tesseract.start(u"tesseract"_s, QStringList{file, u"-"_s, u"-l"_s, languages, u"--oem"_s, u"1"_s} + options);
                tesseract.waitForFinished(60000);
                return QString::fromUtf8(tesseract.readAllStandardOutput());
            });
        };
        const Measure own = command(path, {u"--dpi"_s, u"96"_s});
        const Measure column = command(path, {u"--dpi"_s, u"96"_s, u"--psm"_s, u"4"_s});
        const Measure block = command(enlarged, {u"--dpi"_s, QString::number(96 * scale), u"--psm"_s, u"6"_s});
        std::printf("%-34s %5lld", (fixture.image + u" ("_s + languages + u')').toUtf8().constData(),
                    static_cast<long long>(truth.size()));
        for (const Measure& m : {ours, own, column, block})
            std::printf(" %13.0f ms %5.3f %5d", m.milliseconds, m.errorRate, m.rowsInOrder);
        std::printf("\n");
    }
    return 0;
}
