#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QProcess>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <benchmark/benchmark.h>

#include <type_traits>
#include <vector>

// What the benchmark programs share: stand-in pictures to work on, the share of a display frame as a
// counter, started processes, and the end of main().
namespace corvalume::bench {

// A stand-in for a window's screenshot: a diagonal gradient under lines of text, one every `lineSpacing`
// pixels from (`margin`, `margin`). `line` is each line's text, with the line's y in its lowest-numbered
// place marker.
struct StandInScreenshot {
    QSize size{2880, 1800};
    QColor topLeft{240, 240, 245};
    QColor bottomRight{200, 210, 230};
    QColor ink{Qt::black};
    int margin = 40;
    int lineSpacing = 28;
    QString line = QStringLiteral("A line of window text as a screenshot shows it, number %1.");
};
// The stand-in drawn, as Qt's PNG writer encodes it.
QByteArray screenshotPng(const StandInScreenshot& look = {});

// A picture with the make-up of a photograph: soft gradients, shapes and sensor noise, the same on every
// run.
QImage photoLikeImage(QSize size);

// Peak resident memory of this process since the last resetPeakMemory(), and resident memory now, in
// bytes (from /proc/self/status; -1 when unreadable).
void resetPeakMemory();
qint64 peakResidentBytes();
qint64 residentBytes();

// A white 1280 × 800 page of 24 lines of 11 words in 16-pixel DejaVu Sans, the words drawn from `words` in
// the same order on every run: text for recognition to read.
QImage textPage(const QStringList& words);

// Runs `work` on a worker thread that stays from call to call, as a capture's or an import's work runs in
// the application: never on the GUI thread. Returns what `work` returns.
template <class Work>
auto onWorker(Work work)
{
    static QThreadPool* const worker = [] {
        auto* pool = new QThreadPool;
        pool->setMaxThreadCount(1);
        pool->setExpiryTimeout(-1);
        return pool;
    }();
    auto future = QtConcurrent::run(worker, std::move(work));
    if constexpr (std::is_void_v<std::invoke_result_t<Work>>)
        future.waitForFinished();
    else
        return future.result();
}

// The middle value (the upper one of an even count); 0 for none.
double median(std::vector<double> values);

// One frame of a 60 Hz display, in seconds.
inline constexpr double frameSeconds = 1.0 / 60.0;
// Reports the time of one iteration as a share of a 60 Hz frame ("share_of_60Hz_frame"), once the loop
// has run.
void reportShareOfFrame(benchmark::State& state);

// A program started with the system environment plus `environment` ("NAME=value" entries), its output
// discarded, and ended with SIGTERM (SIGKILL after 5 s) when this goes away.
class StartedProcess {
public:
    StartedProcess(const QString& program, const QStringList& arguments, const QStringList& environment = {});
    ~StartedProcess();
    StartedProcess(const StartedProcess&) = delete;
    StartedProcess& operator=(const StartedProcess&) = delete;

    qint64 pid() const { return m_process.processId(); }

private:
    QProcess m_process;
};

// Runs the benchmarks the command line selects; what main() returns.
int runBenchmarks(int argc, char** argv);

}  // namespace corvalume::bench
