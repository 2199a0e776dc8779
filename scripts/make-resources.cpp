// Generates the sounds and pictures in resources/: three synthesised shutter recordings of distinct
// character (WAV, 44.1 kHz, 16-bit mono) and three simple camera drawings (PNG, transparent). The output is
// deterministic, so running it again gives the same files. Built and run by scripts/make-resources.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int rate = 44100;
constexpr double pi = 3.14159265358979323846;

using Signal = std::vector<double>;

// A fixed-seed generator, so every run writes the same noise.
struct Noise {
    uint32_t state;
    double next()
    {
        state = state * 1664525u + 1013904223u;
        return double(state >> 8) / double(1u << 23) - 1.0;
    }
};

Signal silence(double seconds)
{
    return Signal(size_t(seconds * rate), 0.0);
}

// White noise with a fast attack and an exponential decay, added at `start`.
void addNoiseBurst(Signal& out, Noise& noise, double start, double amplitude, double decaySeconds)
{
    const size_t first = size_t(start * rate);
    for (size_t i = first; i < out.size(); ++i) {
        const double t = double(i - first) / rate;
        const double attack = std::min(1.0, t / 0.0003);
        out[i] += amplitude * attack * std::exp(-t / decaySeconds) * noise.next();
    }
}

// A decaying sine, added at `start`.
void addTone(Signal& out, double start, double frequency, double amplitude, double decaySeconds,
             double endFrequency = 0)
{
    const size_t first = size_t(start * rate);
    double phase = 0;
    for (size_t i = first; i < out.size(); ++i) {
        const double t = double(i - first) / rate;
        const double f = endFrequency > 0 ? frequency + (endFrequency - frequency) * std::min(1.0, t / 0.03)
                                          : frequency;
        phase += 2 * pi * f / rate;
        out[i] += amplitude * std::exp(-t / decaySeconds) * std::sin(phase);
    }
}

// A two-pole resonator: rings at `frequency` for longer as `sharpness` approaches 1.
Signal resonate(const Signal& in, double frequency, double sharpness)
{
    Signal out(in.size());
    const double c = 2 * sharpness * std::cos(2 * pi * frequency / rate);
    const double r2 = sharpness * sharpness;
    double y1 = 0, y2 = 0;
    for (size_t i = 0; i < in.size(); ++i) {
        const double y = (1 - sharpness) * in[i] + c * y1 - r2 * y2;
        out[i] = y;
        y2 = y1;
        y1 = y;
    }
    return out;
}

Signal highPass(const Signal& in, double cutoff)
{
    Signal out(in.size());
    const double a = 1.0 / (1.0 + 2 * pi * cutoff / rate);
    double previousIn = 0, previousOut = 0;
    for (size_t i = 0; i < in.size(); ++i) {
        previousOut = a * (previousOut + in[i] - previousIn);
        previousIn = in[i];
        out[i] = previousOut;
    }
    return out;
}

void mix(Signal& into, const Signal& from, double gain)
{
    for (size_t i = 0; i < into.size() && i < from.size(); ++i)
        into[i] += gain * from[i];
}

// Scales to the given peak and fades the last few milliseconds out, so playback never ends in a click.
void finish(Signal& s, double peak)
{
    double highest = 0;
    for (double v : s)
        highest = std::max(highest, std::abs(v));
    const size_t fade = size_t(0.008 * rate);
    for (size_t i = 0; i < s.size(); ++i) {
        s[i] *= peak / std::max(highest, 1e-9);
        if (i + fade >= s.size())
            s[i] *= double(s.size() - i) / fade;
    }
}

// A mirrorless camera's focal-plane shutter: two curtains, 55 ms apart, each a crisp metallic click over a
// low thump, then a short rattle of the mechanism resetting.
Signal focalPlaneShutter()
{
    Noise noise{0x5eed0001u};
    Signal s = silence(0.20);
    Signal clicks = silence(0.20);
    addNoiseBurst(clicks, noise, 0.000, 1.0, 0.004);
    addNoiseBurst(clicks, noise, 0.055, 1.2, 0.005);
    for (double t : {0.110, 0.124, 0.141})
        addNoiseBurst(clicks, noise, t, 0.25, 0.002);
    mix(s, resonate(clicks, 3200, 0.992), 6.0);
    mix(s, resonate(clicks, 5100, 0.996), 4.0);
    mix(s, highPass(clicks, 1500), 0.5);
    addTone(s, 0.000, 140, 0.35, 0.015);
    addTone(s, 0.055, 110, 0.45, 0.020);
    finish(s, 0.9);
    return s;
}

