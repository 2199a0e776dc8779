#include "Platform/Linux/Recognition/TesseractTextRecognizer.h"

#include "Support/Logging.h"

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <leptonica/allheaders.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <QtConcurrent>

#include <algorithm>
#include <array>
#include <atomic>
#include <iterator>
#include <memory>
#include <numeric>
#include <string>

#include <malloc.h>

// Debian builds Tesseract with OpenMP, and its default team per recognition spends about three cores
// for little gain. OMP_THREAD_LIMIT is read only when the OpenMP runtime loads, before main(), so when
// the environment sets no limit each recognising thread tells the runtime instead to run its parallel
// regions on that one thread (the setting belongs to the calling thread). Weak: a Tesseract built
// without OpenMP leaves it unresolved.
extern "C" void omp_set_max_active_levels(int) __attribute__((weak));

namespace corvalume {

using namespace Qt::StringLiterals;

namespace {

// Screen text is laid out for about 96 dots per inch.
constexpr int screenDpi = 96;
// Tesseract reads text whose capitals and digits are about 18 pixels high or more well. Smaller screen
// text (xterm's 6x13 bitmap font, a monospace font of 16 points or less, a GTK dialog's 10-point text) is
// read at twice its size: on terminal and dialog screenshots, that cut the character error rate by half or
// more.
constexpr int smallTextHeight = 18;
// A pixel this far from the background's shade is ink.
constexpr int inkContrast = 48;
// Ink lower than this is a dot, a dash or a comma, not a letter that shows the text's size.
constexpr int minimumTextHeight = 4;
// Ink more than this many times as high as the taller letters, or a line this many times as long as they
// are high and under half as high, is not text but a frame, a rule or a picture.
constexpr int tallerThanText = 2;
constexpr int longerThanText = 10;
// Two columns side by side: a gap this many times the usual gap between words, at least as wide as the
// row is high, in rows whose other gaps are all under twice the usual one; and that in this many rows.
constexpr int gutterGaps = 4;
constexpr int plainGaps = 2;
constexpr int minimumColumnRows = 3;
// Prose has this many words to a line, on average, and four in five of them are words of letters.
constexpr int proseWordsPerLine = 3;
// A part of the page is read with a margin of its own background around it: the reader sees its lines
// whole and nothing of the blocks beside it.
constexpr int partMargin = 4;
// Shades within this range of each other are one blank background.
constexpr int blankShadeRange = 12;
// Tall blocks are read in bands of about this many lines, as many at once as there are cores. The text
// read is the same with bands of 3 lines or of the whole block (measured on the terminal fixtures), and
// a fixed number keeps it the same on every machine.
constexpr int linesPerPart = 4;

struct PixDeleter {
    void operator()(PIX* pix) const { pixDestroy(&pix); }
};
struct BoxaDeleter {
    void operator()(BOXA* boxes) const { boxaDestroy(&boxes); }
};

// Why the English data could not be loaded. Tesseract reads it from the folder it is given, else from the
// folder TESSDATA_PREFIX names, else from where the tesseract-ocr-eng package puts it: a folder named in the
// environment is the cause to name, as the package may well be installed.
QString missingData(const QString& dataPath)
{
    const QString folder = dataPath.isEmpty() ? qEnvironmentVariable("TESSDATA_PREFIX") : QString();
    if (folder.isEmpty())
        return u"Text recognition needs Tesseract's English language data (tesseract-ocr-eng), which could not be "
               u"loaded."_s;
    const QString needs = u"Text recognition needs Tesseract's English language data, which could not be loaded"_s;
    if (!QFileInfo(folder).isDir())
        return u"%1: TESSDATA_PREFIX names the folder %2, which does not exist."_s.arg(needs, folder);
    if (!QFileInfo::exists(QDir(folder).filePath(u"eng.traineddata"_s)))
        return u"%1: TESSDATA_PREFIX names the folder %2, which holds no eng.traineddata."_s.arg(needs, folder);
    return u"%1 from %2, the folder TESSDATA_PREFIX names."_s.arg(needs, folder);
}

// When the engine for the languages given cannot be set up.
QString unloadable(const QString& languages, const QString& dataPath)
{
    return languages == u"eng"_s
               ? missingData(dataPath)
               : u"Text recognition could not load Tesseract's language data for %1."_s.arg(languages);
}

// Tells the OpenMP runtime to run the calling thread's parallel regions on that one thread, unless the
// environment set a limit of its own.
void limitThreads()
{
    static const bool limit = qEnvironmentVariableIsEmpty("OMP_THREAD_LIMIT");
    if (limit && omp_set_max_active_levels)
        omp_set_max_active_levels(0);
}

// The most common shade of an area: its background.
uchar background(const QImage& gray, const QRect& area)
{
    std::array<int, 256> histogram {};
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const uchar* pixels = gray.constScanLine(y);
        for (int x = area.left(); x <= area.right(); ++x)
            ++histogram[pixels[x]];
    }
    return uchar(std::max_element(histogram.begin(), histogram.end()) - histogram.begin());
}

QString tookTooLong()
{
    return u"Text recognition took longer than %1 seconds and was stopped."_s.arg(
        TesseractTextRecognizer::deadlineMilliseconds / 1000);
}

template <class T>
T median(std::vector<T> values)
{
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

QString joined(std::vector<TesseractTextRecognizer::Word>::const_iterator begin,
               std::vector<TesseractTextRecognizer::Word>::const_iterator end)
{
    QStringList words;
    for (auto word = begin; word != end; ++word)
        words << word->text;
    return words.join(u' ');
}

// A word of letters, as prose has: at most one hyphen or apostrophe inside, punctuation around.
bool proseWord(const QString& text)
{
    static const QRegularExpression word(uR"re(^[("'“‘]?\p{L}+(?:[-'’]\p{L}+)?[.,;:!?)"'”’]*$)re"_s);
    return word.match(text).hasMatch();
}

}  // namespace

