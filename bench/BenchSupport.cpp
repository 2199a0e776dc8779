/*
 * Deterministic test pictures (a gradient-and-text screenshot encoded as PNG, a noisy photo-like
 * image, a page of words), memory readings parsed from /proc/self/status, a median, a counter
 * relating iteration time to a 60 Hz frame, a child process bound to an object's lifetime, and the
 * benchmark run that main() returns. The functions stand apart from each other. Only
 * resetPeakMemory and peakResidentBytes pair up: the reset starts the span that the peak covers.
 */
#include "BenchSupport.h"

#include <QBuffer>
#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>

#include <algorithm>
#include <fstream>
#include <string>

using namespace Qt::StringLiterals;

namespace corvalume::bench {

QByteArray screenshotPng(const StandInScreenshot& look)
{
    QImage image(look.size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, look.size.width(), look.size.height());
    gradient.setColorAt(0, look.topLeft);
    gradient.setColorAt(1, look.bottomRight);
    painter.fillRect(image.rect(), gradient);
    painter.setPen(look.ink);
    // Lines are drawn at baselines margin, margin + lineSpacing, and so on while below the height.
    // The defaults (height 1800, margin 40, spacing 28) give y = 40 … 1776, which is 63 lines,
    // each with its y in %1.
    for (int y = look.margin; y < look.size.height(); y += look.lineSpacing)
        painter.drawText(look.margin, y, look.line.arg(y));
    // Painting must end before the image is encoded, so the PNG holds the finished picture.
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

QImage photoLikeImage(QSize size)
{
    const int width = size.width(), height = size.height();
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, QColor(90, 140, 210));
    sky.setColorAt(0.6, QColor(200, 210, 220));
    sky.setColorAt(1, QColor(70, 90, 50));
    painter.fillRect(image.rect(), sky);
    // The fixed seed makes every run draw the same blobs and noise.
    QRandomGenerator random(42);
    for (int i = 0; i < 400; ++i) {
        QRadialGradient blob(random.bounded(width), random.bounded(height), 50 + random.bounded(400));
        blob.setColorAt(0, QColor(random.bounded(256), random.bounded(256), random.bounded(256), 160));
        blob.setColorAt(1, Qt::transparent);
        // Each blob is a random colour at alpha 160 in its centre, fading to transparent, blended
        // over the whole image.
        painter.fillRect(image.rect(), blob);
    }
    painter.end();
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Noise runs from -6 to +6 (bounded(13) gives 0–12). It is added equally to all three
            // channels and clamped to 0–255.
            const int n = int(random.bounded(13)) - 6;
            const QRgb p = line[x];
            line[x] = qRgb(qBound(0, qRed(p) + n, 255), qBound(0, qGreen(p) + n, 255), qBound(0, qBlue(p) + n, 255));
        }
    }
    return image;
}

namespace {

qint64 statusField(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string key;
    // Each line's first token is its key. Lines with another key are skipped up to their newline.
    while (status >> key) {
        qint64 kib = 0;
        // The value is in KiB, so "VmRSS: 5120 kB" gives 5120 × 1024 = 5242880 bytes. A missing or
        // unreadable key gives -1.
        if (key == field && status >> kib)
            return kib * 1024;
        status.ignore(1 << 16, '\n');
    }
    return -1;
}

}  // namespace

void resetPeakMemory()
{
    // Starts the span measured by peakResidentBytes.
    std::ofstream("/proc/self/clear_refs") << "5";
}

qint64 peakResidentBytes()
{
    return statusField("VmHWM:");
}

qint64 residentBytes()
{
    return statusField("VmRSS:");
}

QImage textPage(const QStringList& words)
{
    QImage image(1280, 800, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(u"DejaVu Sans"_s);
    font.setPixelSize(16);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // The fixed seed and the same recurrence give the same word order on every run. The upper bits
    // (seed >> 16) choose each word.
    quint32 seed = 7;
    for (int line = 0; line < 24; ++line) {
        QStringList text;
        for (int w = 0; w < 11; ++w) {
            seed = seed * 1103515245u + 12345u;
            text << words[(seed >> 16) % words.size()];
        }
        painter.drawText(48, 56 + line * 29, text.join(u' '));
    }
    return image;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    // The vector is a copy, so sorting does not touch the caller's. Index size/2 picks the upper
    // middle: {1,2,3,4} gives 3.
    return values.empty() ? 0 : values[values.size() / 2];
}

void reportShareOfFrame(benchmark::State& state)
{
    // kIsRate divides by elapsed time and kInvert takes the reciprocal, giving per-iteration time
    // ÷ frame. For example, 1000 iterations in 2 s is 2 ms each, which is 0.12 of 16.67 ms.
    state.counters["share_of_60Hz_frame"] = benchmark::Counter(
        double(state.iterations()) * frameSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

StartedProcess::StartedProcess(const QString& program, const QStringList& arguments, const QStringList& environment)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& entry : environment)
        env.insert(entry.section(u'=', 0, 0), entry.section(u'=', 1));
    m_process.setProcessEnvironment(env);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.setStandardErrorFile(QProcess::nullDevice());
    m_process.start(program, arguments);
    m_process.waitForStarted(10000);
}

StartedProcess::~StartedProcess()
{
    // A process that never started or has already exited needs no ending.
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    // Each wait allows up to 5 s, so destruction can block for up to 10 s.
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

int runBenchmarks(int argc, char** argv)
{
    // Initialize removes the benchmark flags from argc/argv. The function returns 0 whatever the
    // results.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace corvalume::bench
