/*
 * Holds a snapshot of the screens, with the primary screen first, and converts between three
 * coordinate spaces. The first is Qt's logical coordinates. The second is a y-up layout space
 * whose origin is the bottom-left of the primary screen. The third is root pixels, in which each
 * screen keeps its Qt top-left but its size is scaled by its device pixel ratio. The main thread
 * can read the screens live. Other threads read a mutex-guarded copy, which latest() refreshes on
 * the main thread and which follow() keeps current through Qt screen signals.
 */
#include "Support/ScreenSpace.h"

#include <QGuiApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QScreen>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <limits>

namespace corvalume {

namespace {

// The bottom edge of the primary screen in Qt coordinates: y = 0 of the layout space.
double layoutOriginY(const QRect& primary)
{
    // With a primary screen at (0,0,1920,1080) the origin is Qt y 1080, so Qt y 1000 is layout y
    // 80.
    return double(primary.y()) + double(primary.height());
}

bool onMainThread()
{
    const QCoreApplication* application = QCoreApplication::instance();
    // False without a QGuiApplication, so Qt's screen API is never queried from a console
    // application or from another thread.
    return qobject_cast<const QGuiApplication*>(application) && QThread::currentThread() == application->thread();
}

// Half-open, as pixels are: the right and bottom edges belong to the next screen.
bool holds(const QRect& rect, const QPointF& point)
{
    // With x 0 and width 1920, x 1919.5 is held and x 1920 is not.
    return point.x() >= rect.x() && point.x() < rect.x() + rect.width() && point.y() >= rect.y()
        && point.y() < rect.y() + rect.height();
}

double distance(const QRect& rect, const QPointF& point)
{
    // Zero on an axis where the point lies within the span, otherwise the gap to the nearer edge;
    // the result is the straight-line distance to the rectangle.
    const double dx = std::max({double(rect.x()) - point.x(), 0.0, point.x() - (rect.x() + rect.width())});
    const double dy = std::max({double(rect.y()) - point.y(), 0.0, point.y() - (rect.y() + rect.height())});
    return std::hypot(dx, dy);
}

// The space as the main thread last saw it, for the threads that may not ask Qt.
struct Published {
    QMutex mutex;
    ScreenSpace space;
    // Set once by follow(), so a second call connects no signals twice.
    bool following = false;
};

Published& published()
{
    // A function-local static, initialised once even when several threads reach it first.
    static Published instance;
    return instance;
}

void publish(const ScreenSpace& space)
{
    Published& shared = published();
    const QMutexLocker lock(&shared.mutex);
    shared.space = space;
}

void publishCurrent()
{
    publish(ScreenSpace::current());
}

void watch(QScreen* screen)
{
    QObject::connect(screen, &QScreen::geometryChanged, qApp, &publishCurrent);
    QObject::connect(screen, &QScreen::logicalDotsPerInchChanged, qApp, &publishCurrent);
}

}  // namespace

QRect ScreenSpace::Screen::rootGeometry() const
{
    // The top-left stays in Qt coordinates and only the size scales: 1440×900 at ratio 2 becomes
    // 2880×1800.
    return {geometry.topLeft(),
            QSize(int(std::lround(geometry.width() * ratio)), int(std::lround(geometry.height() * ratio)))};
}

ScreenSpace::ScreenSpace(const QRect& primaryScreen) : m_screens{Screen{primaryScreen, 1}} {}

ScreenSpace::ScreenSpace(std::vector<Screen> screens) : m_screens(std::move(screens)) {}

ScreenSpace ScreenSpace::current()
{
    // Without a GUI application the space is empty and every conversion falls back to its identity
    // or zero-origin case.
    if (!qobject_cast<const QGuiApplication*>(QCoreApplication::instance()))
        return {};
    const QScreen* primary = QGuiApplication::primaryScreen();
    std::vector<Screen> screens;
    // The primary screen goes first because primaryScreen() reads the front entry.
    if (primary)
        screens.push_back({primary->geometry(), primary->devicePixelRatio()});
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen != primary)
            screens.push_back({screen->geometry(), screen->devicePixelRatio()});
    }
    return ScreenSpace(std::move(screens));
}

ScreenSpace ScreenSpace::latest()
{
    // Main-thread reads are live and also refresh the copy for other threads; before any publish,
    // other threads get an empty space.
    if (onMainThread()) {
        ScreenSpace space = current();
        publish(space);
        return space;
    }
    Published& shared = published();
    const QMutexLocker lock(&shared.mutex);
    return shared.space;
}

void ScreenSpace::follow()
{
    if (!onMainThread())
        return;
    Published& shared = published();
    {
        const QMutexLocker lock(&shared.mutex);
        // The flag is tested and set under the lock, but the connections are made after it is
        // released.
        if (std::exchange(shared.following, true))
            return;
    }
    QObject::connect(qApp, &QGuiApplication::screenAdded, qApp, [](QScreen* screen) {
        // A new screen's geometry and DPI changes are watched as well, then the whole space is
        // republished.
        watch(screen);
        publishCurrent();
    });
    QObject::connect(qApp, &QGuiApplication::screenRemoved, qApp, &publishCurrent);
    QObject::connect(qApp, &QGuiApplication::primaryScreenChanged, qApp, &publishCurrent);
    for (QScreen* screen : QGuiApplication::screens())
        watch(screen);
    publishCurrent();
}

