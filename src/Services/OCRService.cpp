#include "Services/OCRService.h"

#include "Platform/TextRecognizer.h"
#include "Support/Logging.h"
#include "Support/Scheduler.h"

#include <QThread>

#include <algorithm>

namespace corvalume {

OCRService::OCRService(Scheduler& scheduler, TextRecognizer& recognizer, int maximumThreads)
    : m_scheduler(scheduler)
    , m_recognizer(recognizer)
{
    m_pool.setMaxThreadCount(std::max(1, maximumThreads));
    m_pool.setExpiryTimeout(-1);  // threads keep their engines for the life of the service
}

OCRService::~OCRService()
{
    m_pool.waitForDone();
}

int OCRService::defaultThreadCount()
{
    return std::clamp(QThread::idealThreadCount(), 1, 2);
}

void OCRService::recognizeText(QImage image, std::function<void(Result<QString>)> done)
{
    m_pool.start([this, image = std::move(image), done = std::move(done)]() mutable {
        Result<QString> text = m_recognizer.recognize(image);
        qCDebug(lcRecognition) << "recognised" << image.size() << (text ? text->size() : -1) << "characters";
        m_scheduler.post([done = std::move(done), text = std::move(text)] { done(text); });
    });
}

}  // namespace corvalume
