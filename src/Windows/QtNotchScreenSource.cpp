/*
 * Reports Qt's screens as notch screens in the bottom-left, y-up space and emits screensChanged
 * whenever a screen is added or removed, a screen's geometry changes, or the primary changes.
 * Screens present at construction are watched there, later ones as they are added.
 */
#include "Windows/QtNotchScreenSource.h"

#include "Support/ScreenSpace.h"

#include <QGuiApplication>
#include <QScreen>

namespace corvalume {

QtNotchScreenSource::QtNotchScreenSource(QObject* parent) : NotchScreenSource(parent)
{
    connect(qApp, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        // Watched before the signal, so a listener reading the screens at once also gets this
        // screen's later geometry changes.
        watch(screen);
        Q_EMIT screensChanged();
    });
    connect(qApp, &QGuiApplication::screenRemoved, this, &NotchScreenSource::screensChanged);
    connect(qApp, &QGuiApplication::primaryScreenChanged, this, &NotchScreenSource::screensChanged);
    for (QScreen* screen : QGuiApplication::screens())
        watch(screen);
}

void QtNotchScreenSource::watch(QScreen* screen)
{
    connect(screen, &QScreen::geometryChanged, this, &NotchScreenSource::screensChanged);
}

std::vector<NotchScreen> QtNotchScreenSource::screens() const
{
    std::vector<NotchScreen> result;
    const QScreen* primary = QGuiApplication::primaryScreen();
    for (QScreen* screen : QGuiApplication::screens()) {
        NotchScreen notchScreen;
        notchScreen.name = screen->name();
        notchScreen.frame = ScreenSpace::current().fromQt(QRectF(screen->geometry()));
        // A pointer comparison, so at most one screen is primary, and none is when Qt reports no
        // primary.
        notchScreen.isPrimary = screen == primary;
        result.push_back(notchScreen);
    }
    return result;
}

}  // namespace corvalume
