#pragma once

#include "Platform/TextRecognizer.h"

#include <atomic>
#include <functional>

namespace corvalume {

// A recognition engine whose answer a test chooses; notes how many recognitions ran at once.
class FakeTextRecognizer final : public TextRecognizer {
public:
    Result<QString> recognize(const QImage& image) override
    {
        const int running = ++m_running;
        int seen = mostAtOnce.load();
        while (running > seen && !mostAtOnce.compare_exchange_weak(seen, running)) {
        }
        Result<QString> answer = respond ? respond(image) : Result<QString>(QStringLiteral("text"));
        --m_running;
        return answer;
    }

    // Runs on the worker threads; must be thread-safe. Set before the first recognition.
    std::function<Result<QString>(const QImage&)> respond;
    std::atomic<int> mostAtOnce{0};

private:
    std::atomic<int> m_running{0};
};

}  // namespace corvalume
