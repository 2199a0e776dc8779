// Tesseract on text this test renders with DejaVu Sans: known lines come back in order, an image
// without text is an empty success, missing language data is a sentence, not a crash, and releasing
// the engines frees only those no recognition holds. Window screenshots read in the user's languages, and
// in an installed language's script that none of theirs covers.
#include "Platform/Linux/Recognition/TesseractTextRecognizer.h"
#include "Fakes/RecognitionFixtures.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QScopeGuard>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <tesseract/baseapi.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <thread>

using namespace corvalume;
using namespace Qt::StringLiterals;

namespace {

QImage renderLines(const QStringList& lines, QColor ink = Qt::black, QColor paper = Qt::white)
{
    QImage image(900, 80 + 40 * int(lines.size()), QImage::Format_RGB32);
    image.fill(paper);
    QPainter painter(&image);
    QFont font(u"DejaVu Sans"_s);
    font.setPixelSize(20);
    painter.setFont(font);
    painter.setPen(ink);
    for (int i = 0; i < lines.size(); ++i)
        painter.drawText(40, 60 + 40 * i, lines[i]);
    return image;
}

// A data folder holding only the named language data of Tesseract's own folder, linked: the recognition
// reads with those whatever else is installed.
class DataFolder {
public:
    explicit DataFolder(const QStringList& names)
    {
        tesseract::TessBaseAPI api;
        api.SetVariable("debug_file", "/dev/null");
        if (api.Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0)
            return;
        const QDir installed(QString::fromLocal8Bit(api.GetDatapath()));
        for (const QString& name : names)
            QFile::link(installed.filePath(name + u".traineddata"_s), m_folder.filePath(name + u".traineddata"_s));
    }
    QString path() const { return m_folder.path(); }

private:
    QTemporaryDir m_folder;
};

}  // namespace

TEST(TesseractTextRecognizer, ReadsRenderedLinesInOrder)
{
    TesseractTextRecognizer recognizer;
    const QStringList lines = {u"The quick brown fox jumps over the lazy dog"_s, u"Invoice total: $1,249.50"_s,
                               u"Contact support@example.com today"_s};
    const Result<QString> text = recognizer.recognize(renderLines(lines));
    ASSERT_TRUE(text) << text.error().toStdString();
    EXPECT_EQ(text->split(u'\n'), lines);

    // The same thread reuses its engine; light text on a dark panel reads too.
    const Result<QString> dark = recognizer.recognize(renderLines({u"Settings saved"_s}, Qt::white, QColor(40, 40, 48)));
    ASSERT_TRUE(dark);
    EXPECT_EQ(*dark, u"Settings saved"_s);
}

TEST(TesseractTextRecognizer, TallBlocksAreReadInBandsCutOnlyBetweenLines)
{
    // Lines 10 high, 20 apart from y = 100, in a block at x 40..399; those given reach down to the next.
    const auto block = [](int count, std::initializer_list<int> reaching = {}) {
        TesseractTextRecognizer::Block block;
        for (int i = 0; i < count; ++i) {
            const bool reaches = std::find(reaching.begin(), reaching.end(), i) != reaching.end();
            block.lines.push_back(QRect(40, 100 + 20 * i, 360, reaches ? 21 : 10));
        }
        block.box = QRect(QPoint(40, 100), block.lines.back().bottomRight());
        return block;
    };
    using Parts = std::vector<QRect>;
    EXPECT_EQ(TesseractTextRecognizer::parts({block(4)}, 4), Parts{block(4).box}) << "one band";
    // Eight lines in two bands of four, cut in the middle of the gap after the fourth line (y 170..179).
    EXPECT_EQ(TesseractTextRecognizer::parts({block(8)}, 4),
              (Parts{QRect(QPoint(40, 100), QPoint(399, 174)), QRect(QPoint(40, 175), QPoint(399, 249))}));
    // Nine lines: two bands still, the second a line longer.
    EXPECT_EQ(TesseractTextRecognizer::parts({block(9)}, 4),
              (Parts{QRect(QPoint(40, 100), QPoint(399, 174)), QRect(QPoint(40, 175), QPoint(399, 269))}));
    // Where the fourth line reaches the fifth, the cut moves on to the next gap; where every line from the
    // fourth on reaches the next, there is none.
    EXPECT_EQ(TesseractTextRecognizer::parts({block(8, {3})}, 4),
              (Parts{QRect(QPoint(40, 100), QPoint(399, 194)), QRect(QPoint(40, 195), QPoint(399, 249))}));
    EXPECT_EQ(TesseractTextRecognizer::parts({block(8, {3, 4, 5, 6})}, 4), Parts{block(8, {3, 4, 5, 6}).box});
    // Blocks in their order, each whole when small.
    TesseractTextRecognizer::Block side = block(2);
    side.box.translate(500, 0);
    EXPECT_EQ(TesseractTextRecognizer::parts({block(2), side}, 4), (Parts{block(2).box, side.box}));
}

