// Assisted paste into real destinations, as a user pastes with "Paste image, then text" on: a shot copied, then
// Ctrl+V pressed with V held 120 ms from the X server's own keyboard device ("Xvfb keyboard"), as a physical
// keyboard sends it. For each destination, over several rounds, the median time from the press of V
//   - to the text in the destination (press_to_text_ms): its focused field shows the round's text, as the
//     field's own accessibility events tell (read again at each one), or, for a field without accessibility,
//     as the field writes what it holds to a file;
//   - to the copied item back on the clipboard (press_to_item_back_ms), and from the text to it
//     (text_to_item_back_ms);
// and the sentence each round ended with. Aims (a quiet two-core machine): the regular paste within 0.3 s of
// the press; the text within 1.2 s where no picture is taken, within 1.5 s of the picture where one is
// (Writer, a browser's editable page); the item back within 0.8 s of the text. On one core shared with a busy
// loop (taskset -c N for both), GNOME Text Editor's item back within 2 s of the press.
// Needs a desktop:  scripts/desktop-session build/bench/bench_assisted_paste
// Rounds per destination: CORVALUME_BENCH_ROUNDS (default 5); one destination: --benchmark_filter=NAME.
#include "BenchSupport.h"
#include "../tests/Desktop/KeyPresses.h"
#include "../tests/Desktop/PlainGtkTextView.h"

#include "App/AppServices.h"
#include "Platform/AccessibleFocusLookup.h"
#include "Platform/Linux/XcbConnection.h"
#include "Platform/Linux/XcbWindowProperties.h"
#include "Services/CaptureClipboardService.h"
#include "Support/ScreenshotImage.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <optional>

using namespace corvalume;
using namespace corvalume::desktop;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

struct Destination {
    const char* name;
    QString program;
    QStringList arguments;
    QStringList environment;
    bool accessible = true;  // false: its text is read from the file it writes (first argument after -c SCRIPT)
};

QString folderPath;  // the bench's own folder for settings, profiles and documents

std::vector<Destination> destinations()
{
    const QString page = folderPath + u"/page.html"_s;
    QFile html(page);
    if (html.open(QIODevice::WriteOnly))
        html.write("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Paste page</title></head>"
                   "<body><textarea autofocus rows=\"12\" cols=\"60\"></textarea></body></html>");
    // An editable page, as a web mail's or a chat's editor is: it takes the picture and the text. Its lines
    // stay in its one text, so that the text is read where the focus is.
    const QString editablePage = folderPath + u"/editable.html"_s;
    QFile editableHtml(editablePage);
    if (editableHtml.open(QIODevice::WriteOnly))
        editableHtml.write("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Editable page</title></head>"
                           "<body><div id=\"editor\" contenteditable=\"true\" style=\"white-space: pre-wrap; "
                           "min-height: 12em; border: 1px solid gray\"></div>"
                           "<script>document.getElementById(\"editor\").focus()</script></body></html>");
    const auto chromium = [&](const QString& profile, const QString& url) {
        return QStringList{u"--no-sandbox"_s, u"--no-first-run"_s, u"--disable-background-networking"_s,
                           u"--disable-component-update"_s, u"--disable-sync"_s, u"--disable-gpu"_s,
                           u"--user-data-dir="_s + folderPath + profile, u"--force-renderer-accessibility"_s,
                           u"--password-store=basic"_s, QUrl::fromLocalFile(url).toString()};
    };
    const QStringList ownSettings{u"XDG_CONFIG_HOME="_s + folderPath + u"/config"_s,
                                  u"XDG_DATA_HOME="_s + folderPath + u"/data"_s,
                                  u"XDG_STATE_HOME="_s + folderPath + u"/state"_s,
                                  u"XDG_CACHE_HOME="_s + folderPath + u"/cache"_s, u"GSETTINGS_BACKEND=memory"_s};
    for (const char* file : {"/mousepad.txt", "/editor.txt"}) {
        QFile document(folderPath + QString::fromLatin1(file));
        (void)document.open(QIODevice::WriteOnly);
    }
    return {
        {"gtk3_entry", u"gtk3-widget-factory"_s, {}, {}},
        {"mousepad", u"mousepad"_s, {folderPath + u"/mousepad.txt"_s}, ownSettings},
        {"gnome_text_editor", u"gnome-text-editor"_s, {u"--standalone"_s, folderPath + u"/editor.txt"_s}, ownSettings},
        {"qt_text_edit", QCoreApplication::applicationFilePath(), {u"--qt-text-edit"_s}, {}},
        {"writer", u"/usr/lib/libreoffice/program/soffice"_s,
         {u"-env:UserInstallation="_s + QUrl::fromLocalFile(folderPath + u"/writer"_s).toString(), u"--norestore"_s,
          u"--nologo"_s, u"--nolockcheck"_s, u"--writer"_s},
         {u"SAL_USE_VCLPLUGIN=gtk3"_s, u"GTK_THEME=Adwaita"_s}},
        {"chromium_text_area", u"/usr/bin/chromium"_s, chromium(u"/chromium"_s, page), {}},
        {"chromium_editable_page", u"/usr/bin/chromium"_s, chromium(u"/chromium-editable"_s, editablePage), {}},
        {"without_accessibility", u"/usr/bin/python3"_s,
         {u"-c"_s, QString::fromUtf8(plainGtkTextViewScript), folderPath + u"/plain.txt"_s}, {u"NO_AT_BRIDGE=1"_s},
         false},
    };
}

