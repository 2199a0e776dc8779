#include "Platform/Linux/QuietWatch.h"

#include "Support/Logging.h"

#include <QFile>

namespace corvalume {

using namespace Qt::StringLiterals;

QuietWatch::QuietWatch(Scheduler& scheduler, DemandReader demand)
    : m_scheduler(scheduler), m_demand(std::move(demand))
{
}

void QuietWatch::watch(qint32 pid, std::function<void()> done)
{
    m_watching.reset();
    const std::optional<qint64> demand = m_demand(pid);
    if (!demand) {
        m_scheduler.post(std::move(done));
        return;
    }
    Watching watching;
    watching.number = ++m_number;
    watching.pid = pid;
    watching.startedAt = m_scheduler.now();
    watching.stretchStart = watching.startedAt;
    watching.demandAtStart = *demand;
    watching.done = std::move(done);
    m_watching = std::move(watching);
    scheduleStretchEnd();
}

void QuietWatch::cancel()
{
    m_watching.reset();
}

void QuietWatch::scheduleStretchEnd()
{
    m_scheduler.after(stretch, [this, alive = m_lifetime.token(), number = m_watching->number] {
        if (!alive.expired() && m_watching && m_watching->number == number)
            endStretch();
    });
}

void QuietWatch::endStretch()
{
    Watching& w = *m_watching;
    const auto now = m_scheduler.now();
    const std::optional<qint64> demand = m_demand(w.pid);
    const qint64 elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(now - w.stretchStart).count();
    // A process that has ended is as quiet as it will get.
    const bool quiet = !demand || (*demand - w.demandAtStart) * 100 <= elapsed * busyPercent;
    if (quiet && (!demand || ++w.quietInARow >= quietStretches)) {
        qCDebug(lcPaste) << "the destination was quiet after"
                         << std::chrono::duration_cast<std::chrono::milliseconds>(now - w.startedAt).count() << "ms,"
                         << w.busyStretches << "busy stretches before";
        m_scheduler.post(std::exchange(m_watching, std::nullopt)->done);
        return;
    }
    if (now - w.startedAt > forgetAfter) {
        m_watching.reset();
        return;
    }
    if (!quiet) {
        w.quietInARow = 0;
        ++w.busyStretches;
    }
    w.stretchStart = now;
    w.demandAtStart = *demand;
    scheduleStretchEnd();
}

std::optional<qint64> QuietWatch::schedstatDemand(qint32 pid)
{
    // The first two fields: nanoseconds on a CPU and nanoseconds waiting for one.
    QFile file(u"/proc/%1/schedstat"_s.arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<QByteArray> fields = file.readLine(128).trimmed().split(' ');
    bool ranOk = false;
    bool waitedOk = false;
    const qint64 ran = fields.value(0).toLongLong(&ranOk);
    const qint64 waited = fields.value(1).toLongLong(&waitedOk);
    return ranOk && waitedOk ? std::optional(ran + waited) : std::nullopt;
}

}  // namespace corvalume