// A leaf shutter in the lens: one quiet, high, very short tick as the blades open and close.
Signal leafShutter()
{
    Noise noise{0x5eed0002u};
    Signal s = silence(0.12);
    Signal ticks = silence(0.12);
    addNoiseBurst(ticks, noise, 0.000, 1.0, 0.0015);
    addNoiseBurst(ticks, noise, 0.012, 0.4, 0.0012);
    mix(s, resonate(ticks, 6200, 0.990), 5.0);
    mix(s, highPass(ticks, 3000), 0.6);
    addTone(s, 0.000, 2400, 0.08, 0.004);
    finish(s, 0.5);
    return s;
}

// A compact camera's electronic shutter effect: a falling chirp and a buzzy "shak", with the grainy, held
// samples of a small speaker's recording.
Signal compactShutter()
{
    Noise noise{0x5eed0003u};
    Signal s = silence(0.25);
    addTone(s, 0.000, 2000, 0.6, 0.030, 900);
    Signal shak = silence(0.25);
    addNoiseBurst(shak, noise, 0.080, 1.0, 0.035);
    mix(s, resonate(shak, 4000, 0.985), 3.0);
    for (size_t i = size_t(0.080 * rate); i < s.size(); ++i) {
        const double t = double(i) / rate - 0.080;
        const double square = std::sin(2 * pi * 300 * t) >= 0 ? 1.0 : -1.0;
        s[i] += 0.12 * square * std::exp(-t / 0.04);
    }
    for (size_t i = 0; i < s.size(); ++i)  // hold every fourth sample: about 11 kHz
        s[i] = s[i - i % 4];
    finish(s, 0.8);
    return s;
}

void put16(QByteArray& out, uint16_t v)
{
    out.append(char(v & 0xff)).append(char(v >> 8));
}

void put32(QByteArray& out, uint32_t v)
{
    put16(out, uint16_t(v & 0xffff));
    put16(out, uint16_t(v >> 16));
}

bool writeWav(const QString& path, const Signal& s)
{
    QByteArray out("RIFF");
    const uint32_t dataSize = uint32_t(s.size() * 2);
    put32(out, 36 + dataSize);
    out.append("WAVEfmt ");
    put32(out, 16);
    put16(out, 1);         // integer PCM
    put16(out, 1);         // mono
    put32(out, rate);
    put32(out, rate * 2);  // bytes per second
    put16(out, 2);         // bytes per frame
    put16(out, 16);        // bits per sample
    out.append("data");
    put32(out, dataSize);
    for (double v : s)
        put16(out, uint16_t(int16_t(std::lround(std::clamp(v, -1.0, 1.0) * 32767))));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(out) == out.size();
}

// Pictures: 312 x 196 pixels, four times the 78 x 49 frame the mascot holds them in.
constexpr int pictureWidth = 312;
constexpr int pictureHeight = 196;

const QColor ink(0x1d, 0x1f, 0x22);
const QColor leather(0x2b, 0x2c, 0x2f);
const QColor silverLight(0xe6, 0xe8, 0xeb);
const QColor silverDark(0x9a, 0x9e, 0xa5);

QBrush silver(const QRectF& r)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, silverLight);
    g.setColorAt(1, silverDark);
    return g;
}

void drawLens(QPainter& p, QPointF centre, double radius, bool silverRing)
{
    p.setPen(QPen(ink, 3));
    p.setBrush(silverRing ? silver(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius))
                          : QBrush(leather));
    p.drawEllipse(centre, radius, radius);
    p.setBrush(ink);
    p.drawEllipse(centre, radius * 0.78, radius * 0.78);
    QRadialGradient glass(centre - QPointF(radius * 0.2, radius * 0.2), radius * 0.62);
    glass.setColorAt(0, QColor(0x5b, 0x7f, 0xa8));
    glass.setColorAt(0.6, QColor(0x1c, 0x2c, 0x4a));
    glass.setColorAt(1, QColor(0x0b, 0x10, 0x1c));
    p.setPen(Qt::NoPen);
    p.setBrush(glass);
    p.drawEllipse(centre, radius * 0.6, radius * 0.6);
    p.setBrush(QColor(255, 255, 255, 150));
    p.drawEllipse(centre - QPointF(radius * 0.22, radius * 0.25), radius * 0.13, radius * 0.1);
}