TEST(TesseractTextRecognizer, BlocksThatShareRowsAcrossABlankGapAreJoined)
{
    // A white page 400 x 200 with a grey rule down x = 200 from y = 100; blocks of lines 10 high, 20 apart
    // from y = 20, between the x given.
    QImage page(400, 200, QImage::Format_Grayscale8);
    page.fill(255);
    for (int y = 100; y < 200; ++y)
        page.scanLine(y)[200] = 128;
    const auto block = [](int left, int right, int first, int count) {
        TesseractTextRecognizer::Block block;
        for (int i = first; i < first + count; ++i)
            block.lines.push_back(QRect(QPoint(left, 20 + 20 * i), QPoint(right, 29 + 20 * i)));
        block.box = QRect(block.lines.front().topLeft(), block.lines.back().bottomRight());
        return block;
    };
    using Blocks = std::vector<TesseractTextRecognizer::Block>;
    const auto boxes = [](const Blocks& blocks) {
        std::vector<std::pair<QRect, size_t>> boxes;
        for (const auto& block : blocks)
            boxes.emplace_back(block.box, block.lines.size());
        return boxes;
    };
    using Boxes = std::vector<std::pair<QRect, size_t>>;
    // A heading, then a table's first column found as a block of its own after the rest of its rows: the
    // column joins its rows, in the place of the rows' block.
    const Blocks table = {block(10, 300, 0, 1), block(80, 300, 1, 3), block(10, 60, 1, 3)};
    EXPECT_EQ(boxes(TesseractTextRecognizer::joinedRows(table, page)),
              (Boxes{{table[0].box, 1}, {QRect(QPoint(10, 40), QPoint(300, 89)), 3}}));
    // Lines of two blocks side by side whose rows only half meet are still one row each.
    Blocks halfway = {block(10, 60, 1, 2), block(80, 300, 1, 2)};
    halfway[1].lines[0].translate(0, 5);
    halfway[1].box = halfway[1].box.united(halfway[1].lines[0]);
    EXPECT_EQ(boxes(TesseractTextRecognizer::joinedRows(halfway, page)),
              (Boxes{{QRect(QPoint(10, 40), QPoint(300, 69)), 2}}));
    // A rule between them, or rows that do not meet: two blocks still.
    const Blocks ruled = {block(150, 190, 4, 2), block(210, 300, 4, 2)};
    EXPECT_EQ(boxes(TesseractTextRecognizer::joinedRows(ruled, page)), (Boxes{{ruled[0].box, 2}, {ruled[1].box, 2}}));
    Blocks apart = {block(10, 60, 1, 2), block(80, 300, 1, 2)};
    apart[1].lines[0].translate(0, 6);
    apart[1].lines[1].translate(0, 6);
    apart[1].box.translate(0, 6);
    EXPECT_EQ(boxes(TesseractTextRecognizer::joinedRows(apart, page)), (Boxes{{apart[0].box, 2}, {apart[1].box, 2}}));
}

