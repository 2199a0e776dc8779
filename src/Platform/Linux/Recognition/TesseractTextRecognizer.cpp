#include "Platform/Linux/Recognition/TesseractTextRecognizer.h"

#include "Support/Logging.h"

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <QThread>
#include <QtConcurrent>

#include <algorithm>
#include <memory>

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
constexpr const char* screenDpi = "96";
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

}  // namespace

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
    api->SetPageSegMode(tesseract::PSM_AUTO);
    api->SetVariable("user_defined_dpi", screenDpi);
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

// The rows from `top` to `bottom` of a grayscale image, as lines of text.
Result<QStringList> TesseractTextRecognizer::recognizeBand(const QImage& gray, int top, int bottom)
{
    const Loan engine(*this);
    tesseract::TessBaseAPI* api = engine.get();
    if (!api)
        return unexpected(missingData());
    limitThreads();  // the setting belongs to the thread, and engines move between threads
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
    QStringList lines;
    const std::unique_ptr<tesseract::ResultIterator> it(api->GetIterator());
    if (it && !it->Empty(tesseract::RIL_TEXTLINE)) {
        do {
            const std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
            const QString line = QString::fromUtf8(text.get()).trimmed();
            if (!line.isEmpty())
                lines << line;
        } while (it->Next(tesseract::RIL_TEXTLINE));
    }
    api->Clear();
    return lines;
}

Result<QString> TesseractTextRecognizer::recognize(const QImage& image)
{
    if (image.isNull())
        return unexpected(u"The image could not be read for text recognition."_s);
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    const std::optional<int> cut = m_helpers.maxThreadCount() > 0 ? quietCut(gray) : std::nullopt;
    if (!cut) {
        const Result<QStringList> lines = recognizeBand(gray, 0, gray.height());
        return lines ? Result<QString>(lines->join(u'\n')) : unexpected(lines.error());
    }
    // The lower part on the helper thread with an engine of its own, the upper part here.
    QFuture<Result<QStringList>> lower
        = QtConcurrent::run(&m_helpers, &TesseractTextRecognizer::recognizeBand, this, gray, *cut, gray.height());
    const Result<QStringList> upper = recognizeBand(gray, 0, *cut);
    const Result<QStringList> rest = lower.result();
    if (!upper)
        return unexpected(upper.error());
    if (!rest)
        return unexpected(rest.error());
    return (*upper + *rest).join(u'\n');
}

}  // namespace corvalume
