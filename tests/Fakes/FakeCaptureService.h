#pragma once

#include "Services/CaptureServing.h"
#include "Support/Scheduler.h"

#include <vector>

namespace corvalume {

// A capture service driven by the test: it records each request, and the test hands out the early
// result and the outcome, which are posted through the scheduler as the real service does.
class FakeCaptureService final : public CaptureServing {
public:
    explicit FakeCaptureService(Scheduler& scheduler) : m_scheduler(scheduler) {}

    struct Request {
        CaptureTarget target;
        ScreenshotHandler onScreenshot;
        CompletionHandler done;
    };

    void capture(const CaptureTarget& target, ScreenshotHandler onScreenshot, CompletionHandler done) override
    {
        requests.push_back({target, std::move(onScreenshot), std::move(done)});
    }

    // Posts the early result of the latest request.
    void sendScreenshot(const CaptureResult& early)
    {
        m_scheduler.post([handler = requests.back().onScreenshot, early] {
            if (handler)
                handler(early);
        });
    }
    // Posts the outcome of the latest request.
    void complete(Result<CaptureResult, CaptureServiceError> outcome)
    {
        m_scheduler.post([done = requests.back().done, outcome = std::move(outcome)] { done(outcome); });
    }

    std::vector<Request> requests;

private:
    Scheduler& m_scheduler;
};

}  // namespace corvalume