TEST(TesseractTextRecognizer, LooksAtTheSizeOfTheLettersAndWhatElseIsThere)
{
    // Small text is read at twice its size, large text as it is; a page of nothing but text is read as one
    // block of rows, not when a field's frame or a rule is on it.
    const auto page = [](int pixels) {
        QImage image(600, 200, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        QFont font(u"DejaVu Sans"_s);
        font.setPixelSize(pixels);
        painter.setFont(font);
        painter.drawText(20, 60, u"Quarterly totals 2026"_s);
        painter.drawText(20, 120, u"Checked and filed"_s);
        return image.convertToFormat(QImage::Format_Grayscale8);
    };
    using Look = TesseractTextRecognizer::Look;
    const auto same = [](Look a, Look b) { return a.scale == b.scale && a.textOnly == b.textOnly; };
    EXPECT_PRED2(same, TesseractTextRecognizer::look(page(16)), (Look{2, true}));
    EXPECT_PRED2(same, TesseractTextRecognizer::look(page(32)), (Look{1, true}));
    QImage framed = page(16);
    QPainter(&framed).drawRect(12, 36, 300, 34);
    EXPECT_PRED2(same, TesseractTextRecognizer::look(framed), (Look{2, false}));
    QImage ruled = page(16);
    QPainter(&ruled).drawLine(20, 160, 500, 160);
    EXPECT_PRED2(same, TesseractTextRecognizer::look(ruled), (Look{2, false}));
    QImage blank(40, 40, QImage::Format_Grayscale8);
    blank.fill(255);
    EXPECT_PRED2(same, TesseractTextRecognizer::look(blank), (Look{1, true}));
}

TEST(TesseractTextRecognizer, TallPageReadsInOrderAcrossTheCut)
{
    QStringList lines;
    for (int i = 1; i <= 14; ++i)
        lines << u"Line %1 of the quarterly report for window capture"_s.arg(i);
    TesseractTextRecognizer recognizer;
    const Result<QString> text = recognizer.recognize(renderLines(lines));
    ASSERT_TRUE(text) << text.error().toStdString();
    EXPECT_EQ(text->split(u'\n'), lines);
}

TEST(TesseractTextRecognizer, ReleaseFreesIdleEnginesAndSparesThoseInUse)
{
    QStringList lines;
    for (int i = 1; i <= 10; ++i)
        lines << u"Row %1 of the shipping manifest"_s.arg(i);
    const QImage page = renderLines(lines);
    const int enginesPerPage = QThread::idealThreadCount() > 1 ? 2 : 1;  // ten lines are read in two bands
    const DataFolder englishOnly({u"eng"_s});  // no other script's data to try on the page
    TesseractTextRecognizer recognizer(englishOnly.path(), {u"en_US.UTF-8"_s});
    recognizer.releaseIdle();  // nothing set up yet
    ASSERT_TRUE(recognizer.recognize(page));
    EXPECT_EQ(recognizer.idleEngineCount(), enginesPerPage);
    recognizer.releaseIdle();
    EXPECT_EQ(recognizer.idleEngineCount(), 0);

    // Released over and over while another thread reads: that reading sets engines up again and keeps
    // them to the end.
    Result<QString> text = QString();
    std::atomic<bool> finished = false;
    std::thread reader([&] {
        text = recognizer.recognize(page);
        finished = true;
    });
    while (!finished) {
        recognizer.releaseIdle();
        std::this_thread::yield();
    }
    reader.join();
    ASSERT_TRUE(text) << text.error().toStdString();
    EXPECT_EQ(text->split(u'\n'), lines);
}

TEST(TesseractTextRecognizer, ImageWithoutTextIsAnEmptySuccess)
{
    TesseractTextRecognizer recognizer;
    for (const QSize size : {QSize(640, 400), QSize(1, 1)}) {
        QImage blank(size, QImage::Format_ARGB32);
        blank.fill(Qt::white);
        const Result<QString> text = recognizer.recognize(blank);
        ASSERT_TRUE(text) << text.error().toStdString();
        EXPECT_TRUE(text->isEmpty());
    }
}

TEST(TesseractTextRecognizer, FailuresAreSentences)
{
    QTemporaryDir emptyData;
    TesseractTextRecognizer withoutData(emptyData.path());
    const Result<QString> missing = withoutData.recognize(renderLines({u"Hello"_s}));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), u"Text recognition needs Tesseract's English language data (tesseract-ocr-eng), which "
                               u"could not be loaded."_s);

    TesseractTextRecognizer recognizer;
    const Result<QString> nothing = recognizer.recognize(QImage());
    ASSERT_FALSE(nothing);
    EXPECT_EQ(nothing.error(), u"The image could not be read for text recognition."_s);
}