TesseractTextRecognizer::Look TesseractTextRecognizer::look(const QImage& gray)
{
    if (gray.width() == 0 || gray.height() == 0)
        return {};
    // The ink as one bit per pixel, and the boxes of its connected pieces: letters, mostly.
    const uchar paper = background(gray, gray.rect());
    const std::unique_ptr<PIX, PixDeleter> ink(pixCreate(gray.width(), gray.height(), 1));
    if (!ink)
        return {};
    l_uint32* const bits = pixGetData(ink.get());
    const int wordsPerLine = pixGetWpl(ink.get());
    for (int y = 0; y < gray.height(); ++y) {
        const uchar* pixels = gray.constScanLine(y);
        l_uint32* line = bits + qsizetype(y) * wordsPerLine;
        for (int x = 0; x < gray.width(); ++x) {
            if (std::abs(int(pixels[x]) - paper) > inkContrast)
                line[x >> 5] |= 0x80000000u >> (x & 31);
        }
    }
    const std::unique_ptr<BOXA, BoxaDeleter> boxes(pixConnCompBB(ink.get(), 8));
    std::vector<QSize> pieces;
    std::vector<int> heights;
    for (int i = 0; boxes && i < boxaGetCount(boxes.get()); ++i) {
        l_int32 x = 0, y = 0, width = 0, height = 0;
        if (boxaGetBoxGeometry(boxes.get(), i, &x, &y, &width, &height) != 0)
            continue;
        pieces.emplace_back(width, height);
        if (height >= minimumTextHeight)
            heights.push_back(height);
    }
    if (heights.empty())
        return {};
    // The taller quarter of the letters: capitals, digits, ascenders. The frames of fields and buttons are
    // too few to move it.
    const auto tall = heights.begin() + qsizetype(heights.size() * 3 / 4);
    std::nth_element(heights.begin(), tall, heights.end());
    const int letters = *tall;
    const bool textOnly = std::none_of(pieces.begin(), pieces.end(), [&](const QSize& piece) {
        return piece.height() > tallerThanText * letters ||
               (piece.width() > longerThanText * letters && piece.height() * 2 < letters);
    });
    return {letters < smallTextHeight ? 2 : 1, textOnly};
}