// An interchangeable-lens body with a central viewfinder hump, dials either side and a large lens.
QImage mirrorlessCamera()
{
    QImage image(pictureWidth, pictureHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ink, 3));
    p.setBrush(silver(QRectF(60, 30, 90, 20)));
    p.drawRoundedRect(QRectF(46, 36, 34, 18), 5, 5);   // left dial
    p.drawRoundedRect(QRectF(230, 36, 34, 18), 5, 5);  // right dial
    QPainterPath hump;
    hump.moveTo(118, 58);
    hump.lineTo(132, 14);
    hump.lineTo(180, 14);
    hump.lineTo(194, 58);
    hump.closeSubpath();
    p.setBrush(silver(QRectF(118, 14, 76, 44)));
    p.drawPath(hump);
    p.setBrush(silver(QRectF(20, 50, 272, 40)));
    p.drawRoundedRect(QRectF(20, 50, 272, 40), 12, 12);  // top plate
    p.setBrush(leather);
    p.drawRoundedRect(QRectF(20, 78, 272, 104), 14, 14);  // body
    p.drawRoundedRect(QRectF(14, 80, 44, 100), 16, 16);   // grip
    p.setBrush(QColor(0xc8, 0x2a, 0x2a));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(34, 96), 5, 5);  // front dial mark
    drawLens(p, QPointF(156, 124), 64, false);
    return image;
}

// A fixed-lens rangefinder: wide, silver above and black below, a viewfinder window and a small lens.
QImage rangefinderCamera()
{
    QImage image(pictureWidth, pictureHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ink, 3));
    p.setBrush(silver(QRectF(200, 26, 56, 20)));
    p.drawRoundedRect(QRectF(200, 26, 56, 20), 4, 4);  // shutter-speed dial
    p.drawRoundedRect(QRectF(56, 32, 40, 14), 4, 4);   // hot shoe
    p.setBrush(silver(QRectF(12, 42, 288, 60)));
    p.drawRoundedRect(QRectF(12, 42, 288, 142), 18, 18);
    p.setBrush(leather);
    p.drawRect(QRectF(13.5, 100, 285, 62));
    p.setBrush(QColor(0x36, 0x4d, 0x66));
    p.drawRoundedRect(QRectF(32, 56, 58, 32), 5, 5);  // viewfinder window
    p.setBrush(QColor(0xf1, 0xf3, 0xf5));
    p.drawRoundedRect(QRectF(104, 60, 20, 16), 3, 3);  // rangefinder light window
    drawLens(p, QPointF(196, 124), 46, true);
    return image;
}

// A pocket compact: a rounded silver slab with a flash, a small window and a retracting lens barrel.
QImage compactCamera()
{
    QImage image(pictureWidth, pictureHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ink, 3));
    p.setBrush(silver(QRectF(220, 22, 40, 14)));
    p.drawRoundedRect(QRectF(222, 24, 40, 16), 6, 6);  // shutter button
    p.setBrush(silver(QRectF(16, 34, 280, 150)));
    p.drawRoundedRect(QRectF(16, 34, 280, 150), 34, 34);
    p.setBrush(QColor(0xfb, 0xf7, 0xe4));
    p.drawRoundedRect(QRectF(38, 52, 64, 24), 5, 5);  // flash
    p.setBrush(QColor(0x36, 0x4d, 0x66));
    p.drawRoundedRect(QRectF(116, 54, 26, 20), 4, 4);  // optical viewfinder
    p.setBrush(silver(QRectF(136, 62, 140, 120)));
    p.drawEllipse(QPointF(200, 120), 56, 56);  // barrel, outer step
    drawLens(p, QPointF(200, 120), 42, true);
    return image;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-resources OUTPUT_DIR\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    bool ok = writeWav(out.filePath(QStringLiteral("CaptureShutter.wav")), focalPlaneShutter())
              && writeWav(out.filePath(QStringLiteral("CaptureShutterX100S.wav")), leafShutter())
              && writeWav(out.filePath(QStringLiteral("CaptureShutterFinePixF11.wav")), compactShutter())
              && mirrorlessCamera().save(out.filePath(QStringLiteral("CameraXT3.png")), "PNG")
              && rangefinderCamera().save(out.filePath(QStringLiteral("CameraX100S.png")), "PNG")
              && compactCamera().save(out.filePath(QStringLiteral("CameraFinePixF11.png")), "PNG");
    if (!ok) {
        std::fprintf(stderr, "make-resources: could not write into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