TEST(TesseractTextRecognizer, MissingDataNamesTheFolderTessdataPrefixNames)
{
    const bool wasSet = qEnvironmentVariableIsSet("TESSDATA_PREFIX");
    const QByteArray previous = qgetenv("TESSDATA_PREFIX");
    const auto restore = qScopeGuard([&] {
        if (wasSet)
            qputenv("TESSDATA_PREFIX", previous);
        else
            qunsetenv("TESSDATA_PREFIX");
    });
    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString missing = folder.filePath(u"tessdata"_s);
    const QString needs = u"Text recognition needs Tesseract's English language data, which could not be loaded: "
                          u"TESSDATA_PREFIX names the folder "_s;
    struct Case {
        const char* what;
        QString prefix;
        QString note;
    };
    const Case cases[] = {
        {"a folder that does not exist", missing, needs + missing + u", which does not exist."_s},
        {"a folder without the data", folder.path(), needs + folder.path() + u", which holds no eng.traineddata."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qputenv("TESSDATA_PREFIX", QFile::encodeName(c.prefix));
        TesseractTextRecognizer recognizer;
        const Result<QString> text = recognizer.recognize(renderLines({u"Hello"_s}));
        ASSERT_FALSE(text);
        EXPECT_EQ(text.error(), c.note);
    }
}

TEST(TesseractTextRecognizer, ColumnsSideBySideAreReadOneAfterTheOther)
{
    // Words of 10 x 12 pixels, 6 apart, in groups that start where given: {start, words}. Unless given,
    // each word reads as two letters: its row's and its own ("ba" is the first word of the second row).
    using Group = std::pair<int, QStringList>;
    const auto words = [](int count) { return QStringList(count, QString()); };
    const auto row = [](int y, std::initializer_list<Group> groups) {
        TesseractTextRecognizer::Row row;
        for (const auto& [start, texts] : groups) {
            for (qsizetype i = 0; i < texts.size(); ++i) {
                const QString text = texts[i].isEmpty()
                                         ? QString(QChar(u'a' + y / 20)) + QChar(u'a' + int(row.size()))
                                         : texts[i];
                row.push_back({QRect(start + 16 * int(i), y, 10, 12), text});
            }
        }
        return row;
    };
    struct Case {
        const char* what;
        std::vector<TesseractTextRecognizer::Row> rows;
        QStringList lines;
    };
    const std::vector<Case> cases = {
        {"two columns of wrapped prose under a heading, the left one a line longer",
         {row(0, {{0, words(8)}}), row(20, {{0, words(4)}, {100, words(4)}}),
          row(40, {{0, words(4)}, {100, words(4)}}), row(60, {{0, words(3)}, {100, words(4)}}),
          row(80, {{0, words(4)}})},
         {u"aa ab ac ad ae af ag ah"_s, u"ba bb bc bd"_s, u"ca cb cc cd"_s, u"da db dc"_s, u"ea eb ec ed"_s,
          u"be bf bg bh"_s, u"ce cf cg ch"_s, u"dd de df dg"_s}},
        {"a pane of wrapped prose beside a list of names",
         {row(0, {{0, {u"Inbox"_s}}, {100, words(4)}}), row(20, {{0, {u"Sent"_s}}, {100, words(4)}}),
          row(40, {{0, {u"Drafts"_s}}, {100, words(3)}}), row(60, {{100, words(4)}})},
         {u"Inbox"_s, u"Sent"_s, u"Drafts"_s, u"ab ac ad ae"_s, u"bb bc bd be"_s, u"cb cc cd"_s, u"da db dc dd"_s}},
        {"two rows with the gap: not yet columns",
         {row(0, {{0, words(4)}, {100, words(4)}}), row(20, {{0, words(4)}, {100, words(4)}})},
         {u"aa ab ac ad ae af ag ah"_s, u"ba bb bc bd be bf bg bh"_s}},
        {"gaps that do not line up",
         {row(0, {{0, words(2)}, {60, words(3)}}), row(20, {{0, words(5)}, {120, words(2)}}),
          row(40, {{0, words(2)}, {60, words(3)}})},
         {u"aa ab ac ad ae"_s, u"ba bb bc bd be bf bg"_s, u"ca cb cc cd ce"_s}},
        {"a table's rows, with more than one wide gap, stay whole",
         {row(0, {{0, words(1)}, {60, words(1)}, {120, words(1)}}),
          row(20, {{0, words(1)}, {60, words(1)}, {120, words(1)}}),
          row(40, {{0, words(1)}, {60, words(1)}, {120, words(1)}})},
         {u"aa ab ac"_s, u"ba bb bc"_s, u"ca cb cc"_s}},
        {"a listing whose only wide gap is before a short size stays in rows",
         {row(0, {{0, {u"drwxr-xr-x"_s, u"2"_s, u"dana"_s, u"web"_s}}, {120, {u"4096"_s, u"Apr"_s, u"css"_s}}}),
          row(20, {{0, {u"-rwxr-xr-x"_s, u"1"_s, u"dana"_s, u"web"_s}}, {120, {u"741"_s, u"Apr"_s, u"deploy.sh"_s}}}),
          row(40, {{0, {u"-rw-r--r--"_s, u"1"_s, u"dana"_s, u"web"_s}}, {120, {u"64"_s, u"Apr"_s, u"favicon.txt"_s}}})},
         {u"drwxr-xr-x 2 dana web 4096 Apr css"_s, u"-rwxr-xr-x 1 dana web 741 Apr deploy.sh"_s,
          u"-rw-r--r-- 1 dana web 64 Apr favicon.txt"_s}},
        {"names beside one-line descriptions stay in rows",
         {row(0, {{0, {u"Firefox"_s}}, {100, words(5)}}), row(20, {{0, {u"Thunderbird"_s}}, {100, words(3)}}),
          row(40, {{0, {u"Inkscape"_s}}, {100, words(4)}}), row(60, {{0, {u"Gimp"_s}}, {100, words(3)}})},
         {u"Firefox ab ac ad ae af"_s, u"Thunderbird bb bc bd"_s, u"Inkscape cb cc cd ce"_s, u"Gimp db dc dd"_s}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TesseractTextRecognizer::readingOrder(c.rows), c.lines) << c.what;
}

// Real window screenshots: every row comes back whole and in reading order, and the text as a whole
// within a small character error rate, for an English user (measured: 0.027, 0.005, 0.036, 0.002, 0.070,
// 0.006, 0.091, 0.015, 0.006 and 0.000; `tesseract --psm 6` on the terminals enlarged twice: 0.031, 0.005,
// 0.038, 0.002, 0.070, 0.005, 0.097, 0.015) and for a Russian one, whose Russian data reads only what English
// does not read confidently (measured: 0.027, 0.008, 0.035, 0.002, 0.070, 0.019, 0.097, 0.024, 0.006 and
// 0.000; read with Russian and English together: 0.048, 0.010, 0.053, 0.010, 0.071, 0.040, 0.097, 0.030,
// 0.018 and 0.000).
TEST(TesseractTextRecognizer, ReadsWindowScreenshotsRowByRow)
{
    using namespace corvalume::recognition;
    struct Bounds {
        double english;
        double russian;
    };
    const std::map<std::string, Bounds> bounds = {
        {"terminal-bitmap", {0.05, 0.05}}, {"terminal-monospace", {0.02, 0.02}}, {"ls-bitmap", {0.05, 0.05}},
        {"ls-monospace", {0.02, 0.02}},    {"ps-bitmap", {0.10, 0.10}},          {"ps-monospace", {0.02, 0.03}},
        {"df-bitmap", {0.13, 0.13}},       {"df-monospace", {0.03, 0.04}},       {"dialog", {0.03, 0.03}},
        {"columns", {0.03, 0.03}}};
    for (const QString& locale : {u"en_US.UTF-8"_s, u"ru_RU.UTF-8"_s}) {
        SCOPED_TRACE(locale.toStdString());
        const bool russian = locale.startsWith(u"ru"_s);
        TesseractTextRecognizer recognizer({}, {locale});
        for (const RecognitionFixture& fixture : recognitionFixtures) {
            SCOPED_TRACE(fixture.image);
            const QImage image = recognitionFixtureImage(fixture);
            ASSERT_FALSE(image.isNull());
            const QStringList truth = recognitionFixtureTruth(fixture);
            const Result<QString> text = recognizer.recognize(image);
            ASSERT_TRUE(text) << text.error().toStdString();
            const QStringList lines = readLines(*text);
            EXPECT_EQ(rowsOutOfPlace(lines, truth), QStringList());
            const double rate = characterErrorRate(lines, truth);
            std::printf("%s, %s: character error rate %.3f\n", qPrintable(locale), fixture.image, rate);
            const Bounds bound = bounds.at(fixture.image);
            EXPECT_LT(rate, russian ? bound.russian : bound.english) << text->toStdString();
        }
    }
}

// A terminal window only a few rows high, showing the end of a table: Tesseract's own layout analysis takes
// each of its columns for a block, but the rows come back whole.
TEST(TesseractTextRecognizer, ReadsTheRowsOfAShortTableWhole)
{
    using namespace corvalume::recognition;
    TesseractTextRecognizer recognizer;
    for (const char* font : {"ps-monospace", "ps-bitmap"}) {
        SCOPED_TRACE(font);
        const RecognitionFixture fixture{font, "ps-aux"};
        const QImage screen = recognitionFixtureImage(fixture);
        ASSERT_FALSE(screen.isNull());
        // The last four of its sixteen rows; xterm shows seventeen within a border of 2 pixels.
        const QStringList truth = recognitionFixtureTruth(fixture).mid(12);
        const int rowHeight = (screen.height() - 4) / 17;
        const QImage window = screen.copy(0, 2 + rowHeight * 12, screen.width(), rowHeight * 4);
        const Result<QString> text = recognizer.recognize(window);
        ASSERT_TRUE(text) << text.error().toStdString();
        EXPECT_EQ(rowsOutOfPlace(readLines(*text), truth), QStringList()) << text->toStdString();
    }
}

// Russian lines and an English line in a terminal, under a Russian locale: read with the Russian data, and
// the English line with the English data, both nearly whole (measured: Russian lines 0.012, the English line
// 0.000).
TEST(TesseractTextRecognizer, ReadsTheUsersLanguagesWithEnglish)
{
    using namespace corvalume::recognition;
    const QImage image = recognitionFixtureImage(russianFixture);
    ASSERT_FALSE(image.isNull());
    const QStringList truth = recognitionFixtureTruth(russianFixture);
    ASSERT_EQ(truth.last(), u"The quick brown fox jumps over the lazy dog."_s);
    TesseractTextRecognizer recognizer({}, {u"ru_RU.UTF-8"_s});
    const Result<QString> text = recognizer.recognize(image);
    ASSERT_TRUE(text) << text.error().toStdString();
    ASSERT_TRUE(recognizer.readingLanguages().contains(u"rus"_s))
        << "no Russian data: scripts/install-deps installs tesseract-ocr-rus";
    const QStringList lines = readLines(*text);
    EXPECT_EQ(rowsOutOfPlace(lines, truth), QStringList()) << text->toStdString();
    ASSERT_EQ(lines.size(), truth.size());
    EXPECT_LE(characterErrorRate(lines.mid(0, lines.size() - 1), truth.mid(0, truth.size() - 1)), 0.05)
        << text->toStdString();
    EXPECT_LE(characterErrorRate({lines.last()}, {truth.last()}), 0.05) << text->toStdString();
    EXPECT_EQ(recognizer.languageNote(), QString());
}

// A Japanese user without Japanese data: the text is read in English, and the note says what is missing
// and which package adds it. Before any recognition there is nothing to say.
TEST(TesseractTextRecognizer, NotesTheUsersLanguagesWithoutData)
{
    const DataFolder englishOnly({u"eng"_s});
    TesseractTextRecognizer japanese(englishOnly.path(), {u"ja_JP.UTF-8"_s});
    EXPECT_EQ(japanese.languageNote(), QString());
    const Result<QString> text = japanese.recognize(renderLines({u"Settings saved"_s}));
    ASSERT_TRUE(text) << text.error().toStdString();
    EXPECT_EQ(*text, u"Settings saved"_s);
    EXPECT_EQ(japanese.readingLanguages(), u"eng"_s);
    EXPECT_EQ(japanese.languageNote(), u"Text recognition could not read Japanese: Tesseract's Japanese language "
                                       u"data is not installed (package tesseract-ocr-jpn)."_s);

    TesseractTextRecognizer english(englishOnly.path(), {u"en_GB.UTF-8"_s});
    ASSERT_TRUE(english.recognize(renderLines({u"Settings saved"_s})));
    EXPECT_EQ(english.languageNote(), QString());
}
