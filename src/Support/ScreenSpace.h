#pragma once

#include <QPointF>
#include <QRect>
#include <QRectF>

#include <vector>

namespace corvalume {

// The one converter between the spaces that meet on a desktop of several screens:
// - root pixels: the X root window's, as the X server reports windows and the pointer;
// - Qt global coordinates: device-independent pixels (points). Qt keeps each screen's top-left corner
//   where the root has it and divides the distances inside the screen by its device pixel ratio, so a
//   screen at ratio 2 is half as large in points as in pixels;
// - the window-list space: points with the origin at the primary screen's top-left corner, y down;
// - the layout space of the notch, panel, card and landing frames: points with the origin at the bottom-left
//   corner of the primary screen, y up, so a rectangle's top edge is y + height.
// The X backends take root pixels into the window-list space or Qt's; windows are placed and report where
// they are through the layout space. Nothing else converts.
class ScreenSpace {
public:
    // One screen as Qt sees it.
    struct Screen {
        QRect geometry;   // in Qt global coordinates
        double ratio = 1; // device pixel ratio: root pixels per point

        // Where the screen is on the root: the same top-left corner, `ratio` times the size.
        QRect rootGeometry() const;
    };

    // No screens: every conversion keeps its numbers.
    ScreenSpace() = default;
    // One screen at ratio 1, the primary, with `primaryScreen` its Qt geometry.
    explicit ScreenSpace(const QRect& primaryScreen);
    // The screens, the primary one first.
    explicit ScreenSpace(std::vector<Screen> screens);

    // The running application's screens now. Main thread only.
    static ScreenSpace current();
    // The application's screens as the main thread last saw them, from any thread; on the main thread,
    // current(). Kept up to date once follow() has run.
    static ScreenSpace latest();
    // Keeps latest() in step with Qt's screens from now on. Main thread, once a QGuiApplication exists;
    // calling it again changes nothing.
    static void follow();

    // Layout space <-> Qt global coordinates.
    QPointF toQt(const QPointF& point) const;
    QPointF fromQt(const QPointF& point) const;
    QRectF toQt(const QRectF& rect) const;
    QRectF fromQt(const QRectF& rect) const;

    // The whole-pixel Qt geometry of a window whose layout frame is `rect`: the size is rounded first and
    // the rounded rectangle is centred on the frame's centre, so a window keeps its size wherever it is
    // and stays centred where the frame is.
    QRect toQtWindow(const QRectF& rect) const;

    // Root pixels -> window-list space. A rectangle goes through the screen that holds its top-left
    // corner, as Qt maps a window's geometry (else the screen it overlaps most, else the nearest one):
    // a window straddling two screens keeps one scale.
    QRectF windowListFromRoot(const QRectF& root) const;
    // Window-list space <-> Qt global coordinates.
    QRectF qtFromWindowList(const QRectF& rect) const;
    // Root pixels <-> Qt global coordinates of a point, through the screen that holds it (else the nearest).
    QPointF qtFromRoot(const QPointF& root) const;
    QPointF rootFromQt(const QPointF& point) const;

    const std::vector<Screen>& screens() const { return m_screens; }
    // The primary screen's Qt geometry; empty without screens.
    QRect primaryScreen() const;

private:
    // The screen whose root pixels `root` falls in, else the nearest one; null without screens.
    const Screen* screenAtRoot(const QPointF& root) const;
    const Screen* screenForRoot(const QRectF& root) const;
    QPointF qtFromRoot(const QPointF& root, const Screen* screen) const;

    std::vector<Screen> m_screens;
};

}  // namespace corvalume