QStringList TesseractTextRecognizer::readingOrder(const std::vector<Row>& rows)
{
    std::vector<int> gaps;
    for (const Row& row : rows) {
        for (size_t i = 1; i < row.size(); ++i)
            gaps.push_back(std::max(1, row[i].box.left() - row[i - 1].box.right() - 1));
    }
    const int usualGap = gaps.empty() ? 1 : median(gaps);
    // Where a row is split in two columns: the index of the first word of its right part, or 0.
    const auto gutter = [&](const Row& row) -> size_t {
        if (row.size() < 2)
            return 0;
        std::vector<int> heights;
        for (const Word& word : row)
            heights.push_back(word.box.height());
        const int wide = std::max(gutterGaps * usualGap, median(heights));
        size_t split = 0;
        for (size_t i = 1; i < row.size(); ++i) {
            const int gap = row[i].box.left() - row[i - 1].box.right() - 1;
            if (gap >= wide && split == 0)
                split = i;
            else if (gap >= plainGaps * usualGap)
                return 0;  // a table's row, or a third column
        }
        return split;
    };
    // Wrapped prose: mostly words of letters, several to a line, in lines that mostly run on as far as the
    // next line's first word would have let them. A table's column, or a list of one-line entries, is not.
    using Span = std::pair<Row::const_iterator, Row::const_iterator>;
    const auto wrappedProse = [&](const std::vector<Span>& column) {
        std::vector<Span> lines;
        std::copy_if(column.begin(), column.end(), std::back_inserter(lines),
                     [](const Span& line) { return line.first != line.second; });
        if (lines.size() < size_t(minimumColumnRows))
            return false;
        qsizetype words = 0, plain = 0;
        int right = 0;
        for (const auto& [begin, end] : lines) {
            words += end - begin;
            plain += std::count_if(begin, end, [](const Word& word) { return proseWord(word.text); });
            right = std::max(right, std::prev(end)->box.right());
        }
        if (words < proseWordsPerLine * qsizetype(lines.size()) || plain * 5 < words * 4)
            return false;
        size_t wrapped = 0;
        for (size_t i = 0; i + 1 < lines.size(); ++i)
            wrapped += std::prev(lines[i].second)->box.right() + usualGap + lines[i + 1].first->box.width() > right;
        return 2 * wrapped > lines.size() - 1;
    };

    QStringList lines;
    const auto addLine = [&](const QString& line) {
        if (!line.isEmpty())
            lines << line;
    };
    size_t first = 0;
    while (first < rows.size()) {
        const size_t split = gutter(rows[first]);
        if (split == 0) {
            addLine(joined(rows[first].begin(), rows[first].end()));
            ++first;
            continue;
        }
        // The rows below that share the gap (narrowed to what they all leave free) or stay on one side of it.
        int gapLeft = rows[first][split - 1].box.right() + 1, gapRight = rows[first][split].box.left() - 1;
        std::vector<size_t> splits = {split};
        int splitRows = 1;
        size_t end = first + 1;
        for (; end < rows.size(); ++end) {
            const Row& row = rows[end];
            if (row.empty())
                break;
            if (const size_t at = gutter(row); at != 0) {
                const int left = std::max(gapLeft, row[at - 1].box.right() + 1);
                const int right = std::min(gapRight, row[at].box.left() - 1);
                if (left > right)
                    break;
                gapLeft = left;
                gapRight = right;
                splits.push_back(at);
                ++splitRows;
            } else if (row.back().box.right() < gapLeft) {
                splits.push_back(row.size());
            } else if (row.front().box.left() > gapRight) {
                splits.push_back(0);
            } else {
                break;
            }
        }
        std::vector<Span> left, right;
        for (size_t i = first; i < end; ++i) {
            const auto split = rows[i].begin() + qsizetype(splits[i - first]);
            left.emplace_back(rows[i].begin(), split);
            right.emplace_back(split, rows[i].end());
        }
        if (splitRows < minimumColumnRows || !(wrappedProse(left) || wrappedProse(right))) {
            addLine(joined(rows[first].begin(), rows[first].end()));
            ++first;
            continue;
        }
        for (const auto& [begin, end] : left)
            addLine(joined(begin, end));
        for (const auto& [begin, end] : right)
            addLine(joined(begin, end));
        first = end;
    }
    return lines;
}

