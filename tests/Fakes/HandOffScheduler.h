#pragma once

#include "Fakes/ManualScheduler.h"

#include <QThread>

#include <memory>
#include <semaphore>

namespace corvalume {

// A ManualScheduler whose posts from other threads wait until the main thread has run the posted action
// and let it go (at most a few seconds). Whatever the posting thread still holds after posting is then
// let go after the main thread's copy: a test can tell on which thread the last reference to a callback
// dies.
class HandOffScheduler final : public Scheduler {
public:
    MonotonicClock::time_point now() const override { return manual.now(); }
    QDateTime wallNow() const override { return manual.wallNow(); }
    TaskHandle every(Duration interval, std::function<void()> action) override
    {
        return manual.every(interval, std::move(action));
    }
    TaskHandle after(Duration delay, std::function<void()> action) override
    {
        if (QThread::currentThread() == m_mainThread)
            return manual.after(delay, std::move(action));
        auto ran = std::make_shared<std::binary_semaphore>(0);
        TaskHandle handle = manual.after(delay, [action = std::move(action), ran]() mutable {
            action();
            action = nullptr;
            ran->release();
        });
        ran->try_acquire_for(std::chrono::seconds(5));
        return handle;
    }

    ManualScheduler manual;

private:
    QThread* const m_mainThread = QThread::currentThread();
};

// Records the thread on which it is destroyed. Held by a shared_ptr inside a callback, it tells on
// which thread the callback's last copy died.
struct ThreadProbe {
    explicit ThreadProbe(std::shared_ptr<QThread*> where) : where(std::move(where)) {}
    ~ThreadProbe() { *where = QThread::currentThread(); }
    std::shared_ptr<QThread*> where;
};

}  // namespace corvalume