QRect ScreenSpace::primaryScreen() const
{
    // An empty space yields a null rectangle, so conversions use origin 0 and height 0.
    return m_screens.empty() ? QRect() : m_screens.front().geometry;
}

// --- Layout space

QPointF ScreenSpace::toQt(const QPointF& point) const
{
    const QRect primary = primaryScreen();
    return {primary.x() + point.x(), layoutOriginY(primary) - point.y()};
}

QPointF ScreenSpace::fromQt(const QPointF& point) const
{
    const QRect primary = primaryScreen();
    return {point.x() - primary.x(), layoutOriginY(primary) - point.y()};
}

QRectF ScreenSpace::toQt(const QRectF& rect) const
{
    // The layout rectangle's top edge is at y + height.
    const QRect primary = primaryScreen();
    // Primary (0,0,1920,1080) and layout rect (100,200,300,400): the top edge at layout y 600
    // becomes Qt y 480.
    return {primary.x() + rect.x(), layoutOriginY(primary) - (rect.y() + rect.height()), rect.width(), rect.height()};
}

QRectF ScreenSpace::fromQt(const QRectF& rect) const
{
    const QRect primary = primaryScreen();
    return {rect.x() - primary.x(), layoutOriginY(primary) - (rect.y() + rect.height()), rect.width(), rect.height()};
}

QRect ScreenSpace::toQtWindow(const QRectF& rect) const
{
    const QRectF qt = toQt(rect);
    // The size is rounded first and the position is then set from the centre, so the rounding does
    // not pull the window towards one corner.
    const int width = int(std::lround(qt.width()));
    const int height = int(std::lround(qt.height()));
    const QPointF centre = qt.center();
    const int x = int(std::lround(centre.x() - width / 2.0));
    const int y = int(std::lround(centre.y() - height / 2.0));
    return {x, y, width, height};
}

// --- Root pixels and the window-list space

const ScreenSpace::Screen* ScreenSpace::screenAtRoot(const QPointF& root) const
{
    const Screen* nearest = nullptr;
    double nearestDistance = std::numeric_limits<double>::infinity();
    for (const Screen& screen : m_screens) {
        const QRect pixels = screen.rootGeometry();
        // The first screen that holds the point wins; otherwise the nearest one does, and the
        // result is null only when there are no screens.
        if (holds(pixels, root))
            return &screen;
        if (const double d = distance(pixels, root); d < nearestDistance) {
            nearest = &screen;
            nearestDistance = d;
        }
    }
    return nearest;
}

const ScreenSpace::Screen* ScreenSpace::screenForRoot(const QRectF& root) const
{
    for (const Screen& screen : m_screens) {
        // A rectangle belongs to the screen holding its top-left, then to the screen it overlaps
        // most, then to the screen nearest its top-left.
        if (holds(screen.rootGeometry(), root.topLeft()))
            return &screen;
    }
    const Screen* most = nullptr;
    double mostArea = 0;
    for (const Screen& screen : m_screens) {
        const QRectF shared = root & QRectF(screen.rootGeometry());
        if (const double area = shared.width() * shared.height(); area > mostArea) {
            most = &screen;
            mostArea = area;
        }
    }
    return most ? most : screenAtRoot(root.topLeft());
}

QPointF ScreenSpace::qtFromRoot(const QPointF& root, const Screen* screen) const
{
    if (!screen || screen->ratio <= 0)
        return root;
    const QPointF origin = screen->geometry.topLeft();
    // Origin (1920,0) at ratio 2 maps root (2920,100) to Qt (2420,50).
    return origin + (root - origin) / screen->ratio;
}

QPointF ScreenSpace::qtFromRoot(const QPointF& root) const
{
    return qtFromRoot(root, screenAtRoot(root));
}

QPointF ScreenSpace::rootFromQt(const QPointF& point) const
{
    const Screen* nearest = nullptr;
    double nearestDistance = std::numeric_limits<double>::infinity();
    for (const Screen& screen : m_screens) {
        // Unlike screenAtRoot, this search uses the Qt geometry, because the point is already in
        // Qt coordinates.
        if (holds(screen.geometry, point)) {
            nearest = &screen;
            break;
        }
        if (const double d = distance(screen.geometry, point); d < nearestDistance) {
            nearest = &screen;
            nearestDistance = d;
        }
    }
    if (!nearest || nearest->ratio <= 0)
        return point;
    const QPointF origin = nearest->geometry.topLeft();
    return origin + (point - origin) * nearest->ratio;
}

QRectF ScreenSpace::windowListFromRoot(const QRectF& root) const
{
    const Screen* screen = screenForRoot(root);
    const double ratio = screen && screen->ratio > 0 ? screen->ratio : 1;
    // Window-list coordinates are Qt coordinates measured from the primary screen's top-left, with
    // the size divided by the chosen screen's ratio.
    const QPointF topLeft = qtFromRoot(root.topLeft(), screen) - QPointF(primaryScreen().topLeft());
    return {topLeft, root.size() / ratio};
}

QRectF ScreenSpace::qtFromWindowList(const QRectF& rect) const
{
    return rect.translated(primaryScreen().topLeft());
}

}  // namespace corvalume
