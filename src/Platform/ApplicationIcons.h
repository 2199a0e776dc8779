#pragma once

#include <QImage>
#include <QString>

namespace corvalume {

// The icon of the application a captured window belongs to, as the desktop shows it. A capture looks in one
// order: the window's own icon first, then the icon its application's desktop entry names; an application
// with neither has no icon. Icons come at most `maximumSide` pixels on a side, enough for the views'
// largest slot at pixel ratio 2.
class ApplicationIcons {
public:
    static constexpr int maximumSide = 64;

    virtual ~ApplicationIcons() = default;
    ApplicationIcons() = default;
    ApplicationIcons(const ApplicationIcons&) = delete;
    ApplicationIcons& operator=(const ApplicationIcons&) = delete;

    // The icon the window `windowId` sets itself: _NET_WM_ICON, else the WM_HINTS icon pixmap through its
    // mask. Null when it sets neither in a form that can be read, or is gone. Blocking; called on the
    // capture's worker, one call at a time.
    virtual QImage windowIcon(quint32 windowId) = 0;
    // The icon named by the desktop entry of the application known as `bundleIdentifier`; null when it
    // has no entry, or its entry names no icon that can be found. Main thread only.
    virtual QImage desktopEntryIcon(const QString& bundleIdentifier) = 0;
};

}  // namespace corvalume
