#pragma once

#include "Platform/ApplicationIcons.h"
#include "Platform/Linux/XcbConnection.h"
#include "Platform/Linux/XdgDesktopEntries.h"

#include <memory>
#include <optional>
#include <vector>

namespace corvalume {

// Application icons on X11. A window's own icon is read over a connection of this object's own: the
// _NET_WM_ICON property (the size that best covers an icon slot), else the icon pixmap of WM_HINTS, drawn
// through its mask when it has one (colour pixmaps of the usual 32-bit layout and one-bit bitmaps; other
// layouts count as none). The desktop entry's icon is the Icon key of the application's entry: a name
// looked up in the icon theme, or an absolute path to an image file.
class XcbApplicationIcons final : public ApplicationIcons {
public:
    // Connects to $DISPLAY (or `display`); without a connection no window has an icon. `entries` may be
    // shared with whatever else names applications, so that the folders are read once.
    explicit XcbApplicationIcons(const QByteArray& display = {},
                                 std::shared_ptr<XdgDesktopEntries> entries = std::make_shared<XdgDesktopEntries>());

    QImage windowIcon(quint32 windowId) override;
    QImage desktopEntryIcon(const QString& bundleIdentifier) override;

    // Of the icons in a _NET_WM_ICON value (width, height, then width × height ARGB pixels, repeated), the
    // smallest whose larger side covers `side` pixels, else the largest; at most `side` pixels on a side.
    // Null when the value holds no whole icon.
    static QImage fromNetWmIcon(const std::vector<quint32>& values, int side = maximumSide);

private:
    // The layout of the server's pixmaps of one depth.
    struct PixmapFormat {
        int bitsPerPixel = 0;
        bool standardColours = false;  // a true-colour visual of this depth with 8 bits each of red, green, blue
    };

    QImage fromHints(const std::vector<quint32>& hints);
    // The pixmap's pixels (a bitmap as black on white), or nothing when it cannot be read.
    std::optional<QImage> readPixmap(quint32 pixmap);

    XcbConnection m_x;
    quint32 m_netWmIcon = 0;
    bool m_lsbImages = true;
    bool m_lsbBitmaps = true;
    QHash<int, PixmapFormat> m_formats;  // by depth; read-only after construction
    std::shared_ptr<XdgDesktopEntries> m_entries;
};

}  // namespace corvalume
