#pragma once

#include "Platform/Linux/XcbConnection.h"
#include "Platform/WindowGrabber.h"

#include <QHash>

namespace corvalume {

// Screenshots of single windows from the X server. With the Composite extension it keeps every
// top-level window's contents off-screen for as long as it lives (automatic redirection, which changes
// nothing on screen), so a window's own pixels can be read even where other windows cover it or the
// screen edge cuts it. Without Composite it reads the window's area of the screen, clipped to the
// screen. Pixels are points: scale 1.
class XcbWindowGrabber final : public WindowGrabber {
public:
    enum class Composite { whenAvailable, never };

    // Connects to $DISPLAY, or to `display` when given.
    explicit XcbWindowGrabber(Composite composite = Composite::whenAvailable, const QByteArray& display = {});

    // Why no window can be captured, or an empty text when windows can be.
    QString unavailableReason() const { return m_x.error(); }
    bool usesComposite() const { return m_composite; }

    Result<WindowScreenshot> grab(quint32 windowId, qint32 pid) override;

private:
    struct PixelFormat {
        int depth = 0;
        int bitsPerPixel = 0;
        quint32 redMask = 0, greenMask = 0, blueMask = 0;
    };
    struct Area;

    Result<QImage> readPixels(quint32 drawable, quint32 visual, int x, int y, int width, int height);
    std::optional<QImage> grabFromWindowPixmap(quint32 window, const Area& area);
    Result<QImage> grabFromScreen(const Area& area);

    XcbConnection m_x;
    bool m_composite = false;
    bool m_lsbFirst = true;
    quint32 m_rootVisual = 0;
    QHash<quint32, PixelFormat> m_visuals;  // visual id -> pixel layout; read-only after construction
};

}  // namespace corvalume
