/*
 * Runs each recognition as a task on its own thread pool, then posts the text and the engine's
 * language note back through the scheduler. The main thread counts recognitions in flight. When
 * the count reaches zero it arms the idle timer, which any new request cancels; when the timer
 * fires, the engine's release runs as another pool task. A lifetime token lets results posted
 * after destruction still call done without touching the service.
 */
#include "Services/OCRService.h"

#include "Platform/TextRecognizer.h"
#include "Support/Logging.h"

#include <QThread>

#include <algorithm>

namespace corvalume {

OCRService::OCRService(Scheduler& scheduler, TextRecognizer& recognizer, int maximumThreads)
    : m_scheduler(scheduler)
    , m_recognizer(recognizer)
{
    m_pool.setMaxThreadCount(std::max(1, maximumThreads));
}

OCRService::~OCRService()
{
    m_releaseTimer.cancel();
    m_lifetime.end();
    m_pool.waitForDone();
}

int OCRService::defaultThreadCount()
{
    return std::clamp(QThread::idealThreadCount(), 1, 2);
}

void OCRService::recognizeText(QImage image, std::function<void(Result<QString>)> done)
{
    ++m_running;
    m_releaseTimer.cancel();
    m_pool.start([this, alive = m_lifetime.token(), image = std::move(image), done = std::move(done)]() mutable {
        Result<QString> text = m_recognizer.recognize(image);
        QString note = m_recognizer.languageNote();
        qCDebug(lcRecognition) << "recognised" << image.size() << (text ? text->size() : -1) << "characters";
        m_scheduler.post([this, alive, done = std::move(done), text = std::move(text), note = std::move(note)] {
            if (!alive.expired()) {
                m_languageNote = note;
                finished();
            }
            done(text);
        });
    });
}

void OCRService::finished()
{
    // Only the last of overlapping recognitions arms the timer.
    if (--m_running > 0)
        return;
    m_releaseTimer.cancel();
    m_releaseTimer = m_scheduler.after(idleRelease, [this] { releaseEngine(); });
}

void OCRService::releaseEngine()
{
    // On a worker: freeing an engine's memory takes a moment, and the main thread never waits for it.
    m_pool.start([this] { m_recognizer.releaseIdle(); });
}

}  // namespace corvalume