std::vector<TesseractTextRecognizer::Block> TesseractTextRecognizer::joinedRows(const std::vector<Block>& blocks,
                                                                              const QImage& gray)
{
    // Two lines share a row when each covers at least half of the lower one's height.
    const auto shareRow = [](const QRect& a, const QRect& b) {
        const int overlap = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top()) + 1;
        return 2 * overlap >= std::min(a.height(), b.height());
    };
    // Nothing but one shade between two lines of a row, side by side.
    const auto blankBetween = [&](const QRect& a, const QRect& b) {
        const QRect& left = a.left() < b.left() ? a : b;
        const QRect& right = a.left() < b.left() ? b : a;
        if (right.left() <= left.right())
            return false;
        const QRect gap = QRect(QPoint(left.right() + 1, std::max(a.top(), b.top())),
                                QPoint(right.left() - 1, std::min(a.bottom(), b.bottom()))) &
                          gray.rect();
        for (int y = gap.top(); y <= gap.bottom(); ++y) {
            const uchar* pixels = gray.constScanLine(y) + gap.left();
            const auto [low, high] = std::minmax_element(pixels, pixels + gap.width());
            if (*high - *low > blankShadeRange)
                return false;
        }
        return true;
    };
    std::vector<size_t> group(blocks.size());
    std::iota(group.begin(), group.end(), size_t(0));
    const auto root = [&](size_t i) {
        while (group[i] != i)
            i = group[i] = group[group[i]];
        return i;
    };
    for (size_t i = 0; i < blocks.size(); ++i) {
        for (size_t j = i + 1; j < blocks.size(); ++j) {
            if (root(i) == root(j) || blocks[i].box.bottom() < blocks[j].box.top() ||
                blocks[j].box.bottom() < blocks[i].box.top())
                continue;
            const bool joined = std::any_of(blocks[i].lines.begin(), blocks[i].lines.end(), [&](const QRect& a) {
                return std::any_of(blocks[j].lines.begin(), blocks[j].lines.end(),
                                   [&](const QRect& b) { return shareRow(a, b) && blankBetween(a, b); });
            });
            if (joined)
                group[std::max(root(i), root(j))] = std::min(root(i), root(j));
        }
    }
    // Each group where its first block stood, its lines top to bottom with those that overlap made one.
    std::vector<Block> joined;
    std::vector<size_t> at(blocks.size(), blocks.size());
    for (size_t i = 0; i < blocks.size(); ++i) {
        const size_t first = root(i);
        if (at[first] == blocks.size()) {
            at[first] = joined.size();
            joined.push_back({blocks[i].box, {}});
        }
        Block& block = joined[at[first]];
        block.box |= blocks[i].box;
        block.lines.insert(block.lines.end(), blocks[i].lines.begin(), blocks[i].lines.end());
    }
    for (Block& block : joined) {
        std::sort(block.lines.begin(), block.lines.end(),
                  [](const QRect& a, const QRect& b) { return a.top() < b.top(); });
        std::vector<QRect> lines;
        for (const QRect& line : block.lines) {
            if (!lines.empty() && line.top() <= lines.back().bottom())
                lines.back() |= line;
            else
                lines.push_back(line);
        }
        block.lines = std::move(lines);
    }
    return joined;
}

std::vector<QRect> TesseractTextRecognizer::parts(const std::vector<Block>& blocks, int linesPerPart)
{
    std::vector<QRect> parts;
    for (const Block& block : blocks) {
        const int lines = int(block.lines.size());
        const int bands = std::max(1, lines / std::max(1, linesPerPart));
        int top = block.box.top();
        int first = 0;
        for (int band = 1; band < bands; ++band) {
            // The first gap at or after the band's share of the lines; lines that touch are not cut apart.
            int cut = std::max(first + 1, lines * band / bands);
            while (cut < lines && block.lines[size_t(cut - 1)].bottom() >= block.lines[size_t(cut)].top())
                ++cut;
            if (cut >= lines)
                break;
            const int middle = (block.lines[size_t(cut - 1)].bottom() + block.lines[size_t(cut)].top()) / 2;
            parts.push_back(QRect(QPoint(block.box.left(), top), QPoint(block.box.right(), middle)));
            top = middle + 1;
            first = cut;
        }
        parts.push_back(QRect(QPoint(block.box.left(), top), block.box.bottomRight()));
    }
    return parts;
}

// An engine borrowed for one task, given back when it is done, whatever the outcome.
class TesseractTextRecognizer::Loan {
public:
    Loan(TesseractTextRecognizer& owner, QString languages)
        : m_owner(owner), m_languages(std::move(languages)), m_engine(owner.borrow(m_languages))
    {
    }
    ~Loan()
    {
        if (m_engine)
            m_owner.giveBack(m_languages, std::move(m_engine));
    }
    Loan(const Loan&) = delete;
    Loan& operator=(const Loan&) = delete;

    tesseract::TessBaseAPI* get() const { return m_engine.get(); }

private:
    TesseractTextRecognizer& m_owner;
    QString m_languages;
    Engine m_engine;
};

// What the readers of one recognition found: the rows of every part, and how confidently the largest part
// read with the user's languages and with each other script's.
struct TesseractTextRecognizer::Reading {
    std::vector<Row> rows;
    int confidence = 0;
    std::vector<int> trialConfidences;
};

