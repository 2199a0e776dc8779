#pragma once

#include "Platform/Linux/XcbConnection.h"
#include "Platform/WindowGrabber.h"

#include <QHash>

#include <atomic>

namespace corvalume {

// Screenshots of single windows from the X server. With the Composite extension it keeps every
// top-level window's contents off-screen for as long as it lives (automatic redirection, which changes
// nothing on screen), so a window's own pixels can be read even where other windows cover it or the
// screen edge cuts it. Without Composite it reads the window's area of the screen, clipped to the
// screen. Pixels are points: scale 1.
// Where the server offers MIT-SHM and shares this machine's memory, the pixels arrive through a shared
// memory segment instead of the X socket; elsewhere (a remote display, a server without it) they come
// through the socket.
class XcbWindowGrabber final : public WindowGrabber {
public:
    enum class Composite { whenAvailable, never };
    enum class SharedMemory { whenAvailable, never };

    // Connects to $DISPLAY, or to `display` when given.
    explicit XcbWindowGrabber(Composite composite = Composite::whenAvailable, const QByteArray& display = {},
                              SharedMemory sharedMemory = SharedMemory::whenAvailable);

    // Why no window can be captured, or an empty text when windows can be.
    QString unavailableReason() const { return m_x.error(); }
    bool usesComposite() const { return m_composite; }
    // Whether pixels are read through shared memory (until the server first refuses a segment).
    bool usesSharedMemory() const { return m_sharedMemory.load(std::memory_order_relaxed); }

    Result<WindowScreenshot> grab(quint32 windowId, qint32 pid) override;

private:
    struct PixelFormat {
        int depth = 0;
        int bitsPerPixel = 0;
        int scanlinePad = 32;
        quint32 redMask = 0, greenMask = 0, blueMask = 0;
    };
    struct Area;

    Result<QImage> readPixels(quint32 drawable, quint32 visual, int x, int y, int width, int height);
    std::optional<QImage> readSharedPixels(quint32 drawable, const PixelFormat& format, int x, int y, int width,
                                           int height);
    std::optional<QImage> grabFromWindowPixmap(quint32 window, const Area& area);
    Result<QImage> grabFromScreen(const Area& area);

    XcbConnection m_x;
    bool m_composite = false;
    std::atomic<bool> m_sharedMemory = false;
    bool m_lsbFirst = true;
    quint32 m_rootVisual = 0;
    QHash<quint32, PixelFormat> m_visuals;  // visual id -> pixel layout; read-only after construction
};

}  // namespace corvalume