// Whether `pid` is `ancestor` or one of its descendants.
bool descendsFrom(qint64 pid, qint64 ancestor)
{
    for (int depth = 0; pid > 1 && depth < 16; ++depth) {
        if (pid == ancestor)
            return true;
        QFile stat(u"/proc/%1/stat"_s.arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray line = stat.readAll();
        pid = line.mid(line.lastIndexOf(')') + 2).split(' ').value(1).toLongLong();
    }
    return false;
}

// The client window of `pid` or of a process it started, once the window manager lists it.
std::optional<quint32> windowOf(qint64 pid, std::chrono::milliseconds timeout)
{
    XcbConnection x;
    const auto end = Clock::now() + timeout;
    while (x.isValid() && Clock::now() < end) {
        const std::vector<quint32> clients =
            XcbPropertyRequest(x, x.root(), x.atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 1024).values();
        for (quint32 window : clients) {
            const std::vector<quint32> owner =
                XcbPropertyRequest(x, window, x.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 1).values();
            if (!owner.empty() && descendsFrom(owner.front(), pid))
                return window;
        }
        QTest::qWait(100);
    }
    return std::nullopt;
}

qint32 windowPid(quint32 window)
{
    XcbConnection x;
    const std::vector<quint32> owner = XcbPropertyRequest(x, window, x.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 1).values();
    return owner.empty() ? 0 : qint32(owner.front());
}

bool run(const QString& program, const QStringList& arguments)
{
    return QProcess::execute(program, arguments) == 0;
}

QByteArray shotPng()
{
    QImage image(320, 200, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The text of the focused field of `pid`, read on a thread of its own while the event loop runs on (the
// application's services with it); none when there is no field.
std::optional<QString> focusedText(AccessibilityClient& client, qint32 pid)
{
    std::future<std::optional<QString>> read = std::async(std::launch::async, [&client, pid]() -> std::optional<QString> {
        const std::unique_ptr<AccessibilitySession> session = client.open(1s);
        const std::optional<AccessibleRef> window = session->focusedWindow(pid);
        const std::optional<AccessibleRef> field = window ? session->focusedElement(*window) : std::nullopt;
        const std::optional<AccessibleTexts> texts = field ? session->texts(*field, 1 << 20) : std::nullopt;
        return texts ? std::optional(texts->value) : std::nullopt;
    });
    while (read.wait_for(0s) != std::future_status::ready)
        QTest::qWait(2);
    return read.get();
}

struct Round {
    std::optional<double> toText;      // ms from the press
    std::optional<double> toItemBack;  // ms from the press
    QString ended;
};

double msSince(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

void pasteInto(benchmark::State& state, const Destination& destination)
{
    AppServices services;
    std::vector<AssistedPasteResult> results;
    std::optional<Clock::time_point> itemBackAt;
    services.assistedPaste.onResult = [&](const AssistedPasteResult& result) {
        itemBackAt = Clock::now();  // the copied item is put back before the result is told
        results.push_back(result);
    };
    const QString plainFile = destination.accessible ? QString() : destination.arguments.value(2);
    if (!plainFile.isEmpty())
        QFile::remove(plainFile);
    bench::StartedProcess app(destination.program, destination.arguments, destination.environment);
    const std::optional<quint32> window = windowOf(app.pid(), 90s);
    if (!window) {
        state.SkipWithError("the destination showed no window");
        return;
    }
    QTest::qWait(3000);  // it settles in
    run(u"xdotool"_s, {u"windowactivate"_s, u"--sync"_s, QString::number(*window)});
    const qint32 pid = windowPid(*window);
    if (destination.accessible) {
        const auto end = Clock::now() + 60s;
        while (Clock::now() < end && !focusedText(services.accessibility, pid))
            QTest::qWait(200);
        if (!focusedText(services.accessibility, pid)) {
            state.SkipWithError("the destination has no focused field");
            return;
        }
    }

    // The destination's changes, each read for the round's text.
    std::optional<Clock::time_point> changedAt;
    std::future<std::unique_ptr<AccessibilityClient::ChangeWatch>> opening =
        std::async(std::launch::async, [&] { return services.accessibility.openChangeWatch(); });
    const std::unique_ptr<AccessibilityClient::ChangeWatch> watch = opening.get();
    watch->start([&](const AccessibleChange& change) {
        if (change.kind == AccessibleChange::Kind::textInserted || change.kind == AccessibleChange::Kind::focused)
            changedAt = changedAt.value_or(Clock::now());
    });

    CaptureResult capture;
    capture.appName = u"Notes"_s;
    capture.windowTitle = u"Draft"_s;
    capture.pngData = shotPng();
    std::vector<Round> rounds;
    int round = 0;
    for (auto _ : state) {
        ++round;
        capture.accessibilityText = u"the text of bench round %1"_s.arg(round);
        const QString context = capture.contextText();
        const QString marker = context.trimmed().section(u'\n', -1);
        // Its own text, selected, so that the paste takes its place.
        run(u"xdotool"_s, {u"key"_s, u"ctrl+a"_s});
        QTest::qWait(300);
        results.clear();
        itemBackAt.reset();
        changedAt.reset();
        const PasteboardItem item = CaptureClipboardService::makeItem(capture);
        services.clipboard.clearContents();
        services.clipboard.write(item);
        if (!services.assistedPaste.arm(capture, ScreenshotImage::prepare(*capture.pngData), services.clipboard)) {
            state.SkipWithError("assisted paste did not arm");
            return;
        }
        QTest::qWait(1000);  // as a user goes from the copied shot to the destination
        sendKey("Control_L", true, KeySource::keyboard);
        QTest::qWait(30);
        sendKey("v", true, KeySource::keyboard);
        const Clock::time_point pressed = Clock::now();
        QTest::qWait(120);
        sendKey("v", false, KeySource::keyboard);
        QTest::qWait(30);
        sendKey("Control_L", false, KeySource::keyboard);

        // The text: at the first change of the destination's after which its field holds the round's text.
        Round seen;
        const auto textThere = [&] {
            if (!destination.accessible) {
                QFile file(plainFile);
                return file.open(QIODevice::ReadOnly) && QString::fromUtf8(file.readAll()).contains(marker);
            }
            return focusedText(services.accessibility, pid).value_or(QString()).contains(marker);
        };
        const auto end = pressed + 30s;
        while (Clock::now() < end && !(seen.toText && !results.empty() && !services.assistedPaste.isPasting())) {
            if (!seen.toText) {
                const std::optional<Clock::time_point> change = std::exchange(changedAt, std::nullopt);
                const Clock::time_point polled = Clock::now();
                if ((!destination.accessible || change || msSince(pressed, polled) > 3000) && textThere())
                    seen.toText = msSince(pressed, destination.accessible && change ? *change : polled);
            }
            QTest::qWait(destination.accessible ? 20 : 5);
        }
        seen.toItemBack = itemBackAt ? std::optional(msSince(pressed, *itemBackAt)) : std::nullopt;
        seen.ended = results.empty() ? u"(no result)"_s
                                     : results.front().message().isEmpty() ? u"(every stage taken)"_s
                                                                            : results.front().message();
        state.SetIterationTime((seen.toItemBack.value_or(30000)) / 1000);
        std::fprintf(stderr, "%s round %d: text %s ms, item back %s ms: %s\n", destination.name, round,
                     seen.toText ? qPrintable(QString::number(*seen.toText, 'f', 0)) : "never",
                     seen.toItemBack ? qPrintable(QString::number(*seen.toItemBack, 'f', 0)) : "never",
                     qPrintable(seen.ended));
        rounds.push_back(seen);
        QTest::qWait(1000);  // as a user looks at what arrived
    }
    std::vector<double> toText, toItemBack, textToItem;
    int missed = 0;
    for (const Round& r : rounds) {
        if (r.toText)
            toText.push_back(*r.toText);
        else
            ++missed;
        if (r.toItemBack)
            toItemBack.push_back(*r.toItemBack);
        if (r.toText && r.toItemBack)
            textToItem.push_back(*r.toItemBack - *r.toText);
    }
    state.counters["press_to_text_ms"] = bench::median(toText);
    state.counters["press_to_item_back_ms"] = bench::median(toItemBack);
    state.counters["text_to_item_back_ms"] = bench::median(textToItem);
    state.counters["rounds_without_text"] = missed;
}

int roundsPerDestination()
{
    const int rounds = qEnvironmentVariableIntValue("CORVALUME_BENCH_ROUNDS");
    return rounds > 0 ? rounds : 5;
}

}  // namespace

int main(int argc, char** argv)
{
    // The Qt text edit destination is this program started again.
    if (argc > 1 && qstrcmp(argv[1], "--qt-text-edit") == 0) {
        QApplication app(argc, argv);
        QTextEdit edit;
        edit.setWindowTitle(u"Qt notes"_s);
        edit.setAccessibleName(u"Notes"_s);
        edit.resize(500, 300);
        edit.show();
        return app.exec();
    }
    QTemporaryDir folder;
    folderPath = folder.path();
    qputenv("XDG_CONFIG_HOME", (folderPath + u"/corvalume-config"_s).toUtf8());
    QApplication app(argc, argv);
    for (const Destination& destination : destinations()) {
        benchmark::RegisterBenchmark(destination.name, [destination](benchmark::State& state) { pasteInto(state, destination); })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(roundsPerDestination());
    }
    return bench::runBenchmarks(argc, argv);
}
