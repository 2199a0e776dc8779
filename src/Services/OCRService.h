#pragma once

#include "Services/TextRecognizing.h"
#include "Support/LifetimeGuard.h"
#include "Support/Scheduler.h"

#include <QThreadPool>

#include <chrono>

namespace corvalume {

class TextRecognizer;

// Runs text recognition on a few background threads of its own and reports on the main thread. Once
// no recognition has run or started for a minute, it asks the engine, on one of those threads, to free
// what it keeps between recognitions.
class OCRService final : public TextRecognizing {
public:
    // At most `maximumThreads` recognitions run at once (at least one).
    OCRService(Scheduler& scheduler, TextRecognizer& recognizer, int maximumThreads = defaultThreadCount());
    // Waits for running recognitions; their results are still posted.
    ~OCRService() override;

    void recognizeText(QImage image, std::function<void(Result<QString>)> done) override;
    QString languageNote() const override { return m_languageNote; }

    // Two threads, or one on a single-core machine.
    static int defaultThreadCount();

    // How long the engine stays ready after the last recognition ends.
    static constexpr std::chrono::minutes idleRelease{1};

private:
    void finished();
    void releaseEngine();

    Scheduler& m_scheduler;
    TextRecognizer& m_recognizer;
    int m_running = 0;  // main thread: recognitions started whose result is not yet posted back
    QString m_languageNote;  // main thread: the engine's, as it was when the last result was read
    TaskHandle m_releaseTimer;
    LifetimeGuard m_lifetime;
    QThreadPool m_pool;
};

}  // namespace corvalume
