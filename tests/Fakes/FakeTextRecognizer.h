#pragma once

#include "Platform/TextRecognizer.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace corvalume {

// A recognition engine whose answer a test chooses; notes how many recognitions ran at once, and how
// often it was asked to release what it holds.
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

    QString languageNote() const override
    {
        std::lock_guard lock(m_releaseMutex);
        return m_note;
    }
    void setLanguageNote(const QString& note)
    {
        std::lock_guard lock(m_releaseMutex);
        m_note = note;
    }

    void releaseIdle() override
    {
        std::lock_guard lock(m_releaseMutex);
        ++m_releases;
        if (m_running > 0)
            releasedWhileRecognizing = true;
        m_released.notify_all();
    }

    int releases() const
    {
        std::lock_guard lock(m_releaseMutex);
        return m_releases;
    }

    // Blocks (real time, at most `timeout`) until at least `count` releases happened; true when they did.
    bool waitForReleases(int count, std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        std::unique_lock lock(m_releaseMutex);
        return m_released.wait_for(lock, timeout, [&] { return m_releases >= count; });
    }

    // Runs on the worker threads; must be thread-safe. Set before the first recognition.
    std::function<Result<QString>(const QImage&)> respond;
    std::atomic<int> mostAtOnce{0};
    std::atomic<bool> releasedWhileRecognizing{false};

private:
    std::atomic<int> m_running{0};
    mutable std::mutex m_releaseMutex;
    std::condition_variable m_released;
    int m_releases = 0;
    QString m_note;
};

}  // namespace corvalume
