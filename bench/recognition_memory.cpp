// The resident memory text recognition holds once it has run, and what a first recognition costs
// against a later one. The recognition module (and its engines) loads on first use, as in the
// application: this program reads its own memory (VmRSS, RssAnon, RssFile) before the first
// recognition of a rendered page of text, after it, and after a second one, and times both.
// Compare the growth with the application's own idle memory (bench_app_startup's rss_KiB).
// Runs without a desktop:  build/bench/bench_recognition_memory
#include "BenchSupport.h"
#include "Platform/Linux/ModuleTextRecognizer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>

#include <cstdio>
#include <map>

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

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QImage page = renderPage();
    ModuleTextRecognizer recognizer;

    const auto before = memory();
    QElapsedTimer timer;
    timer.start();
    const Result<QString> first = recognizer.recognize(page);
    const double firstMs = timer.nsecsElapsed() / 1e6;
    if (!first) {
        std::fprintf(stderr, "%s\n", qPrintable(first.error()));
        return 1;
    }
    const auto afterFirst = memory();
    timer.restart();
    const Result<QString> second = recognizer.recognize(page);
    const double secondMs = timer.nsecsElapsed() / 1e6;
    const auto afterSecond = memory();

    print("before the first recognition", before, before);
    print("after the first recognition", afterFirst, before);
    print("after a second recognition", afterSecond, before);
    std::printf("first recognition (module and engines load) %.0f ms, second %.0f ms, page of %d characters\n",
                firstMs, secondMs, second ? int(second->size()) : 0);
    return 0;
}
