// The running corvalume process in the throw-away desktop, each figure beside what it cannot beat:
//   - from the hot key's press (XTest) to the card's first drawing on the X server (the first damage inside
//     the card's window once it is mapped), against the screenshot of the same window alone;
//   - CPU time while collapsed and idle over 30 s, against an empty Qt Widgets window (bench_app_startup
//     --baseline-window).
// Prints the ratios at the end (aims: the card within 1.3 times the screenshot; idle CPU no more than the
// empty window's).
// Needs a desktop:  scripts/desktop-session build/bench/bench_capture_in_desktop
#include "BenchSupport.h"
#include "Platform/Linux/XcbConnection.h"
#include "Platform/Linux/XcbWindowGrabber.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRect>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <X11/keysym.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <poll.h>
#include <unistd.h>

using namespace corvalume;
using namespace Qt::StringLiterals;

namespace {

// One connection that sees windows being mapped and unmapped on the root, every drawing on the screen
// (damage of the root window, inferiors included), and posts keys through XTest.
class Desktop {
public:
    Desktop()
    {
        m_c = xcb_connect(nullptr, nullptr);
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_c, m_root, XCB_CW_EVENT_MASK, &mask);
        m_pidAtom = atom("_NET_WM_PID");
        m_clientsAtom = atom("_NET_CLIENT_LIST");
        XcbReply<xcb_damage_query_version_reply_t> version{
            xcb_damage_query_version_reply(m_c, xcb_damage_query_version(m_c, 1, 1), nullptr)};
        const xcb_query_extension_reply_t* damage = xcb_get_extension_data(m_c, &xcb_damage_id);
        m_damageEvent = damage && damage->present ? damage->first_event + XCB_DAMAGE_NOTIFY : -1;
        m_damage = xcb_generate_id(m_c);
        xcb_damage_create(m_c, m_damage, m_root, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
        m_keys = xcb_key_symbols_alloc(m_c);
        xcb_flush(m_c);
    }
    ~Desktop()
    {
        xcb_key_symbols_free(m_keys);
        xcb_disconnect(m_c);
    }
    bool hasDamage() const { return m_damageEvent >= 0; }

    qint64 pidOf(xcb_window_t window)
    {
        XcbReply<xcb_get_property_reply_t> reply{xcb_get_property_reply(
            m_c, xcb_get_property(m_c, 0, window, m_pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr)};
        return reply && xcb_get_property_value_length(reply.get()) == 4
            ? *static_cast<const uint32_t*>(xcb_get_property_value(reply.get()))
            : 0;
    }

    // A client window of `pid` in _NET_CLIENT_LIST, within 20 s.
    std::optional<xcb_window_t> clientOf(qint64 pid)
    {
        QElapsedTimer limit;
        limit.start();
        while (limit.elapsed() < 20000) {
            XcbReply<xcb_get_property_reply_t> list{xcb_get_property_reply(
                m_c, xcb_get_property(m_c, 0, m_root, m_clientsAtom, XCB_ATOM_WINDOW, 0, 1024), nullptr)};
            if (list) {
                const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(list.get()));
                for (int i = 0; i < xcb_get_property_value_length(list.get()) / 4; ++i) {
                    if (pidOf(ids[i]) == pid)
                        return ids[i];
                }
            }
            QThread::msleep(50);
        }
        return std::nullopt;
    }

