#pragma once

#include "Services/TextRecognizing.h"
#include "Support/Scheduler.h"

#include <vector>

namespace corvalume {

// Text recognition that answers with `result` through the scheduler, and keeps the images it was given;
// its language note is `note`.
class FakeTextRecognizing final : public TextRecognizing {
public:
    explicit FakeTextRecognizing(Scheduler& scheduler) : m_scheduler(scheduler) {}

    void recognizeText(QImage image, std::function<void(Result<QString>)> done) override
    {
        images.push_back(image);
        m_scheduler.post([done = std::move(done), answer = result] { done(answer); });
    }

    QString languageNote() const override { return note; }

    Result<QString> result = QStringLiteral("recognised text");
    QString note;
    std::vector<QImage> images;

private:
    Scheduler& m_scheduler;
};

}  // namespace corvalume
