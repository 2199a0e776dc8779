#pragma once

#include "Services/TextRecognizing.h"

#include <QThreadPool>

namespace corvalume {

class Scheduler;
class TextRecognizer;

// Runs text recognition on a few background threads of its own and reports on the main thread. The
// threads stay alive, so an engine that keeps state per thread is set up once per thread.
class OCRService final : public TextRecognizing {
public:
    // At most `maximumThreads` recognitions run at once (at least one).
    OCRService(Scheduler& scheduler, TextRecognizer& recognizer, int maximumThreads = defaultThreadCount());
    // Waits for running recognitions; their results are still posted.
    ~OCRService() override;

    void recognizeText(QImage image, std::function<void(Result<QString>)> done) override;

    // Two threads, or one on a single-core machine.
    static int defaultThreadCount();

private:
    Scheduler& m_scheduler;
    TextRecognizer& m_recognizer;
    QThreadPool m_pool;
};

}  // namespace corvalume
