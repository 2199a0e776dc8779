// The walk of one real window, gtk3-widget-factory's, two ways in one run: ours (pipelined requests,
// read ahead in visiting order) and a plain libatspi walk that makes one blocking call at a time and
// reads the same things of every element. Needs a desktop with an accessibility bus:
//
//   scripts/desktop-session build/bench/bench_accessibility_walk
//
// BM_BothWays alternates the two walks, so both meet the same load on a busy machine; its ratio is the
// one printed at the end.
#include "Platform/AccessibilitySession.h"
#include "Platform/Linux/AtspiAccessibilityClient.h"
#include "Services/AccessibilityReader.h"

#include <QCoreApplication>
#include <QProcess>
#include <QThread>

#include <atspi/atspi.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

using namespace corvalume;
using namespace std::chrono_literals;

namespace {

// Set once by startTarget. Both corvalumeWalk and libatspiWindow read it to find the same window.
struct Target {
    qint64 pid = 0;
    AccessibleRef window;
};

Target target;
// Written only by BM_BothWays. It stays 0, so main prints nothing, when that benchmark is skipped
// or filtered out.
double ratio = 0;

// Starts the widget factory and waits (at most 20 s) until its window is on the accessibility bus.
bool startTarget(QProcess& process)
{
    process.setProgram(QStringLiteral("gtk3-widget-factory"));
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(5000))
        return false;
    target.pid = process.processId();
    AtspiAccessibilityClient client;
    // Up to 200 tries. Each opens a fresh session with a 500 ms timeout and sleeps 100 ms after a
    // miss.
    for (int attempt = 0; attempt < 200; ++attempt) {
        const auto session = client.open(500ms);
        if (const auto window = session->focusedWindow(static_cast<qint32>(target.pid))) {
            target.window = *window;
            QThread::msleep(1000);  // let the application finish building its widgets
            return true;
        }
        QThread::msleep(100);
    }
    return false;
}

// Ours: what the reader runs on its background thread, with the product's budgets.
qsizetype corvalumeWalk(AtspiAccessibilityClient& client)
{
    // Default budgets and a cancel flag that is never set, so the walk stops only at its own
    // limits.
    const AccessibilityBudgets budgets;
    const std::atomic<bool> cancelled{false};
    const auto session = client.open(budgets.perCallTimeout);
    const AccessibilityReadResult result =
        AccessibilityReader::walk(*session, target.window, budgets, &MonotonicClock::now, cancelled);
    // Keeps the gathered text alive, so its reading cannot be optimised away.
    benchmark::DoNotOptimize(result.text);
    // The node count reported is the first root's descendantCount, or 0 for an empty tree.
    return result.tree.empty() ? 0 : result.tree.front().descendantCount();
}

// The baseline: libatspi, one blocking call after another, reading per element what our walk reads,
// within the same node and depth limits.
class LibatspiWalker {
public:
    explicit LibatspiWalker(AtspiAccessible* window) : m_window(window)
    {
        // The walker owns this application reference and releases it in the destructor. The window
        // reference stays the caller's.
        m_application = atspi_accessible_get_application(window, nullptr);
    }
    ~LibatspiWalker()
    {
        if (m_application)
            g_object_unref(m_application);
    }

    qsizetype walk()
    {
        // Every walk starts cold, as ours does: nothing cached from the walk before.
        atspi_accessible_clear_cache(m_application);
        m_nodes = 0;
        visit(m_window, 0);
        return m_nodes;
    }

private:
    void visit(AtspiAccessible* element, int depth)
    {
        GError* error = nullptr;
        // The role is read first. An element whose role cannot be read is taken as gone: it is
        // neither counted nor descended into.
        gchar* role = atspi_accessible_get_role_name(element, &error);
        g_clear_error(&error);
        if (!role)
            return;
        g_free(role);
        ++m_nodes;
        // Each value is fetched and freed at once, because only the blocking round trips are being
        // measured. Errors are cleared after every call, since a set GError cannot be passed
        // again.
        g_free(atspi_accessible_get_name(element, &error));
        g_clear_error(&error);
        g_free(atspi_accessible_get_description(element, &error));
        g_clear_error(&error);
        g_free(atspi_accessible_get_localized_role_name(element, &error));
        g_clear_error(&error);
        if (AtspiStateSet* states = atspi_accessible_get_state_set(element))
            g_object_unref(states);
        if (GHashTable* attributes = atspi_accessible_get_attributes(element, &error))
            g_hash_table_unref(attributes);
        g_clear_error(&error);
        if (AtspiText* text = atspi_accessible_get_text_iface(element)) {
            const gint count = atspi_text_get_character_count(text, &error);
            g_clear_error(&error);
            if (count > 0)
                g_free(atspi_text_get_text(text, 0, std::min(count, 8193), &error));
            g_clear_error(&error);
            g_object_unref(text);
        } else if (AtspiValue* value = atspi_accessible_get_value_iface(element)) {
            atspi_value_get_current_value(value, &error);
            g_clear_error(&error);
            g_object_unref(value);
        }
        // The child count is read even at the depth limit, so every element costs the same set of
        // calls.
        const gint children = atspi_accessible_get_child_count(element, &error);
        g_clear_error(&error);
        // The window is depth 0, so elements down to depth 40 are read and none below.
        if (depth >= 40)
            return;
        // Depth-first order: once 1500 elements are counted, no further children are visited at
        // any level.
        for (gint i = 0; i < children && m_nodes < 1500; ++i) {
            if (AtspiAccessible* child = atspi_accessible_get_child_at_index(element, i, &error)) {
                visit(child, depth + 1);
                // Each child reference is released right after its subtree is visited.
                g_object_unref(child);
            }
            g_clear_error(&error);
        }
    }

