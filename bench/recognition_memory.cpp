// The resident memory text recognition holds once it has run, what releasing its idle engines gives
// back, and what a first recognition costs against a later one. The recognition module (and its
// engines) loads on first use, as in the application: this program reads its own memory (VmRSS,
// RssAnon, RssFile) before the first recognition of a rendered page of text, after it, after a second
// one and after each release, and times every recognition. Then, round after round, it releases the
// engines and times the next recognition (the engines set up again, the module already loaded) against
// the warm one after it, so the ratios compare neighbours within one run.
// Compare the growth with the application's own idle memory (bench_app_startup's rss_KiB).
// Runs without a desktop:  build/bench/bench_recognition_memory [rounds]
#include "BenchSupport.h"
#include "Platform/Linux/ModuleTextRecognizer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

using namespace corvalume;
using namespace Qt::StringLiterals;

namespace {

// VmRSS, RssAnon and RssFile of this process, in KiB.
std::map<QByteArray, long> memory()
{
    std::map<QByteArray, long> values;
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return values;
    for (const QByteArray& line : status.readAll().split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && (line.startsWith("Rss") || line.startsWith("VmRSS")))
            values[line.left(colon)] = line.mid(colon + 1).trimmed().split(' ').front().toLong();
    }
    return values;
}

QImage renderPage()
{
    static const QStringList words = {u"capture"_s, u"window"_s, u"the"_s, u"text"_s, u"of"_s, u"shelf"_s,
                                      u"invoice"_s, u"total"_s, u"recognition"_s, u"context"_s, u"paste"_s};
    return bench::textPage(words);
}

void print(const char* when, const std::map<QByteArray, long>& values, const std::map<QByteArray, long>& base)
{
    const auto value = [](const std::map<QByteArray, long>& m, const char* key) {
        const auto it = m.find(key);
        return it == m.end() ? 0L : it->second;
    };
    std::printf("%-36s VmRSS %7ld KiB (%+7ld)  RssAnon %7ld KiB (%+7ld)  RssFile %7ld KiB (%+7ld)\n", when,
                value(values, "VmRSS"), value(values, "VmRSS") - value(base, "VmRSS"), value(values, "RssAnon"),
                value(values, "RssAnon") - value(base, "RssAnon"), value(values, "RssFile"),
                value(values, "RssFile") - value(base, "RssFile"));
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const QImage page = renderPage();
    ModuleTextRecognizer recognizer;

    QElapsedTimer timer;
    bool failed = false;
    const auto timed = [&] {
        timer.restart();
        const Result<QString> text = recognizer.recognize(page);
        const double ms = timer.nsecsElapsed() / 1e6;
        if (!text) {
            std::fprintf(stderr, "%s\n", qPrintable(text.error()));
            failed = true;
        }
        return ms;
    };

    const auto before = memory();
    const double firstMs = timed();
    if (failed)
        return 1;
    const auto afterFirst = memory();
    const double secondMs = timed();
    const auto afterSecond = memory();
    print("before the first recognition", before, before);
    print("after the first recognition", afterFirst, before);
    print("after a second recognition", afterSecond, before);

    std::vector<double> nextFirst, warm;
    for (int round = 1; round <= rounds && !failed; ++round) {
        recognizer.releaseIdle();
        const auto released = memory();
        const double coldMs = timed();
        const double warmMs = timed();
        const auto reloaded = memory();
        nextFirst.push_back(coldMs);
        warm.push_back(warmMs);
        print(qPrintable(u"round %1: after the release"_s.arg(round)), released, before);
        print(qPrintable(u"round %1: after two recognitions"_s.arg(round)), reloaded, before);
        std::printf("round %d: first after the release %.0f ms, warm %.0f ms (%.2fx)\n", round, coldMs, warmMs,
                    coldMs / warmMs);
    }
    recognizer.releaseIdle();
    const auto end = memory();
    print("after the last release", end, before);

    const auto rss = [](const std::map<QByteArray, long>& m) {
        const auto it = m.find("VmRSS");
        return it == m.end() ? 0L : it->second;
    };
    std::printf("\nfirst recognition (module and engines load) %.0f ms, second %.0f ms\n", firstMs, secondMs);
    std::printf("held after the second recognition: %.1f MiB; given back by the last release: %.1f MiB (%.0f%%)\n",
                (rss(afterSecond) - rss(before)) / 1024.0, (rss(afterSecond) - rss(end)) / 1024.0,
                100.0 * (rss(afterSecond) - rss(end)) / std::max(1L, rss(afterSecond) - rss(before)));
    const double coldMedian = median(nextFirst), warmMedian = median(warm);
    std::printf("medians over %d rounds: first after a release %.0f ms, warm %.0f ms\n", int(nextFirst.size()),
                coldMedian, warmMedian);
    std::printf("ratios: first after a release / warm %.2fx, very first / warm %.2fx, first after a release / very "
                "first %.2fx\n",
                coldMedian / warmMedian, firstMs / warmMedian, coldMedian / firstMs);
    return failed ? 1 : 0;
}
