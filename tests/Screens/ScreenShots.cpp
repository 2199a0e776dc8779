/*
 * Saves screen pictures under the build folder's acceptance directory, reads them back and
 * measures them. forEachInnerPixel walks the pixels inside the notch outline of a frame, and
 * magentaPixels and differingShare count over that walk. expectedOver builds what a window should
 * leave over a background, and mismatch compares the screen with it only where that picture has
 * alpha. imageOf and windowShape read pixels and shape rectangles from the X server.
 */
#include "ScreenShots.h"

#include "ApplicationDriving.h"

#include "Platform/Linux/XcbConnection.h"
#include "Support/ScreenSpace.h"
#include "Views/NotchSurface.h"

#include <QDir>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace corvalume::screens {

namespace {

// A name such as lock-i3lock-plain becomes acceptance/screens-lock-i3lock-plain.png in the build
// folder.
QString shotPath(const QString& name)
{
    return QString::fromUtf8(CORVALUME_BINARY_DIR) + u"/acceptance/screens-"_s + name + u".png"_s;
}

// Calls `visit` for every pixel of `image` inside the notch outline filling `frame` that lies at least
// `edge` pixels in from the outline.
void forEachInnerPixel(const QImage& image, const QRect& frame, int edge, const std::function<void(int x, int y)>& visit)
{
    // The outline is drawn at the frame's size from the origin, so mask coordinates are relative
    // to the frame, and points off the mask count as outside.
    QImage shape(frame.size(), QImage::Format_Grayscale8);
    shape.fill(0);
    {
        QPainter painter(&shape);
        painter.fillPath(NotchSurface::path(QRectF(QPointF(), QSizeF(frame.size()))), Qt::white);
    }
    const auto filled = [&](int x, int y) { return shape.rect().contains(x, y) && shape.pixelColor(x, y).red() > 0; };
    for (int y = 0; y < shape.height(); ++y) {
        for (int x = 0; x < shape.width(); ++x) {
            const QPoint onImage = frame.topLeft() + QPoint(x, y);
            // A pixel is visited only if the four diagonal points `edge` away are all inside the
            // outline; with edge 0 this is the pixel itself.
            if (image.rect().contains(onImage) && filled(x - edge, y - edge) && filled(x + edge, y - edge)
                && filled(x - edge, y + edge) && filled(x + edge, y + edge))
                visit(onImage.x(), onImage.y());
        }
    }
}

}  // namespace

QRect elementOnRoot(const QRectF& sessionFrame)
{
    const ScreenSpace space = ScreenSpace::current();
    // The session read Qt's coordinates q as root pixels and reported windowListFromRoot(q): find the q
    // that gives this frame through one of the screens.
    QRectF qt = space.qtFromWindowList(sessionFrame);
    // Each screen's candidate scales the frame's offset from that screen's origin by its ratio:
    // origin and primary at (0,0) with ratio 2 turn (10,20, 30x40) into (20,40, 60x80), kept only
    // if it maps back to the frame exactly.
    const QPointF primary = space.primaryScreen().topLeft();
    for (const ScreenSpace::Screen& screen : space.screens()) {
        const QPointF origin = screen.geometry.topLeft();
        const QRectF candidate(origin + (sessionFrame.topLeft() + primary - origin) * screen.ratio,
                               sessionFrame.size() * screen.ratio);
        if (space.windowListFromRoot(candidate) == sessionFrame) {
            qt = candidate;
            break;
        }
    }
    // When no screen maps back exactly, the qtFromWindowList result stands.
    return desktop::qtOnRoot(qt);
}

QImage takeScreen(const QString& name)
{
    EXPECT_TRUE(QDir().mkpath(QString::fromUtf8(CORVALUME_BINARY_DIR) + u"/acceptance"_s));
    desktop::saveScreen(shotPath(name));
    // Read back from the file, so the caller gets what was saved, as RGB32.
    return savedScreen(name);
}

void savePicture(const QString& name, const QImage& picture)
{
    EXPECT_TRUE(QDir().mkpath(QString::fromUtf8(CORVALUME_BINARY_DIR) + u"/acceptance"_s));
    EXPECT_TRUE(picture.save(shotPath(name))) << "could not save " << shotPath(name).toStdString();
}

QImage savedScreen(const QString& name)
{
    return QImage(shotPath(name)).convertToFormat(QImage::Format_RGB32);
}

bool isMagenta(const QColor& c)
{
    // Red and blue must each exceed green by more than 40: (200,30,200) counts, (200,170,200) does
    // not.
    return c.red() - c.green() > 40 && c.blue() - c.green() > 40;
}

