// The derived texts of a capture at the accessibility reader's limits (1,500 nodes, 250,000 characters):
// they are computed afresh at every use, so they must stay cheap.
#include "Models/CaptureResult.h"

#include <benchmark/benchmark.h>

using namespace corvalume;

namespace {

// Builds the tree depth-first, giving each node the next id, until the id budget is reached or
// depth 6 is hit; with fan-out 4 the full tree to depth 6 would hold 5,461 nodes, so the budget of
// 1,500 is what stops it, and the first branches reach the full depth.
AXNode makeTree(int& nextId, int depth, int fanOut, int budget)
{
    // Each value is 160 characters plus a second line, so long and multi-line values both go
    // through the text builders.
    AXNode node{.id = nextId++, .role = QStringLiteral("AXGroup"), .roleDescription = QStringLiteral("group"),
                .title = QStringLiteral("Group %1").arg(nextId),
                .value = QString(160, u'x') + QStringLiteral("\nsecond line")};
    for (int i = 0; i < fanOut && nextId <= budget && depth < 6; ++i)
        node.children.push_back(makeTree(nextId, depth + 1, fanOut, budget));
    return node;
}

CaptureResult largeCapture()
{
    int nextId = 1;
    CaptureResult capture{.appName = QStringLiteral("Bench"), .bundleIdentifier = QStringLiteral("bench"),
                          .windowTitle = QStringLiteral("A window")};
    capture.axTree.push_back(makeTree(nextId, 0, 4, 1500));
    // 250,000 characters, the reader's text limit.
    capture.accessibilityText = QString(250000, u'a');
    capture.warnings = {QStringLiteral("One note."), QStringLiteral("Another note.")};
    return capture;
}

// The capture is built once outside the timed loop, so only contextText is measured; the nodes
// counter confirms the tree's size.
void BM_ContextText(benchmark::State& state)
{
    const CaptureResult capture = largeCapture();
    for (auto _ : state)
        benchmark::DoNotOptimize(capture.contextText());
    state.counters["nodes"] = static_cast<double>(capture.elementCount());
}
BENCHMARK(BM_ContextText)->Unit(benchmark::kMillisecond);

void BM_TreeText(benchmark::State& state)
{
    const CaptureResult capture = largeCapture();
    for (auto _ : state)
        benchmark::DoNotOptimize(capture.treeText());
}
BENCHMARK(BM_TreeText)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