TesseractTextRecognizer::TesseractTextRecognizer(QString dataPath, QStringList localeSettings)
    : m_dataPath(std::move(dataPath)), m_localeSettings(std::move(localeSettings))
{
    // With the calling thread, one reader per core.
    m_helpers.setMaxThreadCount(std::max(0, QThread::idealThreadCount() - 1));
}

TesseractTextRecognizer::~TesseractTextRecognizer() = default;

TesseractTextRecognizer::Engine TesseractTextRecognizer::borrow(const QString& languages)
{
    {
        std::lock_guard lock(m_mutex);
        std::vector<Engine>& idle = m_idle[languages];
        if (!idle.empty()) {
            Engine engine = std::move(idle.back());
            idle.pop_back();
            return engine;
        }
    }
    limitThreads();
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    api->SetVariable("debug_file", "/dev/null");  // no chatter on stderr ("Empty page!!")
    const QByteArray path = m_dataPath.toLocal8Bit();
    if (api->Init(m_dataPath.isEmpty() ? nullptr : path.constData(), languages.toLatin1().constData(),
                  tesseract::OEM_LSTM_ONLY) != 0) {
        qCWarning(lcRecognition) << "no data for text recognition in" << languages;
        return nullptr;
    }
    // The layout of a window of fields and panes is found without Tesseract's search for tables and for
    // vertical text (set after Init(), which starts the engine's settings afresh). The table search took
    // half of the layout's time, and on a window of widgets it only grouped frames and separators with text
    // nearby, read as stray "|" and "1"; the rows of a table are joined by joinedRows() anyway. Screens do
    // not set text vertically. An image of nothing but text is one block of rows, where neither search runs.
    api->SetVariable("textord_tabfind_find_tables", "0");
    api->SetVariable("textord_tabfind_vertical_text", "0");
    return api;
}

void TesseractTextRecognizer::giveBack(const QString& languages, Engine engine)
{
    std::lock_guard lock(m_mutex);
    m_idle[languages].push_back(std::move(engine));
}

void TesseractTextRecognizer::releaseIdle()
{
    std::map<QString, std::vector<Engine>> idle;
    {
        std::lock_guard lock(m_mutex);
        idle.swap(m_idle);
    }
    size_t count = 0;
    for (const auto& [languages, engines] : idle)
        count += engines.size();
    if (count == 0)
        return;
    qCDebug(lcRecognition) << "releasing" << count << "idle recognition engines";
    idle.clear();
    // Most of an engine is many small blocks, which the allocator would otherwise keep for reuse: without
    // this, the process holds on to all of it.
    malloc_trim(0);
}

int TesseractTextRecognizer::idleEngineCount() const
{
    std::lock_guard lock(m_mutex);
    size_t count = 0;
    for (const auto& [languages, engines] : m_idle)
        count += engines.size();
    return int(count);
}

QString TesseractTextRecognizer::languageNote() const
{
    std::lock_guard lock(m_mutex);
    return m_plan ? recognition::missingLanguagesNote(m_plan->missing) : QString();
}

QString TesseractTextRecognizer::readingLanguages() const
{
    std::lock_guard lock(m_mutex);
    return m_plan ? m_plan->readingLanguages() : QString();
}

// Which languages to read with, from the data installed: settled by the first recognition that finds the
// English data.
Result<recognition::LanguagePlan> TesseractTextRecognizer::plan()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_plan)
            return *m_plan;
    }
    Engine english = borrow(u"eng"_s);
    if (!english)
        return unexpected(missingData(m_dataPath));
    std::vector<std::string> names;
    english->GetAvailableLanguagesAsVector(&names);
    QStringList installed;
    for (const std::string& name : names)
        installed << QString::fromStdString(name);
    recognition::LanguagePlan plan = recognition::languagePlan(m_localeSettings, installed);
    qCDebug(lcRecognition) << "reading" << plan.readingLanguages() << "trying" << plan.trials << "missing"
                           << plan.missing;
    // Every part is read with English first: the engine set up to look is the first reader.
    giveBack(u"eng"_s, std::move(english));
    std::lock_guard lock(m_mutex);
    if (!m_plan)
        m_plan = std::move(plan);
    return *m_plan;
}

