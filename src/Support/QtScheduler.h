#pragma once

#include "Support/Scheduler.h"

#include <QObject>
#include <QPointer>

namespace corvalume {

// The product's scheduler: QTimer for delays, queued calls for hops. Work still pending when the
// scheduler is destroyed never runs.
class QtScheduler final : public Scheduler {
public:
    QtScheduler();
    ~QtScheduler() override;

    MonotonicClock::time_point now() const override;
    QDateTime wallNow() const override;
    TaskHandle after(Duration delay, std::function<void()> action) override;
    TaskHandle every(Duration interval, std::function<void()> action) override;

private:
    // Lives on the thread that made the scheduler (the main thread); parent of every timer.
    std::unique_ptr<QObject> m_context;
};

}  // namespace corvalume
