#include "Platform/Linux/Recognition/TesseractTextRecognizer.h"

#include "Support/Logging.h"

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <QRegularExpression>
#include <QThread>
#include <QtConcurrent>

#include <algorithm>
#include <array>
#include <iterator>
#include <memory>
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
// Tesseract reads lines about 20 pixels high or more well. Lower screen text (xterm's 6x13 bitmap font,
// an 11-point monospace font, a GTK dialog's 10-point text) is read at twice its size: on window
// screenshots of each, that cut the character error rate by half or more.
constexpr int smallTextHeight = 20;
// A pixel this far from the background's shade is ink.
constexpr int inkContrast = 48;
// A run of inked rows lower than this is a rule or a border, not text.
constexpr int minimumTextHeight = 4;
// Two columns side by side: a gap this many times the usual gap between words, at least as wide as the
// row is high, in rows whose other gaps are all under twice the usual one; and that in this many rows.
constexpr int gutterGaps = 4;
constexpr int plainGaps = 2;
constexpr int minimumColumnRows = 3;
// Prose has this many words to a line, on average, and four in five of them are words of letters.
constexpr int proseWordsPerLine = 3;
// Images are split for two engines only when tall enough to be worth it, and only across a band of at
// least this many rows of one shade (give or take the range), wider than the gap between an i's dot and
// its stem, so that no glyph is cut.
constexpr int minimumSplitHeight = 240;
constexpr int minimumQuietRows = 6;
constexpr int quietShadeRange = 12;

QString missingData()
{
    return u"Text recognition needs Tesseract's English language data (tesseract-ocr-eng), which could not be "
           u"loaded."_s;
}

// Tells the OpenMP runtime to run the calling thread's parallel regions on that one thread, unless the
// environment set a limit of its own.
void limitThreads()
{
    static const bool limit = qEnvironmentVariableIsEmpty("OMP_THREAD_LIMIT");
    if (limit && omp_set_max_active_levels)
        omp_set_max_active_levels(0);
}

// A row of one shade holds no text.
bool quietRow(const QImage& gray, int row)
{
    const uchar* pixels = gray.constScanLine(row);
    const auto [low, high] = std::minmax_element(pixels, pixels + gray.width());
    return *high - *low <= quietShadeRange;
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

int TesseractTextRecognizer::textScale(const QImage& gray)
{
    if (gray.width() == 0 || gray.height() == 0)
        return 1;
    // The background is the most common shade.
    std::array<qint64, 256> histogram {};
    for (int y = 0; y < gray.height(); ++y) {
        const uchar* pixels = gray.constScanLine(y);
        for (int x = 0; x < gray.width(); ++x)
            ++histogram[pixels[x]];
    }
    const int background = int(std::max_element(histogram.begin(), histogram.end()) - histogram.begin());
    // The heights of the runs of rows that hold ink: lines of text, mostly.
    std::vector<int> heights;
    int run = 0;
    for (int y = 0; y <= gray.height(); ++y) {
        bool ink = false;
        if (y < gray.height()) {
            const uchar* pixels = gray.constScanLine(y);
            ink = std::any_of(pixels, pixels + gray.width(),
                              [&](uchar shade) { return std::abs(int(shade) - background) > inkContrast; });
        }
        if (ink) {
            ++run;
            continue;
        }
        if (run >= minimumTextHeight)
            heights.push_back(run);
        run = 0;
    }
    return !heights.empty() && median(heights) < smallTextHeight ? 2 : 1;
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

std::optional<int> TesseractTextRecognizer::quietCut(const QImage& gray)
{
    const int height = gray.height();
    if (height < minimumSplitHeight)
        return std::nullopt;
    // The run of quiet rows nearest the middle, within the middle half of the image.
    std::optional<int> best;
    int runStart = -1;
    for (int row = height / 4; row <= 3 * height / 4; ++row) {
        const bool quiet = row < 3 * height / 4 && quietRow(gray, row);
        if (quiet && runStart < 0)
            runStart = row;
        if (quiet || runStart < 0)
            continue;
        if (row - runStart >= minimumQuietRows) {
            const int middle = (runStart + row) / 2;
            if (!best || std::abs(middle - height / 2) < std::abs(*best - height / 2))
                best = middle;
        }
        runStart = -1;
    }
    return best;
}

// An engine borrowed for one band, given back when the band is read, whatever the outcome.
class TesseractTextRecognizer::Loan {
public:
    explicit Loan(TesseractTextRecognizer& owner) : m_owner(owner), m_engine(owner.borrow()) {}
    ~Loan()
    {
        if (m_engine)
            m_owner.giveBack(std::move(m_engine));
    }
    Loan(const Loan&) = delete;
    Loan& operator=(const Loan&) = delete;

    tesseract::TessBaseAPI* get() const { return m_engine.get(); }

private:
    TesseractTextRecognizer& m_owner;
    Engine m_engine;
};

TesseractTextRecognizer::TesseractTextRecognizer(QString dataPath)
    : m_dataPath(std::move(dataPath))
{
    // One helper thread splits the work of tall images in two where a machine has the cores for it.
    m_helpers.setMaxThreadCount(QThread::idealThreadCount() > 1 ? 1 : 0);
}

TesseractTextRecognizer::~TesseractTextRecognizer() = default;

TesseractTextRecognizer::Engine TesseractTextRecognizer::borrow()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_idle.empty()) {
            Engine engine = std::move(m_idle.back());
            m_idle.pop_back();
            return engine;
        }
    }
    limitThreads();
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    api->SetVariable("debug_file", "/dev/null");  // no chatter on stderr ("Empty page!!")
    const QByteArray path = m_dataPath.toLocal8Bit();
    if (api->Init(m_dataPath.isEmpty() ? nullptr : path.constData(), "eng", tesseract::OEM_LSTM_ONLY) != 0) {
        qCWarning(lcRecognition) << "no English data for text recognition";
        return nullptr;
    }
    // One column of rows: Tesseract's own page layout takes a terminal's or a table's aligned fields for
    // columns and reads them column by column. Read as one uniform block instead, the frames of a row of
    // fields and buttons run into their text.
    api->SetPageSegMode(tesseract::PSM_SINGLE_COLUMN);
    return api;
}