// The blocks of text in a grayscale image, with their boxes in the image's own pixels.
Result<std::vector<TesseractTextRecognizer::Block>> TesseractTextRecognizer::findBlocks(const QImage& gray,
                                                                                        const QString& languages)
{
    const Loan engine(*this, languages);
    tesseract::TessBaseAPI* api = engine.get();
    if (!api)
        return unexpected(unloadable(languages, m_dataPath));
    limitThreads();  // the setting belongs to the thread, and engines move between threads
    const Look look = TesseractTextRecognizer::look(gray);
    // The lines of an image of nothing but text are found as well at the size they have, with a quarter of
    // the work. Among fields and panes the layout needs small text enlarged, as the reading does: at its own
    // size it runs the panes of a window together into shared lines.
    const int scale = look.textOnly ? 1 : look.scale;
    const QImage page =
        scale > 1 ? gray.scaled(gray.size() * scale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation) : gray;
    // Nothing but text is one block of rows. Anything else is one column of blocks, which keeps the frames of
    // fields and buttons out of their text and a pane of a window apart from the pane beside it. Neither
    // is Tesseract's own page layout, which takes a terminal's or a table's aligned fields for columns.
    api->SetPageSegMode(look.textOnly ? tesseract::PSM_SINGLE_BLOCK : tesseract::PSM_SINGLE_COLUMN);
    api->SetVariable("user_defined_dpi", std::to_string(screenDpi * scale).c_str());
    api->SetImage(page.constScanLine(0), page.width(), page.height(), 1, static_cast<int>(page.bytesPerLine()));
    std::vector<Block> blocks;
    const auto boxAt = [&](const tesseract::PageIterator& it, tesseract::PageIteratorLevel level) {
        int left = 0, top = 0, right = 0, bottom = 0;
        it.BoundingBox(level, &left, &top, &right, &bottom);
        return QRect(QPoint(left / scale, top / scale), QPoint((right - 1) / scale, (bottom - 1) / scale));
    };
    const std::unique_ptr<tesseract::PageIterator> it(api->AnalyseLayout());
    if (it && !it->Empty(tesseract::RIL_TEXTLINE)) {
        bool text = false;
        do {
            if (it->IsAtBeginningOf(tesseract::RIL_BLOCK)) {
                text = PTIsTextType(it->BlockType());
                if (text)
                    blocks.push_back({boxAt(*it, tesseract::RIL_BLOCK), {}});
            }
            if (text)
                blocks.back().lines.push_back(boxAt(*it, tesseract::RIL_TEXTLINE));
        } while (it->Next(tesseract::RIL_TEXTLINE));
    }
    api->Clear();
    return blocks;
}

// One part of a grayscale image read as one block of rows, within `milliseconds`; the words' boxes in the
// image's pixels.
Result<std::vector<TesseractTextRecognizer::Row>> TesseractTextRecognizer::readPart(tesseract::TessBaseAPI& api,
                                                                                   const QImage& gray,
                                                                                   const QRect& part,
                                                                                   int milliseconds,
                                                                                   int* confidence)
{
    if (milliseconds <= 0)
        return unexpected(tookTooLong());
    const QRect area = part.adjusted(-1, -1, 1, 1) & gray.rect();  // the edges of anti-aliased letters
    if (area.isEmpty())
        return std::vector<Row>();
    QImage image(area.size() + QSize(2 * partMargin, 2 * partMargin), QImage::Format_Grayscale8);
    image.fill(background(gray, area));
    for (int y = 0; y < area.height(); ++y)
        std::copy_n(gray.constScanLine(area.top() + y) + area.left(), area.width(),
                    image.scanLine(partMargin + y) + partMargin);
    const int scale = look(image).scale;
    if (scale > 1)
        image = image.scaled(image.size() * scale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    limitThreads();
    api.SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
    api.SetVariable("user_defined_dpi", std::to_string(screenDpi * scale).c_str());
    api.SetImage(image.constScanLine(0), image.width(), image.height(), 1, static_cast<int>(image.bytesPerLine()));
    tesseract::ETEXT_DESC monitor;
    monitor.set_deadline_msecs(milliseconds);
    if (api.Recognize(&monitor) != 0) {
        const bool late = monitor.deadline_exceeded();
        api.Clear();
        return unexpected(late ? tookTooLong() : u"Text recognition could not process the image."_s);
    }
    // From the enlarged part with its margin back to the image.
    const QPoint origin = area.topLeft() - QPoint(partMargin, partMargin);
    const auto placed = [&](int left, int top, int right, int bottom) {
        return QRect(QPoint(left / scale, top / scale), QPoint((right - 1) / scale, (bottom - 1) / scale))
            .translated(origin);
    };
    if (confidence)
        *confidence = api.MeanTextConf();
    std::vector<Row> rows;
    const std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (it && !it->Empty(tesseract::RIL_WORD)) {
        do {
            if (rows.empty() || it->IsAtBeginningOf(tesseract::RIL_TEXTLINE))
                rows.emplace_back();
            const std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_WORD));
            const QString word = QString::fromUtf8(text.get()).trimmed();
            int left = 0, top = 0, right = 0, bottom = 0;
            if (word.isEmpty() || !it->BoundingBox(tesseract::RIL_WORD, &left, &top, &right, &bottom))
                continue;
            rows.back().push_back({placed(left, top, right, bottom), word});
        } while (it->Next(tesseract::RIL_WORD));
    }
    api.Clear();
    std::erase_if(rows, [](const Row& row) { return row.empty(); });
    return rows;
}

