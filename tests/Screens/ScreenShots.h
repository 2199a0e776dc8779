#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QRectF>
#include <QRegion>
#include <QString>

#include <xcb/shape.h>

// What the desktop tests of the screen set-ups share: where the application's elements are on the root,
// the screen pictures they leave in acceptance/ of the build folder, and the pixel checks on them.
namespace corvalume {
class XcbConnection;
}

namespace corvalume::screens {

// Where an element of the application is on the root, from its frame as an accessibility session reports
// it. The application is a Qt one, whose accessibility extents are Qt's global coordinates, where the
// session reads root pixels: this undoes the session's conversion first.
QRect elementOnRoot(const QRectF& sessionFrame);

// The whole screen, also saved as acceptance/screens-NAME.png in the build folder; a test failure when it
// cannot be taken.
QImage takeScreen(const QString& name);
// Saves `picture` as acceptance/screens-NAME.png in the build folder; a test failure when it cannot.
void savePicture(const QString& name, const QImage& picture);
// A screen picture saved earlier under NAME; null when there is none.
QImage savedScreen(const QString& name);

// Whether a pixel leans towards magenta: the colour of the window the tests lay under the panel, where none
// of the application's own colours goes.
bool isMagenta(const QColor& colour);

// The magenta pixels inside the notch outline filling `frame`, at least `edge` pixels in from it.
int magentaPixels(const QImage& screen, const QRect& frame, int edge);
// The share (0 to 1) of the pixels inside the notch outline filling `frame`, at least `edge` pixels in from
// it, whose colour differs between `a` and `b` by more than `tolerance` in some channel.
double differingShare(const QImage& a, const QImage& b, const QRect& frame, int edge, int tolerance);

// The pixels of `area` of a window or the root as the server holds them (ARGB for a window with an alpha
// channel); null when the server does not answer, or at depths other than 24 and 32.
QImage imageOf(XcbConnection& x, quint32 drawable, const QRect& area);

// What the screen should show over a window: `background` (what lies below it, at the window's size) where
// the window shows nothing, its `own` pixels where its `bounding` shape lets them show and they are opaque,
// and no claim (transparent) over its blended edges. Under a compositor a window not yet opaque (by its
// `opacity`) shows nothing.
QImage expectedOver(const QImage& background, const QRegion& bounding, const QImage& own, double opacity,
                    bool compositing);
// The share of the pixels of `screen` that differ from `expected` by more than a little, where it claims (1
// when their sizes differ).
double mismatch(const QImage& screen, const QImage& expected);

// A window's shape of the given kind (bounding or input) as the server holds it, in the window's own
// coordinates; empty when the server does not answer.
QRegion windowShape(XcbConnection& x, quint32 window, xcb_shape_sk_t kind);

}  // namespace corvalume::screens
