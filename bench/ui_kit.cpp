// The UI kit's per-frame pieces: the panel outline at its largest size, filling and clipping with it at a
// Retina-like pixel ratio, and sampling the curves and springs that animations read every frame.
#include "BenchSupport.h"
#include "Support/Spring.h"
#include "Support/TimingCurve.h"
#include "Views/NotchActionStyle.h"
#include "Views/NotchSurface.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

using namespace corvalume;

namespace {

void surfacePath(benchmark::State& state)
{
    qreal height = 180;
    for (auto _ : state) {
        height = height >= 480 ? 180 : height + 1;  // a growing panel: a new outline each frame
        benchmark::DoNotOptimize(NotchSurface::path(QRectF(0, 0, 440, height)));
    }
}
BENCHMARK(surfacePath);

void surfaceFill(benchmark::State& state)
{
    QImage image(880, 960, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(NotchSurface::path(QRectF(0, 0, 440, 480)), Qt::black);
    }
}
BENCHMARK(surfaceFill)->Unit(benchmark::kMicrosecond);

void actionButtonPaint(benchmark::State& state)
{
    const bool pressed = state.range(0) != 0;
    QImage image(240, 66, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    const NotchActionStyle style{true};
    for (auto _ : state) {
        QPainter painter(&image);
        style.paint(painter, QRectF(0, 0, 120, 33), QStringLiteral("Copy image"), pressed);
    }
}
BENCHMARK(actionButtonPaint)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void curveAndSpringSample(benchmark::State& state)
{
    const TimingCurve curve = TimingCurve::easeInOut();
    SpringMotion spring({0.28, 0.78}, 0.0, 0.0);
    spring.retarget(1.0, 0.0);
    double t = 0;
    for (auto _ : state) {
        t = t > 1 ? 0 : t + 1.0 / 60;
        benchmark::DoNotOptimize(curve.value(t));
        benchmark::DoNotOptimize(spring.sample(t));
    }
}
BENCHMARK(curveAndSpringSample);

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