Result<QString> TesseractTextRecognizer::recognize(const QImage& image)
{
    if (image.isNull())
        return unexpected(u"The image could not be read for text recognition."_s);
    QElapsedTimer clock;
    clock.start();
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    const Result<recognition::LanguagePlan> languages = plan();
    if (!languages)
        return unexpected(languages.error());
    // English alone reads English text best: a second language's data reads some of its short words and
    // letters as that language's look-alikes ("Ss" as "55", "Mar" as Cyrillic "Маг"). So each part is read
    // with English first and, where that is not confident, with the user's languages as well.
    const QString english = u"eng"_s;
    const QString users = languages->readingLanguages();
    const QString alternative = users == english ? QString() : users;
    const Result<std::vector<Block>> blocks = findBlocks(gray, english);
    if (!blocks)
        return unexpected(blocks.error());

    const std::vector<QRect> areas = parts(joinedRows(*blocks, gray), linesPerPart);
    Result<Reading> read = readAll(gray, areas, {english, alternative}, languages->trials, clock);
    if (!read)
        return unexpected(read.error());
    // The shot is in the script of the data that read it with clearly more confidence: read it again
    // with that language first, and the user's after it.
    const auto best = std::max_element(read->trialConfidences.begin(), read->trialConfidences.end());
    if (best != read->trialConfidences.end() && *best >= read->confidence + betterConfidence) {
        const QString trial = languages->trials.at(best - read->trialConfidences.begin());
        qCDebug(lcRecognition) << "the shot reads better with" << trial << *best << "than with" << users
                               << read->confidence;
        read = readAll(gray, areas, {trial + u'+' + users, {}}, {}, clock);
        if (!read)
            return unexpected(read.error());
    }
    return readingOrder(read->rows).join(u'\n');
}

