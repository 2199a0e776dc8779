#include "Platform/Linux/QuietWatch.h"

#include "Support/Logging.h"

#include <QFile>

#include <algorithm>
#include <vector>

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

void QuietWatch::follow(qint32 pid)
{
    if (m_followed == pid && m_sampler.isPending())
        return;
    m_sampler.cancel();
    m_samples.clear();
    m_unreadable = false;
    m_followed = pid;
    sample();
    m_sampler = m_scheduler.every(stretch, [this, alive = m_lifetime.token()] {
        if (!alive.expired())
            sample();
    });
}

void QuietWatch::stop()
{
    m_sampler.cancel();
    m_sampler = {};
    m_followed.reset();
    m_samples.clear();
    m_question.reset();
    m_unreadable = false;
}

void QuietWatch::whenQuiet(qint32 pid, std::optional<MonotonicClock::time_point> firstGivenAt,
                           std::optional<MonotonicClock::time_point> givenAt, std::function<void()> done)
{
    follow(pid);
    m_question = Question{firstGivenAt, givenAt, m_scheduler.now(), std::move(done)};
    answer();
}

void QuietWatch::sample()
{
    const MonotonicClock::time_point now = m_scheduler.now();
    const std::optional<qint64> demand = m_demand(*m_followed);
    m_unreadable = !demand;
    if (demand)
        m_samples.push_back({now, *demand});
    while (m_samples.size() > 2 && now - m_samples.front().at > historyLength)
        m_samples.pop_front();
    answer();
}

void QuietWatch::answer()
{
    if (!m_question)
        return;
    const MonotonicClock::time_point now = m_scheduler.now();
    const auto finish = [this](const char* how) {
        qCDebug(lcPaste) << "the destination" << how << "after"
                         << std::chrono::duration_cast<std::chrono::milliseconds>(m_scheduler.now() - m_question->askedAt).count()
                         << "ms";
        m_scheduler.post(std::exchange(m_question, std::nullopt)->done);
    };
    // A process that has ended, or whose demand cannot be read, is as quiet as it will get.
    if (m_unreadable) {
        finish("cannot be watched: quiet");
        return;
    }
    if (now - m_question->askedAt > forgetAfter) {
        m_question.reset();
        return;
    }
    // Each stretch between two readings, as the share of its time the main thread ran or waited to run.
    struct Stretch {
        MonotonicClock::time_point end;
        qint64 percent;
    };
    std::vector<Stretch> stretches;
    for (size_t i = 1; i < m_samples.size(); ++i) {
        const qint64 elapsed =
            std::chrono::duration_cast<std::chrono::nanoseconds>(m_samples[i].at - m_samples[i - 1].at).count();
        if (elapsed > 0)
            stretches.push_back({m_samples[i].at, (m_samples[i].demand - m_samples[i - 1].demand) * 100 / elapsed});
    }
    // What it does at rest: the median of the stretches read before it was first given anything (all of them
    // while it was given nothing), when there are enough of them to tell. What it did after that may be its
    // work on what it was given; the median leaves out bursts of work that came before.
    std::vector<qint64> before;
    for (const Stretch& s : stretches) {
        if (!m_question->restingUntil || s.end <= *m_question->restingUntil)
            before.push_back(s.percent);
    }
    qint64 resting = 0;
    if (qint64(before.size()) >= restingStretches) {
        std::nth_element(before.begin(), before.begin() + qsizetype(before.size() / 2), before.end());
        resting = before[before.size() / 2];
    }
    const qint64 busyAbove = busyPercent + 2 * std::clamp<qint64>(resting, 0, restingCapPercent);
    // The stretches since it was last given something (all of them when it was given nothing), and how much
    // work above its rest it showed in them.
    std::vector<bool> busy;
    qint64 work = 0;
    for (const Stretch& s : stretches) {
        if (!m_question->givenAt || s.end > *m_question->givenAt) {
            busy.push_back(s.percent > busyAbove);
            if (busy.back())
                work += s.percent - resting;
        }
    }
    // A short burst is its handling of what it was given; more may come again on a timer.
    const bool worked = work > lightWorkPercent;
    const size_t needed = worked ? quietStretches : briefQuiet;
    if (busy.size() >= needed && std::none_of(busy.end() - qsizetype(needed), busy.end(), [](bool b) { return b; }))
        finish(worked ? "went quiet" : "was quiet");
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