    // Drops every event received so far.
    void drain()
    {
        xcb_flush(m_c);
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_c))
            std::free(event);
    }

    // Ctrl+Shift+2 pressed and released.
    void pressHotKey()
    {
        const xcb_keysym_t chord[] = {XK_Control_L, XK_Shift_L, XK_2};
        for (const xcb_keysym_t key : chord)
            fake(XCB_KEY_PRESS, key);
        for (int i = 2; i >= 0; --i)
            fake(XCB_KEY_RELEASE, chord[i]);
        xcb_flush(m_c);
    }

    // Waits for a window of `pid` that is not `except` to be mapped; its id and root frame.
    std::optional<std::pair<xcb_window_t, QRect>> waitForMap(qint64 pid, xcb_window_t except, int timeoutMs)
    {
        std::optional<std::pair<xcb_window_t, QRect>> found;
        waitFor(timeoutMs, [&](xcb_generic_event_t* event) {
            if ((event->response_type & 0x7f) != XCB_MAP_NOTIFY)
                return false;
            const xcb_window_t window = reinterpret_cast<xcb_map_notify_event_t*>(event)->window;
            if (window == except || pidOf(window) != pid)
                return false;
            XcbReply<xcb_get_geometry_reply_t> geometry{
                xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, window), nullptr)};
            if (!geometry)
                return false;
            found = {window, QRect(geometry->x, geometry->y, geometry->width, geometry->height)};
            return true;
        });
        return found;
    }

    // Waits for the first damage that meets `frame`.
    bool waitForDamage(const QRect& frame, int timeoutMs)
    {
        return waitFor(timeoutMs, [&](xcb_generic_event_t* event) {
            if ((event->response_type & 0x7f) != m_damageEvent)
                return false;
            const auto* damage = reinterpret_cast<xcb_damage_notify_event_t*>(event);
            return QRect(damage->area.x, damage->area.y, damage->area.width, damage->area.height).intersects(frame);
        });
    }

    bool waitForUnmap(xcb_window_t window, int timeoutMs)
    {
        return waitFor(timeoutMs, [&](xcb_generic_event_t* event) {
            return (event->response_type & 0x7f) == XCB_UNMAP_NOTIFY &&
                   reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window == window;
        });
    }

    // Waits for a top-level window of `pid` at the top of the screen to be mapped: the panel.
    std::optional<xcb_window_t> waitForPanel(qint64 pid)
    {
        std::optional<xcb_window_t> panel;
        waitFor(20000, [&](xcb_generic_event_t* event) {
            if ((event->response_type & 0x7f) != XCB_MAP_NOTIFY)
                return false;
            const xcb_window_t window = reinterpret_cast<xcb_map_notify_event_t*>(event)->window;
            XcbReply<xcb_get_geometry_reply_t> geometry{
                xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, window), nullptr)};
            if (pidOf(window) != pid || !geometry || geometry->y != 0)
                return false;
            panel = window;
            return true;
        });
        return panel;
    }

private:
    xcb_atom_t atom(const char* name)
    {
        XcbReply<xcb_intern_atom_reply_t> reply{
            xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, std::strlen(name), name), nullptr)};
        return reply ? reply->atom : 0;
    }

    void fake(uint8_t type, xcb_keysym_t keysym)
    {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(m_keys, keysym);
        if (codes && codes[0] != XCB_NO_SYMBOL)
            xcb_test_fake_input(m_c, type, codes[0], XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        std::free(codes);
    }

    // Polls events until `match` takes one; false after `timeoutMs`.
    template <typename Match>
    bool waitFor(int timeoutMs, Match match)
    {
        xcb_flush(m_c);
        QElapsedTimer limit;
        limit.start();
        while (limit.elapsed() < timeoutMs) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_c)) {
                const bool matched = match(event);
                std::free(event);
                if (matched)
                    return true;
            }
            pollfd fd{xcb_get_file_descriptor(m_c), POLLIN, 0};
            ::poll(&fd, 1, 5);
        }
        return false;
    }

    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_root = 0;
    xcb_atom_t m_pidAtom = 0;
    xcb_atom_t m_clientsAtom = 0;
    int m_damageEvent = -1;
    xcb_damage_damage_t m_damage = 0;
    xcb_key_symbols_t* m_keys = nullptr;
};

bool activate(xcb_window_t window)
{
    return QProcess::execute(u"xdotool"_s, {u"windowactivate"_s, u"--sync"_s, QString::number(window)}) == 0;
}

// Mean seconds of the two timings, for the closing ratios.
double hotKeySeconds = 0, screenshotSeconds = 0, idleCorvalume = -1, idleBaseline = -1;

struct Peer {
    std::unique_ptr<bench::StartedProcess> process;
    xcb_window_t window = 0;
};

std::optional<Peer> startWidgetFactory(Desktop& desktop)
{
    Peer peer{std::make_unique<bench::StartedProcess>(u"gtk3-widget-factory"_s, QStringList{}, QStringList{u"GTK_THEME=Adwaita"_s})};
    const std::optional<xcb_window_t> window = desktop.clientOf(peer.process->pid());
    if (!window || !activate(*window))
        return std::nullopt;
    peer.window = *window;
    return peer;
}

