#include "Platform/Linux/TesseractTextRecognizer.h"

#include "Support/Logging.h"

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <memory>
#include <mutex>

// Debian builds Tesseract with OpenMP, and its default team per recognition spends about three cores
// for little gain. OMP_THREAD_LIMIT is read only when the OpenMP runtime loads, before main(), so when
// the environment sets no limit the runtime is told instead to run parallel regions on one thread.
// Weak: a Tesseract built without OpenMP leaves it unresolved.
extern "C" void omp_set_max_active_levels(int) __attribute__((weak));

namespace corvalume {

using namespace Qt::StringLiterals;

namespace {

// Screen text is laid out for about 96 dots per inch.
constexpr const char* screenDpi = "96";

QString missingData()
{
    return u"Text recognition needs Tesseract's English language data (tesseract-ocr-eng), which could not be "
           u"loaded."_s;
}

struct Engine {
    std::unique_ptr<tesseract::TessBaseAPI> api;
    QString dataPath;
};

// The engine of the calling thread for `dataPath`, set up on first use; null when it cannot be.
tesseract::TessBaseAPI* engine(const QString& dataPath)
{
    thread_local Engine current;
    if (current.api && current.dataPath == dataPath)
        return current.api.get();
    current.api.reset();
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    api->SetVariable("debug_file", "/dev/null");  // no chatter on stderr ("Empty page!!")
    const QByteArray path = dataPath.toLocal8Bit();
    if (api->Init(dataPath.isEmpty() ? nullptr : path.constData(), "eng", tesseract::OEM_LSTM_ONLY) != 0) {
        qCWarning(lcRecognition) << "no English data for text recognition";
        return nullptr;
    }
    api->SetPageSegMode(tesseract::PSM_AUTO);
    api->SetVariable("user_defined_dpi", screenDpi);
    current.api = std::move(api);
    current.dataPath = dataPath;
    return current.api.get();
}

}  // namespace

TesseractTextRecognizer::TesseractTextRecognizer(QString dataPath)
    : m_dataPath(std::move(dataPath))
{
    static std::once_flag limited;
    std::call_once(limited, [] {
        if (qEnvironmentVariableIsEmpty("OMP_THREAD_LIMIT") && omp_set_max_active_levels)
            omp_set_max_active_levels(0);
    });
}

Result<QString> TesseractTextRecognizer::recognize(const QImage& image)
{
    if (image.isNull())
        return unexpected(u"The image could not be read for text recognition."_s);
    tesseract::TessBaseAPI* api = engine(m_dataPath);
    if (!api)
        return unexpected(missingData());

    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    api->SetImage(gray.constBits(), gray.width(), gray.height(), 1, static_cast<int>(gray.bytesPerLine()));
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
    return lines.join(u'\n');
}

}  // namespace corvalume