void TesseractTextRecognizer::giveBack(Engine engine)
{
    std::lock_guard lock(m_mutex);
    m_idle.push_back(std::move(engine));
}

void TesseractTextRecognizer::releaseIdle()
{
    std::vector<Engine> idle;
    {
        std::lock_guard lock(m_mutex);
        idle.swap(m_idle);
    }
    if (idle.empty())
        return;
    qCDebug(lcRecognition) << "releasing" << idle.size() << "idle recognition engines";
    idle.clear();
    // Most of an engine is many small blocks, which the allocator would otherwise keep for reuse: without
    // this, the process holds on to all of it.
    malloc_trim(0);
}

int TesseractTextRecognizer::idleEngineCount() const
{
    std::lock_guard lock(m_mutex);
    return int(m_idle.size());
}

// The rows from `top` to `bottom` of a grayscale image, enlarged `scale` times, as rows of words.
Result<std::vector<TesseractTextRecognizer::Row>> TesseractTextRecognizer::recognizeBand(const QImage& gray, int top,
                                                                                         int bottom, int scale)
{
    const Loan engine(*this);
    tesseract::TessBaseAPI* api = engine.get();
    if (!api)
        return unexpected(missingData());
    limitThreads();  // the setting belongs to the thread, and engines move between threads
    api->SetVariable("user_defined_dpi", std::to_string(screenDpi * scale).c_str());
    api->SetImage(gray.constScanLine(top), gray.width(), bottom - top, 1, static_cast<int>(gray.bytesPerLine()));
    tesseract::ETEXT_DESC monitor;
    monitor.set_deadline_msecs(deadlineMilliseconds);
    if (api->Recognize(&monitor) != 0) {
        const bool late = monitor.deadline_exceeded();
        api->Clear();
        if (late)
            return unexpected(u"Text recognition took longer than %1 seconds and was stopped."_s.arg(
                deadlineMilliseconds / 1000));
        return unexpected(u"Text recognition could not process the image."_s);
    }
    std::vector<Row> rows;
    const std::unique_ptr<tesseract::ResultIterator> it(api->GetIterator());
    if (it && !it->Empty(tesseract::RIL_WORD)) {
        do {
            if (rows.empty() || it->IsAtBeginningOf(tesseract::RIL_TEXTLINE))
                rows.emplace_back();
            const std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_WORD));
            const QString word = QString::fromUtf8(text.get()).trimmed();
            int left = 0, wordTop = 0, right = 0, wordBottom = 0;
            if (word.isEmpty() || !it->BoundingBox(tesseract::RIL_WORD, &left, &wordTop, &right, &wordBottom))
                continue;
            rows.back().push_back({QRect(QPoint(left, top + wordTop), QPoint(right - 1, top + wordBottom - 1)), word});
        } while (it->Next(tesseract::RIL_WORD));
    }
    api->Clear();
    return rows;
}

Result<QString> TesseractTextRecognizer::recognize(const QImage& image)
{
    if (image.isNull())
        return unexpected(u"The image could not be read for text recognition."_s);
    QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    const int scale = textScale(gray);
    if (scale > 1)
        gray = gray.scaled(gray.size() * scale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const std::optional<int> cut = m_helpers.maxThreadCount() > 0 ? quietCut(gray) : std::nullopt;
    if (!cut) {
        const Result<std::vector<Row>> rows = recognizeBand(gray, 0, gray.height(), scale);
        return rows ? Result<QString>(readingOrder(*rows).join(u'\n')) : unexpected(rows.error());
    }
    // The lower part on the helper thread with an engine of its own, the upper part here; the rows of
    // both are ordered together, as columns may run across the cut.
    QFuture<Result<std::vector<Row>>> lower = QtConcurrent::run(&m_helpers, &TesseractTextRecognizer::recognizeBand,
                                                                this, gray, *cut, gray.height(), scale);
    Result<std::vector<Row>> upper = recognizeBand(gray, 0, *cut, scale);
    const Result<std::vector<Row>> rest = lower.result();
    if (!upper)
        return unexpected(upper.error());
    if (!rest)
        return unexpected(rest.error());
    upper->insert(upper->end(), rest->begin(), rest->end());
    return readingOrder(*upper).join(u'\n');
}

}  // namespace corvalume