void hotKeyToCardFrame(benchmark::State& state)
{
    Desktop desktop;
    if (!desktop.hasDamage()) {
        state.SkipWithError("the X server has no Damage extension");
        return;
    }
    std::optional<Peer> factory = startWidgetFactory(desktop);
    if (!factory) {
        state.SkipWithError("gtk3-widget-factory did not show its window");
        return;
    }
    QTemporaryDir config;
    QDir().mkpath(config.filePath(u"corvalume"_s));
    QFile preferences(config.filePath(u"corvalume/preferences.json"_s));
    if (!preferences.open(QIODevice::WriteOnly) ||
        preferences.write(R"({"captureSoundEnabled": false, "autoCopyCapture": false})") < 0) {
        state.SkipWithError("could not write the preferences");
        return;
    }
    preferences.close();
    desktop.drain();
    bench::StartedProcess app(QString::fromUtf8(CORVALUME_APP), {}, {u"XDG_CONFIG_HOME="_s + config.path()});
    const std::optional<xcb_window_t> panel = desktop.waitForPanel(app.pid());
    if (!panel) {
        state.SkipWithError("the application showed no panel");
        return;
    }
    QThread::sleep(1);  // the hot key is grabbed once the panel shows; let the start-up settle

    double total = 0;
    for (auto _ : state) {
        activate(factory->window);
        desktop.drain();
        QElapsedTimer clock;
        clock.start();
        desktop.pressHotKey();
        const auto card = desktop.waitForMap(app.pid(), *panel, 10000);
        if (!card || !desktop.waitForDamage(card->second, 10000)) {
            state.SkipWithError("no card was drawn after the hot key");
            return;
        }
        const double seconds = clock.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        total += seconds;
        // The card lands and goes before the next press.
        if (!desktop.waitForUnmap(card->first, 20000)) {
            state.SkipWithError("the card did not land");
            return;
        }
    }
    hotKeySeconds = total / double(state.iterations());
}

void screenshotAlone(benchmark::State& state)
{
    Desktop desktop;
    std::optional<Peer> factory = startWidgetFactory(desktop);
    if (!factory) {
        state.SkipWithError("gtk3-widget-factory did not show its window");
        return;
    }
    XcbWindowGrabber grabber;
    double total = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const auto shot = grabber.grab(factory->window, qint32(factory->process->pid()));
        const double seconds = clock.nsecsElapsed() / 1e9;
        if (!shot) {
            state.SkipWithError("the window could not be grabbed");
            return;
        }
        state.SetIterationTime(seconds);
        total += seconds;
    }
    screenshotSeconds = total / double(state.iterations());
}

// Seconds of CPU time, user and system, of every thread of `pid` so far.
double cpuSeconds(qint64 pid)
{
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    // After the name: state is field 3, utime 14 and stime 15.
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(::sysconf(_SC_CLK_TCK));
}

void idleCpu(benchmark::State& state, bool baseline)
{
    QProcess::execute(u"xdotool"_s, {u"mousemove"_s, u"10"_s, u"600"_s});  // away from the panel
    QTemporaryDir config;
    for (auto _ : state) {
        Desktop desktop;
        const QString program = baseline ? QString::fromUtf8(CORVALUME_BASELINE_WINDOW) : QString::fromUtf8(CORVALUME_APP);
        bench::StartedProcess started(program, baseline ? QStringList{u"--baseline-window"_s} : QStringList{},
                        {u"XDG_CONFIG_HOME="_s + config.path()});
        if (!desktop.waitForPanel(started.pid())) {
            state.SkipWithError("no window was mapped");
            return;
        }
        QThread::sleep(3);  // the start-up settles
        const double before = cpuSeconds(started.pid());
        constexpr int seconds = 30;
        QThread::sleep(seconds);
        const double used = cpuSeconds(started.pid()) - before;
        state.counters["cpu_ms_per_s"] = used * 1000 / seconds;
        (baseline ? idleBaseline : idleCorvalume) = used * 1000 / seconds;
    }
}

BENCHMARK(hotKeyToCardFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(screenshotAlone)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(idleCpu, corvalume_collapsed, false)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(idleCpu, empty_widgets_window, true)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    bench::runBenchmarks(argc, argv);
    if (hotKeySeconds > 0 && screenshotSeconds > 0)
        std::printf("hot key to card / screenshot alone: %.1f ms / %.1f ms = %.2f (aim: at most 1.3)\n",
                    hotKeySeconds * 1000, screenshotSeconds * 1000, hotKeySeconds / screenshotSeconds);
    if (idleCorvalume >= 0 && idleBaseline >= 0)
        std::printf("idle CPU, collapsed / empty Qt window: %.2f / %.2f ms per second (aim: no more)\n", idleCorvalume,
                    idleBaseline);
    return 0;
}
