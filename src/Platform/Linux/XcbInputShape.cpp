/*
 * Sends shape and configure requests for Qt's own windows over Qt's X connection, flushing each
 * batch at once.
 */
#include "Platform/Linux/XcbInputShape.h"

#include <QGuiApplication>
#include <qpa/qplatformwindow.h>
#include <QWindow>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <cmath>
#include <vector>

using namespace Qt::StringLiterals;

namespace corvalume {

void setXcbInputShape(QWindow& window, const QRegion& region)
{
    if (QGuiApplication::platformName() != "xcb"_L1 || !window.handle())
        return;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c)
        return;
    // Qt scales the window's own logical coordinates to its device pixels.
    const qreal ratio = window.devicePixelRatio();
    std::vector<xcb_rectangle_t> rectangles;
    for (const QRect& r : region) {
        // Left and top round down, and right and bottom (one past the edge) round up, so every
        // device pixel a rectangle touches is covered. At ratio 1.5, a rectangle from x 1 to 2
        // becomes 1 to 5, which is 4 pixels wide.
        const int left = int(std::floor(r.left() * ratio)), top = int(std::floor(r.top() * ratio));
        const int right = int(std::ceil((r.right() + 1) * ratio)), bottom = int(std::ceil((r.bottom() + 1) * ratio));
        rectangles.push_back({qint16(left), qint16(top), quint16(right - left), quint16(bottom - top)});
    }
    // SET replaces the whole input shape, so with no rectangles the window takes no pointer input.
    xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, xcb_window_t(window.winId()),
                         0, 0, quint32(rectangles.size()), rectangles.data());
    xcb_flush(c);
}

void announceXcbShape(QWindow& window)
{
    if (QGuiApplication::platformName() != "xcb"_L1 || !window.handle())
        return;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c)
        return;
    // A pixel aside and back where Qt placed it: configuring it where it is would not be reported.
    const QPoint at = window.handle()->geometry().topLeft();
    const xcb_window_t id = xcb_window_t(window.winId());
    // The second request puts the window back where it was.
    for (const int x : {at.x() + 1, at.x()}) {
        const quint32 values[] = {quint32(x), quint32(at.y())};
        xcb_configure_window(c, id, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    }
    xcb_flush(c);
}

}  // namespace corvalume
