// The detail page's heavy moments at the accessibility reader's limits (1,500 nodes, 250,000
// characters): filtering the tree on one keystroke, against a plain line scan of the same text and a
// quarter of a 60 Hz frame; and showing a 250,000-character text in the read-only view, against
// QPlainTextEdit::setPlainText alone.
#include "Models/CaptureResult.h"
#include "Views/CapturePreviewContent.h"
#include "Views/CapturePreviewView.h"
#include "Fakes/ManualScheduler.h"
#include "Views/Fonts.h"
#include "Views/ReadOnlyCaptureTextView.h"

#include <QApplication>
#include <QPlainTextEdit>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

using namespace corvalume;
using namespace Qt::StringLiterals;

namespace {

AXNode makeTree(int& nextId, int depth)
{
    AXNode node{.id = nextId, .role = u"AXGroup"_s, .title = u"Group %1 of the window"_s.arg(nextId),
                .value = u"Value text that an application might expose for element %1, with some words. "_s
                             .arg(nextId++)
                             .repeated(2)};
    for (int i = 0; i < 5 && nextId <= 1500 && depth < 5; ++i)
        node.children.push_back(makeTree(nextId, depth + 1));
    return node;
}

// The largest tree a capture holds: 1,500 nodes, about 250,000 characters of tree text.
const QString& largestTreeText()
{
    static const QString text = [] {
        int nextId = 1;
        CaptureResult capture{.appName = u"Bench"_s, .bundleIdentifier = u"bench"_s, .windowTitle = u"A window"_s};
        while (nextId <= 1500)
            capture.axTree.push_back(makeTree(nextId, 0));
        QString tree = capture.treeText();
        return tree.left(250'000);
    }();
    return text;
}

const QString& largestText()
{
    static const QString text = largestTreeText();
    return text;
}

void BM_FilterTreeKeystroke(benchmark::State& state)
{
    const QString& tree = largestTreeText();
    for (auto _ : state)
        benchmark::DoNotOptimize(filteredTree(tree, u"element 1"_s));
    state.counters["characters"] = double(tree.size());
}
BENCHMARK(BM_FilterTreeKeystroke)->Unit(benchmark::kMillisecond);

void BM_FilterTreeMatchingEveryLine(benchmark::State& state)
{
    const QString& tree = largestTreeText();
    for (auto _ : state)
        benchmark::DoNotOptimize(filteredTree(tree, u"e"_s));
}
BENCHMARK(BM_FilterTreeMatchingEveryLine)->Unit(benchmark::kMillisecond);

// The baseline: split at line feeds, keep the lines that contain the query in any case, join.
void BM_PlainLineScan(benchmark::State& state)
{
    const QString& tree = largestTreeText();
    for (auto _ : state) {
        QStringList kept;
        for (QStringView line : QStringView(tree).split(u'\n')) {
            if (line.contains(u"element 1"_s, Qt::CaseInsensitive))
                kept << line.toString();
        }
        benchmark::DoNotOptimize(kept.join(u'\n'));
    }
}
BENCHMARK(BM_PlainLineScan)->Unit(benchmark::kMillisecond);

// Showing a new text: two texts alternate so that every iteration replaces the content, then paints.
void BM_ReadOnlyViewShowsText(benchmark::State& state)
{
    const QString texts[] = {largestText(), largestText() + u"!"_s};
    ReadOnlyCaptureTextView view;
    view.resize(412, 300);
    view.show();
    int i = 0;
    for (auto _ : state) {
        view.setContent(texts[i++ % 2]);
        benchmark::DoNotOptimize(view.grab());
    }
}
BENCHMARK(BM_ReadOnlyViewShowsText)->Unit(benchmark::kMillisecond);

void BM_PlainTextEditSetPlainText(benchmark::State& state)
{
    const QString texts[] = {largestText(), largestText() + u"!"_s};
    QPlainTextEdit view;
    view.resize(412, 300);
    view.show();
    int i = 0;
    for (auto _ : state) {
        view.setPlainText(texts[i++ % 2]);
        benchmark::DoNotOptimize(view.grab());
    }
}
BENCHMARK(BM_PlainTextEditSetPlainText)->Unit(benchmark::kMillisecond);

// The text tab of a capture whose accessibility text is at the reader's limit: built, laid out, painted.
void BM_TextTabLargestText(benchmark::State& state)
{
    ManualScheduler scheduler;
    CapturePreviewView view(scheduler);
    view.resize(412, 300);
    view.show();
    for (auto _ : state) {
        CaptureResult capture{.appName = u"Bench"_s};
        capture.accessibilityText = largestText();
        view.setInputs(capture, CaptureTab::text, true, false);
        benchmark::DoNotOptimize(view.grab());
    }
}
BENCHMARK(BM_TextTabLargestText)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's time per iteration so that the ratios can be printed at the end.
class RatioReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (!run.error_occurred && run.iterations > 0)
                milliseconds[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::optional<double> time(const std::string& name) const
    {
        const auto found = milliseconds.find(name);
        return found == milliseconds.end() ? std::nullopt : std::optional(found->second);
    }
    std::map<std::string, double> milliseconds;
};

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Fonts::registerApplicationFonts();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    constexpr double quarterFrame = 1000.0 / 60 / 4;
    const auto filter = reporter.time("BM_FilterTreeKeystroke");
    const auto every = reporter.time("BM_FilterTreeMatchingEveryLine");
    const auto scan = reporter.time("BM_PlainLineScan");
    const auto view = reporter.time("BM_ReadOnlyViewShowsText");
    const auto plain = reporter.time("BM_PlainTextEditSetPlainText");
    std::printf("\ncharacters of the tree text: %lld\n", static_cast<long long>(largestTreeText().size()));
    if (filter && scan)
        std::printf("tree filter per keystroke: %.2f ms = %.2f of a quarter 60 Hz frame (aim <= 1), %.2fx a plain "
                    "line scan (%.2f ms)\n",
                    *filter, *filter / quarterFrame, *filter / *scan, *scan);
    if (every)
        std::printf("tree filter keeping every line: %.2f ms = %.2f of a quarter frame\n", *every, *every / quarterFrame);
    if (const auto textTab = reporter.time("BM_TextTabLargestText"))
        std::printf("text tab with 250,000 characters: %.2f ms\n", *textTab);
    if (view && plain)
        std::printf("showing 250,000 characters: %.2f ms = %.2fx QPlainTextEdit::setPlainText (%.2f ms; aim <= 2)\n",
                    *view, *view / *plain, *plain);
    benchmark::Shutdown();
    return 0;
}
