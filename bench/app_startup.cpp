// The whole corvalume process against an empty Qt Widgets program that shows one window (this program,
// started with --baseline-window), in the same run:
//   - the time from starting the process to its first window mapped (for corvalume, the collapsed panel);
//   - resident memory once idle;
//   - wake-ups per second while idle and collapsed (voluntary and involuntary context switches of all
//     the process's threads).
// The application loads text recognition (Tesseract, Leptonica) only on first use; corvalume_panel_
// recognition_preloaded starts it with those libraries preloaded, as a start without that deferral would.
// Needs a desktop:  scripts/desktop-session build/bench/bench_app_startup
#include "BenchSupport.h"
#include "Platform/Linux/XcbConnection.h"
#include "Platform/Linux/XcbWindowProperties.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <poll.h>

using namespace corvalume;
using namespace Qt::StringLiterals;

namespace {

constexpr auto baselineFlag = "--baseline-window";

// The baseline: one frameless window at the top centre, placed like the panel, and nothing else.
int runBaselineWindow(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint);
    window.setAttribute(Qt::WA_ShowWithoutActivating);
    const QRect screen = app.primaryScreen()->geometry();
    window.setGeometry(screen.center().x() - 113, 0, 226, 32);
    window.show();
    return app.exec();
}

struct Program {
    QString path;
    QStringList arguments;
    QStringList environment;  // "NAME=value" entries beyond the system's
};

Program corvalume()
{
    return {QString::fromUtf8(CORVALUME_APP), {}, {}};
}

Program corvalumeWithRecognitionPreloaded()
{
    return {QString::fromUtf8(CORVALUME_APP), {}, {u"LD_PRELOAD=libtesseract.so.5:liblept.so.5"_s}};
}

Program baseline()
{
    return {QCoreApplication::applicationFilePath(), {QString::fromLatin1(baselineFlag)}, {}};
}

// `program` started with its settings in `configHome`.
std::unique_ptr<bench::StartedProcess> start(const Program& program, const QString& configHome)
{
    return std::make_unique<bench::StartedProcess>(program.path, program.arguments,
                                                   program.environment + QStringList{u"XDG_CONFIG_HOME="_s + configHome});
}

// Watches the root window for windows being mapped: override-redirect windows are reported there.
class MapWatch {
public:
    MapWatch()
    {
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_x.get(), m_x.root(), XCB_CW_EVENT_MASK, &mask);
        m_x.flush();
    }

    // Blocks until a window of `pid` is mapped at the top of the screen; false after 20 s.
    bool waitForTopWindow(qint64 pid)
    {
        QElapsedTimer limit;
        limit.start();
        while (limit.elapsed() < 20000) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_x.get())) {
                const bool match = (event->response_type & 0x7f) == XCB_MAP_NOTIFY &&
                                   belongsTo(reinterpret_cast<xcb_map_notify_event_t*>(event)->window, pid);
                std::free(event);
                if (match)
                    return true;
            }
            pollfd fd{xcb_get_file_descriptor(m_x.get()), POLLIN, 0};
            ::poll(&fd, 1, 100);
        }
        return false;
    }

private:
    bool belongsTo(xcb_window_t window, qint64 pid)
    {
        const std::vector<quint32> owner =
            XcbPropertyRequest(m_x, window, m_x.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 1).values();
        XcbReply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(m_x.get(), xcb_get_geometry(m_x.get(), window), nullptr));
        return owner.size() == 1 && owner.front() == pid && geometry && geometry->y == 0;
    }

    XcbConnection m_x;
};

// Kilobytes of resident memory.
double residentKiB(qint64 pid)
{
    QFile status(u"/proc/%1/status"_s.arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble();
    }
    return 0;
}

// Context switches of every thread of the process so far.
double contextSwitches(qint64 pid)
{
    double total = 0;
    const QDir tasks(u"/proc/%1/task"_s.arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks.filePath(task + u"/status"_s));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
                total += line.mid(line.indexOf(':') + 1).trimmed().toDouble();
        }
    }
    return total;
}

void startToMappedWindow(benchmark::State& state, Program (*program)())
{
    QTemporaryDir config;
    for (auto _ : state) {
        MapWatch watch;
        QElapsedTimer clock;
        clock.start();
        const auto started = start(program(), config.path());
        if (!watch.waitForTopWindow(started->pid())) {
            state.SkipWithError("no window was mapped");
            return;
        }
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    }
}

void idle(benchmark::State& state, Program (*program)())
{
    QTemporaryDir config;
    for (auto _ : state) {
        MapWatch watch;
        const auto started = start(program(), config.path());
        if (!watch.waitForTopWindow(started->pid())) {
            state.SkipWithError("no window was mapped");
            return;
        }
        // Let the start-up settle, then count over a quiet stretch.
        QThread::sleep(3);
        const double before = contextSwitches(started->pid());
        constexpr int seconds = 10;
        QThread::sleep(seconds);
        state.counters["wakeups_per_s"] = (contextSwitches(started->pid()) - before) / seconds;
        state.counters["rss_KiB"] = residentKiB(started->pid());
    }
}

BENCHMARK_CAPTURE(startToMappedWindow, corvalume_panel, corvalume)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(startToMappedWindow, corvalume_panel_recognition_preloaded, corvalumeWithRecognitionPreloaded)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(startToMappedWindow, empty_widgets_window, baseline)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(idle, corvalume_collapsed, corvalume)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(idle, empty_widgets_window, baseline)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], baselineFlag) == 0)
        return runBaselineWindow(argc, argv);
    QCoreApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