// Reads each part with `with.first` and, where that reads with less confidence than confidentReading, with
// `with.second` too (unless empty), keeping the more confident reading; the largest part is read with both, to
// weigh them against the trials.
// Each part's reading depends on that part alone, never on which reader took it or when, so a shot reads
// the same on any number of cores. Where the largest part reads with
// `with.first` as text in another script does, it is also read with each of `trials` (an English page costs
// no trial).
// On an engine per core, all within the deadline counted by `clock`, started with the
// recognition. When a trial reads with clearly more confidence, the parts not yet read are left: they are
// read again anyway.
Result<TesseractTextRecognizer::Reading> TesseractTextRecognizer::readAll(const QImage& gray,
                                                                         const std::vector<QRect>& areas,
                                                                         const std::pair<QString, QString>& with,
                                                                         const QStringList& trials,
                                                                         const QElapsedTimer& clock)
{
    const auto left = [&] { return deadlineMilliseconds - int(clock.elapsed()); };
    const QString& primary = with.first;
    const QString& alternative = with.second;
    // The work, in the order the readers take it: the largest parts first, so that no reader is left with a
    // large one when the others are done (on a window of panes, that took a third off the reading); the
    // largest part's alternative reading right after it, so that what the shot is written in is known early.
    // Each part's rows keep its place.
    std::vector<size_t> largestFirst(areas.size());
    std::iota(largestFirst.begin(), largestFirst.end(), size_t(0));
    std::stable_sort(largestFirst.begin(), largestFirst.end(), [&](size_t a, size_t b) {
        return qint64(areas[a].width()) * areas[a].height() > qint64(areas[b].width()) * areas[b].height();
    });
    enum : int { primaryReading = -1, alternativeReading = -2 };
    struct Task {
        size_t part;
        int reading;
    };
    std::vector<Task> tasks;
    for (size_t n = 0; n < largestFirst.size(); ++n) {
        tasks.push_back({largestFirst[n], primaryReading});
        if (n > 0)
            continue;
        if (!alternative.isEmpty())
            tasks.push_back({largestFirst[n], alternativeReading});
    }
    std::vector<Result<std::vector<Row>>> read(areas.size(), std::vector<Row>());
    // The largest part's readings with the alternative and the trials, and their confidences.
    Result<std::vector<Row>> sampleAlternative = std::vector<Row>();
    int primaryConfidence = 0, alternativeConfidence = 0;
    std::vector<int> trialConfidences(size_t(trials.size()), 0);
    const int sampleTasks = areas.empty() ? 0 : 1 + (alternative.isEmpty() ? 0 : 1);
    std::atomic<int> samplesDone = 0;
    std::atomic<size_t> next = 0;
    std::atomic<bool> failed = false;
    std::atomic<bool> otherScript = false;
    const auto readParts = [&] {
        // The engines this reader holds, one for each set of languages it read with.
        std::vector<std::pair<QString, std::unique_ptr<Loan>>> loans;
        const auto readWith = [&](const QString& languages, size_t part, int* confidence) {
            tesseract::TessBaseAPI* engine = nullptr;
            for (const auto& [held, loan] : loans) {
                if (held == languages)
                    engine = loan->get();
            }
            if (!engine) {
                loans.emplace_back(languages, std::make_unique<Loan>(*this, languages));
                engine = loans.back().second->get();
            }
            return engine ? readPart(*engine, gray, areas[part], left(), confidence)
                          : Result<std::vector<Row>>(unexpected(unloadable(languages, m_dataPath)));
        };
        for (size_t n = next++; n < tasks.size() && !failed && !otherScript; n = next++) {
            const Task& task = tasks[n];
            const bool sample = task.part == largestFirst.front();
            if (!sample) {
                int confidence = 0;
                read[task.part] = readWith(primary, task.part, &confidence);
                if (read[task.part] && !alternative.isEmpty() && confidence < confidentReading) {
                    int otherConfidence = 0;
                    Result<std::vector<Row>> other = readWith(alternative, task.part, &otherConfidence);
                    if (!other || otherConfidence > confidence)
                        read[task.part] = std::move(other);
                }
                if (!read[task.part])
                    failed = true;
                continue;
            }
            int confidence = 0;
            const bool first = task.reading == primaryReading;
            Result<std::vector<Row>> rows = readWith(first ? primary : alternative, task.part, &confidence);
            if (first) {
                primaryConfidence = confidence;
                read[task.part] = std::move(rows);
                failed = failed || !read[task.part];
                for (int t = 0; t < int(trials.size()) && !failed && confidence < otherScriptReading; ++t) {
                    int trialConfidence = 0;
                    // A trial that fails tells only that its script is not the shot's.
                    if (readWith(trials[t], task.part, &trialConfidence))
                        trialConfidences[size_t(t)] = trialConfidence;
                }
            } else {
                alternativeConfidence = confidence;
                sampleAlternative = std::move(rows);
                failed = failed || !sampleAlternative;
            }
            // The reader that finishes the last of the largest part's readings compares them.
            if (samplesDone.fetch_add(1, std::memory_order_acq_rel) + 1 < sampleTasks)
                continue;
            if (!alternative.isEmpty() && primaryConfidence < confidentReading && alternativeConfidence > primaryConfidence)
                read[task.part] = std::move(sampleAlternative);
            const int reached = std::max(primaryConfidence, alternativeConfidence);
            if (std::any_of(trialConfidences.begin(), trialConfidences.end(),
                            [&](int trial) { return trial >= reached + betterConfidence; }))
                otherScript = true;
        }
    };
    const size_t readers = std::min(tasks.size(), size_t(m_helpers.maxThreadCount()) + 1);
    std::vector<QFuture<void>> helpers;
    for (size_t i = 1; i < readers; ++i)
        helpers.push_back(QtConcurrent::run(&m_helpers, readParts));
    readParts();
    for (QFuture<void>& helper : helpers)
        helper.waitForFinished();

    Reading reading;
    reading.confidence = std::max(primaryConfidence, alternativeConfidence);
    reading.trialConfidences = std::move(trialConfidences);
    for (Result<std::vector<Row>>& part : read) {
        if (!part)
            return unexpected(part.error());
        std::move(part->begin(), part->end(), std::back_inserter(reading.rows));
    }
    return reading;
}

}  // namespace corvalume
