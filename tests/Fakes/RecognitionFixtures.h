#pragma once

// Window screenshots with their true text (tests/fixtures/recognition), and how far a recognised text
// is from the truth. Needs CORVALUME_SOURCE_DIR.
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace corvalume::recognition {

struct RecognitionFixture {
    const char* image;  // the screenshot's file name, without ".png"
    const char* truth;  // the text file's, without ".txt"
};

// Terminals in xterm's default bitmap font and in a scalable monospace font (a listing with prose, and the
// tables of `ls -l`, `ps aux` and `df -h`), a GTK dialog and a page in two columns under a heading.
inline const std::vector<RecognitionFixture> recognitionFixtures = {
    {"terminal-bitmap", "terminal"}, {"terminal-monospace", "terminal"}, {"ls-bitmap", "ls-l"},
    {"ls-monospace", "ls-l"},        {"ps-bitmap", "ps-aux"},            {"ps-monospace", "ps-aux"},
    {"df-bitmap", "df-h"},           {"df-monospace", "df-h"},           {"dialog", "dialog"},
    {"columns", "columns"}};

// Russian lines and one English line (the last) in a terminal's monospace font, as a Russian user's
// terminal shows them.
inline const RecognitionFixture russianFixture = {"russian-monospace", "russian"};

inline QString recognitionFixturePath(const QString& file)
{
    return QStringLiteral(CORVALUME_SOURCE_DIR "/tests/fixtures/recognition/") + file;
}

inline QImage recognitionFixtureImage(const RecognitionFixture& fixture)
{
    return QImage(recognitionFixturePath(QString::fromLatin1(fixture.image) + QStringLiteral(".png")));
}

// Lines as people read them: runs of spaces and tabs count as one space, and blank lines do not count (a
// terminal aligns its columns with spaces, which recognition gives back as single spaces).
inline QStringList readLines(const QString& text)
{
    static const QRegularExpression blanks(QStringLiteral("[ \\t]+"));
    QStringList lines;
    for (QString line : text.split(u'\n')) {
        line = line.replace(blanks, QStringLiteral(" ")).trimmed();
        if (!line.isEmpty())
            lines << line;
    }
    return lines;
}

inline QStringList recognitionFixtureTruth(const RecognitionFixture& fixture)
{
    QFile file(recognitionFixturePath(QString::fromLatin1(fixture.truth) + QStringLiteral(".txt")));
    return file.open(QIODevice::ReadOnly) ? readLines(QString::fromUtf8(file.readAll())) : QStringList();
}

inline int editDistance(const QString& a, const QString& b)
{
    std::vector<int> previous(size_t(b.size()) + 1), current(previous.size());
    for (size_t j = 0; j < previous.size(); ++j)
        previous[j] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        current[0] = int(i);
        for (qsizetype j = 1; j <= b.size(); ++j)
            current[size_t(j)] = std::min({previous[size_t(j)] + 1, current[size_t(j - 1)] + 1,
                                           previous[size_t(j - 1)] + (a[i - 1] == b[j - 1] ? 0 : 1)});
        std::swap(previous, current);
    }
    return previous.back();
}

// Character error rate: the edits from the recognised lines to the true ones, per true character (line
// feeds between lines count as characters).
inline double characterErrorRate(const QStringList& recognised, const QStringList& truth)
{
    const QString expected = truth.join(u'\n');
    return expected.isEmpty() ? 0.0 : double(editDistance(recognised.join(u'\n'), expected)) / double(expected.size());
}

// The rows of `lines` that are not the true row at their place (more than a quarter of it wrong), as
// "row <i>: <text>"; every row when the counts differ. Empty when each row is whole and in order.
inline QStringList rowsOutOfPlace(const QStringList& lines, const QStringList& truth)
{
    if (lines.size() != truth.size())
        return {QStringLiteral("%1 rows for %2: ").arg(lines.size()).arg(truth.size()) + lines.join(u'|')};
    QStringList wrong;
    for (qsizetype i = 0; i < truth.size(); ++i) {
        if (characterErrorRate({lines[i]}, {truth[i]}) >= 0.25)
            wrong << QStringLiteral("row %1: ").arg(i) + lines[i];
    }
    return wrong;
}

}  // namespace corvalume::recognition