    AtspiAccessible* m_window;
    AtspiAccessible* m_application = nullptr;
    qsizetype m_nodes = 0;
};

// The same window as libatspi sees it.
AtspiAccessible* libatspiWindow()
{
    // Sets libatspi's timeouts before any call, so each blocking call of the baseline is bounded.
    atspi_set_timeout(120, 120);
    AtspiAccessible* desktop = atspi_get_desktop(0);
    AtspiAccessible* found = nullptr;
    GError* error = nullptr;
    const gint applications = atspi_accessible_get_child_count(desktop, &error);
    g_clear_error(&error);
    for (gint i = 0; i < applications && !found; ++i) {
        AtspiAccessible* application = atspi_accessible_get_child_at_index(desktop, i, &error);
        g_clear_error(&error);
        if (!application)
            continue;
        // An application matches when its process id equals the started program's. Its windows are
        // then compared by D-Bus object path with the window the product's client found, so both
        // walks start from the same object.
        if (atspi_accessible_get_process_id(application, &error) == static_cast<guint>(target.pid)) {
            const gint windows = atspi_accessible_get_child_count(application, &error);
            for (gint j = 0; j < windows && !found; ++j) {
                AtspiAccessible* window = atspi_accessible_get_child_at_index(application, j, &error);
                if (window && target.window.path == QLatin1StringView(ATSPI_OBJECT(window)->path))
                    found = window;
                else if (window)
                    g_object_unref(window);
            }
        }
        // The error is cleared once per application; errors from the window lookups above are also
        // cleared here.
        g_clear_error(&error);
        g_object_unref(application);
    }
    g_object_unref(desktop);
    // The found window keeps its reference, and the caller must unref it. Null means no match.
    return found;
}

void setNodeCounters(benchmark::State& state, qsizetype nodes)
{
    state.counters["nodes"] = static_cast<double>(nodes);
    // Nodes × iterations, divided by elapsed time. For example, 800 nodes walked 100 times in 2 s
    // gives 40000 per second.
    state.counters["nodes_per_second"] =
        benchmark::Counter(static_cast<double>(nodes) * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_CorvalumeWalk(benchmark::State& state)
{
    // One client serves every iteration; each walk opens its own session.
    AtspiAccessibilityClient client;
    qsizetype nodes = 0;
    for (auto _ : state)
        nodes = corvalumeWalk(client);
    setNodeCounters(state, nodes);
}

void BM_LibatspiWalk(benchmark::State& state)
{
    AtspiAccessible* window = libatspiWindow();
    if (!window) {
        state.SkipWithError("libatspi does not see the window");
        return;
    }
    qsizetype nodes = 0;
    {
        LibatspiWalker walker(window);
        for (auto _ : state)
            nodes = walker.walk();
    }
    g_object_unref(window);
    setNodeCounters(state, nodes);
}

void BM_BothWays(benchmark::State& state)
{
    AtspiAccessibilityClient client;
    AtspiAccessible* window = libatspiWindow();
    if (!window) {
        state.SkipWithError("libatspi does not see the window");
        return;
    }
    double ours = 0, theirs = 0;
    {
        LibatspiWalker walker(window);
        for (auto _ : state) {
            // Both walks in an iteration are timed back to back with the same clock, so load on
            // the machine falls on both alike.
            const auto start = MonotonicClock::now();
            corvalumeWalk(client);
            const auto middle = MonotonicClock::now();
            walker.walk();
            ours += Scheduler::seconds(middle - start);
            theirs += Scheduler::seconds(MonotonicClock::now() - middle);
        }
    }
    g_object_unref(window);
    const double walks = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = ours / walks * 1e3;
    state.counters["libatspi_ms"] = theirs / walks * 1e3;
    // For example, ours at 20 ms and libatspi at 90 ms gives 4.5. The guard leaves the ratio at 0
    // when our time is zero.
    ratio = ours > 0 ? theirs / ours : 0;
    state.counters["ratio"] = ratio;
}

}  // namespace

// Real time is used because the walks mostly wait on the accessibility bus, not on this process's
// CPU.
BENCHMARK(BM_CorvalumeWalk)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_LibatspiWalk)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
// The longer minimum time allows for each iteration running both walks.
BENCHMARK(BM_BothWays)->Unit(benchmark::kMillisecond)->MinTime(6.0)->UseRealTime();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Removes the benchmark flags before the checks below can exit.
    benchmark::Initialize(&argc, argv);
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "this benchmark needs a desktop: run it through scripts/desktop-session\n");
        return 1;
    }
    // Must come before any libatspi call, including libatspiWindow's.
    atspi_init();
    QProcess process;
    if (!startTarget(process)) {
        std::fprintf(stderr, "gtk3-widget-factory did not show a window on the accessibility bus\n");
        return 1;
    }
    // The target stays running through every benchmark, so all of them walk the same live window.
    benchmark::RunSpecifiedBenchmarks();
    if (ratio > 0)
        std::printf("the same window walked both ways, alternately: ours is %.2fx as fast as libatspi\n", ratio);
    // Waits at most 3 s for the widget factory to exit.
    process.terminate();
    process.waitForFinished(3000);
    benchmark::Shutdown();
    return 0;
}