int magentaPixels(const QImage& screen, const QRect& frame, int edge)
{
    int count = 0;
    forEachInnerPixel(screen, frame, edge, [&](int x, int y) { count += isMagenta(screen.pixelColor(x, y)); });
    return count;
}

double differingShare(const QImage& a, const QImage& b, const QRect& frame, int edge, int tolerance)
{
    int compared = 0, differing = 0;
    // Different sizes count as wholly different, as does a walk that compares no pixel.
    if (a.size() != b.size())
        return 1.0;
    forEachInnerPixel(a, frame, edge, [&](int x, int y) {
        const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
        ++compared;
        // A pixel differs when its largest channel gap exceeds `tolerance`: with 10, (100,100,100)
        // against (100,112,100) differs.
        if (std::max({std::abs(p.red() - q.red()), std::abs(p.green() - q.green()), std::abs(p.blue() - q.blue())})
            > tolerance)
            ++differing;
    });
    return compared ? double(differing) / compared : 1.0;
}

QImage expectedOver(const QImage& background, const QRegion& bounding, const QImage& own, double opacity,
                    bool compositing)
{
    QImage expected = background.convertToFormat(QImage::Format_ARGB32);
    if (compositing && opacity < 0.999)
        return expected;  // the compositor draws nothing of it until it is opaque
    // A mask of the bounding region decides which pixels take the window's own.
    QImage inside(expected.size(), QImage::Format_Grayscale8);
    inside.fill(0);
    {
        QPainter painter(&inside);
        for (const QRect& rect : bounding)
            painter.fillRect(rect, Qt::white);
    }
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            if (!inside.constScanLine(y)[x])
                continue;
            const QRgb pixel = own.pixel(x, y);
            // Without a compositor the window's pixel is drawn opaque whatever its alpha; with
            // one, only fully opaque pixels replace the background, partly transparent ones get
            // alpha 0 so mismatch skips them, and fully transparent ones keep the background.
            if (!compositing || qAlpha(pixel) == 255)
                expected.setPixel(x, y, pixel | 0xff000000u);
            else if (qAlpha(pixel) != 0)
                expected.setPixel(x, y, 0);
        }
    }
    return expected;
}

// The share of pixels with non-zero alpha in `expected` where some channel differs by more than
// 24; 1 on a size mismatch, 0 when no pixel is claimed.
double mismatch(const QImage& screen, const QImage& expected)
{
    if (screen.size() != expected.size())
        return 1;
    qsizetype claimed = 0, differing = 0;
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            const QRgb e = expected.pixel(x, y);
            if (qAlpha(e) == 0)
                continue;
            ++claimed;
            const QRgb s = screen.pixel(x, y);
            differing += std::abs(qRed(s) - qRed(e)) > 24 || std::abs(qGreen(s) - qGreen(e)) > 24
                || std::abs(qBlue(s) - qBlue(e)) > 24;
        }
    }
    return claimed ? double(differing) / double(claimed) : 0;
}

QImage imageOf(XcbConnection& x, quint32 drawable, const QRect& area)
{
    XcbReply<xcb_get_image_reply_t> reply(xcb_get_image_reply(
        x.get(),
        xcb_get_image(x.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, qint16(area.x()), qint16(area.y()),
                      quint16(area.width()), quint16(area.height()), ~0u),
        nullptr));
    // Only depths 24 and 32 are read; 32 is taken as premultiplied ARGB.
    if (!reply || (reply->depth != 24 && reply->depth != 32))
        return {};
    // Rows may be padded, so the stride is the data length per row: 40 rows in 16000 bytes give
    // 400.
    const int stride = xcb_get_image_data_length(reply.get()) / area.height();
    // A QImage built on these bytes does not own them; copy() gives it its own.
    return QImage(xcb_get_image_data(reply.get()), area.width(), area.height(), stride,
                  reply->depth == 32 ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32)
        .copy();
}

QRegion windowShape(XcbConnection& x, quint32 window, xcb_shape_sk_t kind)
{
    XcbReply<xcb_shape_get_rectangles_reply_t> reply(
        xcb_shape_get_rectangles_reply(x.get(), xcb_shape_get_rectangles(x.get(), window, kind), nullptr));
    QRegion region;
    // With no reply the shape is empty; otherwise it is the union of the returned rectangles.
    if (!reply)
        return region;
    const xcb_rectangle_t* r = xcb_shape_get_rectangles_rectangles(reply.get());
    for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply.get()); ++i)
        region += QRect(r[i].x, r[i].y, r[i].width, r[i].height);
    return region;
}

}  // namespace corvalume::screens
