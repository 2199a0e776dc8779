#pragma once

#include "Models/CaptureResult.h"
#include "Models/CaptureTarget.h"
#include "Services/CaptureServiceError.h"
#include "Support/Result.h"

#include <functional>

namespace corvalume {

// Captures the window of an application. Main thread only.
class CaptureServing {
public:
    using ScreenshotHandler = std::function<void(const CaptureResult&)>;
    using CompletionHandler = std::function<void(Result<CaptureResult, CaptureServiceError>)>;

    virtual ~CaptureServing() = default;
    CaptureServing() = default;
    CaptureServing(const CaptureServing&) = delete;
    CaptureServing& operator=(const CaptureServing&) = delete;

    // Captures the focused window of `target`. `onScreenshot` (may be empty) receives the screenshot-only
    // result at most once, as soon as its PNG exists; then `done` receives the completed result (same
    // id) or the error, exactly once. Both run on the main thread, never inside this call.
    virtual void capture(const CaptureTarget& target, ScreenshotHandler onScreenshot, CompletionHandler done) = 0;
};

}  // namespace corvalume
