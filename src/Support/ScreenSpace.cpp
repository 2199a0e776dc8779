#include "Support/ScreenSpace.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace corvalume {

namespace {

// The bottom edge of the primary screen in Qt coordinates: y = 0 of the layout space.
double layoutOriginY(const QRect& primary)
{
    return double(primary.y()) + double(primary.height());
}

}  // namespace

ScreenSpace ScreenSpace::current()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return ScreenSpace(screen ? screen->geometry() : QRect());
}

QPointF ScreenSpace::toQt(const QPointF& point) const
{
    return {m_primary.x() + point.x(), layoutOriginY(m_primary) - point.y()};
}

QPointF ScreenSpace::fromQt(const QPointF& point) const
{
    return {point.x() - m_primary.x(), layoutOriginY(m_primary) - point.y()};
}

QRectF ScreenSpace::toQt(const QRectF& rect) const
{
    // The layout rectangle's top edge is at y + height.
    return {m_primary.x() + rect.x(), layoutOriginY(m_primary) - (rect.y() + rect.height()), rect.width(),
            rect.height()};
}

QRectF ScreenSpace::fromQt(const QRectF& rect) const
{
    return {rect.x() - m_primary.x(), layoutOriginY(m_primary) - (rect.y() + rect.height()), rect.width(),
            rect.height()};
}

QRect ScreenSpace::toQtWindow(const QRectF& rect) const
{
    const QRectF qt = toQt(rect);
    const int width = int(std::lround(qt.width()));
    const int height = int(std::lround(qt.height()));
    const QPointF centre = qt.center();
    const int x = int(std::lround(centre.x() - width / 2.0));
    const int y = int(std::lround(centre.y() - height / 2.0));
    return {x, y, width, height};
}

}  // namespace corvalume
