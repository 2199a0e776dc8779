/*
 * Runs scheduled actions on the thread that created the scheduler, through one hidden QObject that
 * owns every timer and receives every queued call. A delay that rounds to zero milliseconds
 * becomes a queued call. A longer delay becomes a QTimer, which is created on the context's thread
 * and reached by a queued hop when after() is called from another thread. Each action shares a
 * TaskHandle::State with its handle: the action checks `cancelled` before it runs, and `onCancel`
 * lets cancel() stop and delete the timer.
 */
#include "Support/QtScheduler.h"

#include <QMetaObject>
#include <QThread>
#include <QTimer>

namespace corvalume {

namespace {

int toTimerMilliseconds(Duration d)
{
    // Rounds up, so the timer never fires early: 1500 µs becomes 2 ms. Negative delays clamp to 0,
    // which after() treats as a queued call, and huge delays clamp to INT_MAX.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(d).count();
    return static_cast<int>(std::clamp<long long>(ms, 0, std::numeric_limits<int>::max()));
}

// Creates a timer on the context's thread; must run there.
void startTimer(QObject* context, const std::shared_ptr<TaskHandle::State>& state, int intervalMs, bool repeating,
                std::function<void()> action)
{
    // A cancel() that arrived before the hop to this thread leaves nothing to start.
    if (state->cancelled)
        return;
    auto* timer = new QTimer(context);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setSingleShot(!repeating);
    // The guard lets a late cancel() skip a timer that has already been deleted.
    QPointer<QTimer> guard(timer);
    state->onCancel = [guard] {
        if (guard) {
            guard->stop();
            guard->deleteLater();
        }
    };
    QObject::connect(timer, &QTimer::timeout, context, [state, timer, repeating, action = std::move(action)] {
        if (state->cancelled)
            return;
        // A one-shot timer is finished and released before the action runs, so an action that
        // schedules again or cancels its own handle sees a settled state.
        if (!repeating) {
            state->finished = true;
            state->onCancel = nullptr;
            timer->deleteLater();
        }
        action();
    });
    timer->start(intervalMs);
}

}  // namespace

QtScheduler::QtScheduler() : m_context(std::make_unique<QObject>()) {}

QtScheduler::~QtScheduler() = default;

MonotonicClock::time_point QtScheduler::now() const
{
    return MonotonicClock::now();
}

QDateTime QtScheduler::wallNow() const
{
    return QDateTime::currentDateTimeUtc();
}

TaskHandle QtScheduler::after(Duration delay, std::function<void()> action)
{
    auto state = std::make_shared<TaskHandle::State>();
    QObject* context = m_context.get();
    const int ms = toTimerMilliseconds(delay);
    // The exchange marks the task as used, so a cancel() that comes later does nothing and
    // isPending() reports false.
    if (ms == 0) {
        // A queued call: thread-safe, and it never runs inside this call.
        QMetaObject::invokeMethod(
            context,
            [state, action = std::move(action)] {
                if (state->cancelled.exchange(true))
                    return;
                state->finished = true;
                action();
            },
            Qt::QueuedConnection);
        return TaskHandle(state);
    }
    // A QTimer must be started on its owner's thread, so calls from other threads hop there first.
    if (QThread::currentThread() == context->thread()) {
        startTimer(context, state, ms, false, std::move(action));
    } else {
        QMetaObject::invokeMethod(
            context, [context, state, ms, action = std::move(action)]() mutable {
                startTimer(context, state, ms, false, std::move(action));
            },
            Qt::QueuedConnection);
    }
    return TaskHandle(state);
}

TaskHandle QtScheduler::every(Duration interval, std::function<void()> action)
{
    auto state = std::make_shared<TaskHandle::State>();
    // At least 1 ms, so a zero interval does not spin a 0 ms repeating timer.
    startTimer(m_context.get(), state, std::max(1, toTimerMilliseconds(interval)), true, std::move(action));
    return TaskHandle(state);
}

}  // namespace corvalume
