// Batch preparation at the accessibility reader's limits (8 shots of 250,000 characters of text and a
// 1,500-node tree each), compared in one run with the floor: a single pass that only counts the grapheme
// clusters of the same inputs. Also the rich pasteboard item of one 2880 × 1800 screenshot.
#include "BenchSupport.h"
#include "Services/ImageDecodingLimit.h"
#include "Models/CaptureBatch.h"
#include "Services/CaptureClipboardService.h"
#include "Support/UnicodeText.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <chrono>

using namespace corvalume;
using namespace Qt::StringLiterals;

namespace {

constexpr int kShots = 8;
constexpr int kTextCharacters = 250'000;
constexpr int kNodes = 1'500;

// Text as screens show it: mostly ASCII, accents, an emoji now and then, repeated boilerplate lines.
QString readerText(int shot)
{
    QString text;
    text.reserve(kTextCharacters + 200);
    for (int line = 0; text.size() < kTextCharacters; ++line) {
        if (line % 7 == 0)
            text += u"Navigation \u00b7 Home \u00b7 Settings \u00b7 Help \u2014 shared header line\n"_s;
        else if (line % 11 == 0)
            text += u"Caf\u00e9 na\u00efve r\u00e9sum\u00e9 \U0001F600 line %1 of shot %2\n"_s.arg(line).arg(shot);
        else
            text += u"Paragraph %1 of shot %2 with ordinary words that a window would show.\n"_s.arg(line).arg(shot);
    }
    text.truncate(kTextCharacters);
    return text;
}

// Builds the tree depth-first in pre-order, numbering nodes from the shared counter `next`. Every
// property comes from the id: for id 6, the role is roles[1] (AXButton), roleDescription is empty
// because 6 % 3 == 0, help is empty, and isSettable is true.
AXNode treeNode(int& next, int depth)
{
    static const QStringList roles = {u"AXGroup"_s, u"AXButton"_s, u"AXStaticText"_s, u"AXLink"_s, u"AXTextField"_s};
    const int id = next++;
    AXNode node{.id = id,
                .role = roles[id % roles.size()],
                .roleDescription = id % 3 ? u"group"_s : QString(),
                .title = u"Element %1 caf\u00e9"_s.arg(id),
                .value = id % 5 == 0 ? u"first line\nsecond line of value %1"_s.arg(id) : u"value %1"_s.arg(id),
                .help = id % 4 == 0 ? u"Help for element %1"_s.arg(id) : QString(),
                .url = id % 9 == 0 ? u"https://example.org/page/%1"_s.arg(id) : QString(),
                .isSettable = id % 6 == 0};
    // The check on `next` runs before each child, so ids never pass kNodes. Depth stops at 5, so a
    // node at depth 1 can hold 1 + 6 + 36 + 216 + 1296 = 1555 nodes.
    for (int i = 0; i < 6 && next <= kNodes && depth < 5; ++i)
        node.children.push_back(treeNode(next, depth + 1));
    return node;
}

std::vector<CaptureResult> readerLimitShots()
{
    std::vector<CaptureResult> shots;
    for (int s = 0; s < kShots; ++s) {
        CaptureResult c;
        c.appName = u"Bench App %1"_s.arg(s);
        c.windowTitle = u"A document \u2014 window %1"_s.arg(s);
        c.accessibilityText = readerText(s);
        c.ocrText = s % 2 ? u"Recognised words of shot %1"_s.arg(s) : QString();
        int next = 1;
        // The root's first child alone has room for the 1,499 remaining ids, so with these limits
        // this loop adds one root.
        while (next <= kNodes)
            c.axTree.push_back(treeNode(next, 0));
        c.warnings = {u"Accessibility content is what this app exposes for the selected window."_s};
        shots.push_back(std::move(c));
    }
    return shots;
}

const std::vector<CaptureResult>& shots()
{
    // The shots are built on the first call and shared by every benchmark afterwards.
    static const std::vector<CaptureResult> prepared = readerLimitShots();
    return prepared;
}

// The floor: every character of every input counted once, nothing built.
qsizetype countInputs(const std::vector<CaptureResult>& captures)
{
    qsizetype total = 0;
    for (const CaptureResult& c : captures) {
        for (const QString* field : {&c.appName, &c.windowTitle, &c.accessibilityText, &c.ocrText, &c.importedText})
            total += text::characterCount(*field);
        for (const QString& note : c.warnings)
            total += text::characterCount(note);
        // An explicit stack replaces recursion. Visiting order doesn't matter because only a sum
        // is kept, and the pointers stay valid because nothing changes the tree during the walk.
        std::vector<const AXNode*> stack;
        for (const AXNode& root : c.axTree)
            stack.push_back(&root);
        while (!stack.empty()) {
            const AXNode* n = stack.back();
            stack.pop_back();
            for (const QString* field : {&n->role, &n->roleDescription, &n->title, &n->value,
                                         &n->elementDescription, &n->help, &n->url, &n->placeholder})
                total += text::characterCount(*field);
            for (const AXNode& child : n->children)
                stack.push_back(&child);
        }
    }
    return total;
}

double secondsOf(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double floorSeconds()
{
    // Measured once per process as the best of five runs, starting from a 1e9-second sentinel, so
    // both batch styles are divided by the same floor.
    static const double best = [] {
        double fastest = 1e9;
        for (int i = 0; i < 5; ++i)
            fastest = std::min(fastest, secondsOf([] { benchmark::DoNotOptimize(countInputs(shots())); }));
        return fastest;
    }();
    return best;
}

void BM_CountingFloor(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(countInputs(shots()));
    // This extra count runs after the timed loop, so it adds nothing to the reported time.
    state.counters["characters"] = double(countInputs(shots()));
}
BENCHMARK(BM_CountingFloor)->Unit(benchmark::kMillisecond);

// What the preparer does on its thread: check the screenshots, then build the batch.
void BM_PrepareBatch(benchmark::State& state)
{
    const auto style = BatchContextStyle(state.range(0));
    double fastest = 1e9;
    qsizetype characters = 0;
    for (auto _ : state) {
        // Only this closure is timed. UseManualTime makes the value passed to SetIterationTime the
        // reported time, so the loop's own bookkeeping is left out.
        const double seconds = secondsOf([&] {
            const QSet<QUuid> unavailable = CaptureClipboardService::unavailableImageIDs(shots());
            const CaptureBatch batch(shots(), style, unavailable);
            // Overwritten each iteration; the counter reports the last batch's count.
            characters = batch.characterCount();
            benchmark::DoNotOptimize(batch.contextText().size());
        });
        state.SetIterationTime(seconds);
        fastest = std::min(fastest, seconds);
    }
    state.SetLabel(style == BatchContextStyle::compact ? "compact" : "full");
    state.counters["floor_ms"] = floorSeconds() * 1e3;
    // The fastest iteration over the floor's best run, for example 12 ms against 3 ms gives 4.
    state.counters["times_floor"] = fastest / floorSeconds();
    state.counters["characters"] = double(characters);
}
BENCHMARK(BM_PrepareBatch)
    ->Arg(int(BatchContextStyle::compact))
    ->Arg(int(BatchContextStyle::full))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_RichShotItem(benchmark::State& state)
{
    // Copies the first shot so the PNG can be attached while the shared shots stay const.
    CaptureResult capture = shots().front();
    capture.pngData = bench::screenshotPng();
    qsizetype bytes = 0;
    for (auto _ : state) {
        const PasteboardItem item = CaptureClipboardService::makeItem(capture);
        // Reset each iteration so item_MB reflects a single item's flavours, not a running total.
        bytes = 0;
        for (const PasteboardFlavour& flavour : item.flavours())
            bytes += flavour.data.size();
        benchmark::DoNotOptimize(bytes);
    }
    // Divided by 1e6, so these are decimal megabytes.
    state.counters["png_MB"] = double(capture.pngData->size()) / 1e6;
    state.counters["item_MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_RichShotItem)->Unit(benchmark::kMillisecond);

void BM_ValidatedPreview(benchmark::State& state)
{
    const QByteArray png = bench::screenshotPng();
    for (auto _ : state)
        benchmark::DoNotOptimize(CaptureClipboardService::validatedPreview(png));
}
BENCHMARK(BM_ValidatedPreview)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // Set before QGuiApplication is constructed, so the benchmarks run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    corvalume::installImageDecodingLimit();
    QGuiApplication app(argc, argv);  // fonts for the drawn screenshot
    return bench::runBenchmarks(argc, argv);
}
