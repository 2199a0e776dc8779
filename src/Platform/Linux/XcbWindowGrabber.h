#pragma once

#include "Platform/Linux/XcbConnection.h"
#include "Platform/WindowGrabber.h"
#include "Support/LifetimeGuard.h"
#include "Support/Scheduler.h"
#include "Support/ScreenshotImage.h"

#include <QHash>

#include <atomic>
#include <memory>
#include <mutex>

namespace corvalume {

// Screenshots of single windows from the X server. With the Composite extension it keeps every
// top-level window's contents off-screen for as long as it lives (automatic redirection, which changes
// nothing on screen), so a window's own pixels can be read even where other windows cover it or the
// screen edge cuts it. Without Composite it reads the window's area of the screen, clipped to the
// screen. The picture keeps every pixel of the window (two per point on a screen at ratio 2); its frame is
// in the window-list space of ScreenSpace::latest().
// Where the server offers MIT-SHM and shares this machine's memory, the pixels arrive through a shared
// memory segment instead of the X socket; elsewhere (a remote display, a server without it) they come
// through the socket. One segment stays attached between grabs, reserved at the size of the whole screen:
// only the pages a window is written into become resident, and it is released after a quiet minute (see
// the constructor). Windows larger than the screen get a segment of their own for one read.
class XcbWindowGrabber final : public WindowGrabber {
public:
    enum class Composite { whenAvailable, never };
    enum class SharedMemory { whenAvailable, never };

    // How long the shared segment stays attached after the last grab that used it.
    static constexpr Duration segmentIdleRelease = std::chrono::minutes(1);

    // Connects to $DISPLAY, or to `display` when given. With a scheduler the shared segment is released
    // once it has been idle for segmentIdleRelease; without one it is kept until this grabber ends.
    explicit XcbWindowGrabber(Composite composite = Composite::whenAvailable, const QByteArray& display = {},
                              SharedMemory sharedMemory = SharedMemory::whenAvailable, Scheduler* scheduler = nullptr);
    // Detaches the server from the shared segment and removes it.
    ~XcbWindowGrabber() override;

    // Why no window can be captured, or an empty text when windows can be.
    QString unavailableReason() const { return m_x.error(); }
    bool usesComposite() const { return m_composite; }
    // Whether pixels are read through shared memory (until the server first refuses a segment).
    bool usesSharedMemory() const { return m_sharedMemory.load(std::memory_order_relaxed); }
    // Bytes of the shared segment kept between grabs (reserved, not all resident), or 0 when none is held.
    qsizetype sharedSegmentSize() const;

    Result<WindowScreenshot> grab(quint32 windowId, qint32 pid) override;

private:
    struct PixelFormat {
        int depth = 0;
        int bitsPerPixel = 0;
        int scanlinePad = 32;
        quint32 redMask = 0, greenMask = 0, blueMask = 0;
        // Set for a TrueColor visual whose pixels convert to RGB (16, 24 and 30 bits among them); the
        // common 8-8-8 layout in 32 bits is read without it.
        std::shared_ptr<const PixelConverter> converter;
        bool isPlain32 = false;  // 8 bits of each colour in a 32-bit pixel, in this machine's byte order
        bool readable() const { return isPlain32 || converter; }
        int bytesPerPixel() const { return bitsPerPixel / 8; }
    };
    struct Area;
    struct SharedSegment;

    Result<QImage> readPixels(quint32 drawable, quint32 visual, int x, int y, int width, int height);
    std::optional<QImage> readSharedPixels(quint32 drawable, const PixelFormat& format, int x, int y, int width,
                                           int height);
    std::optional<QImage> grabFromWindowPixmap(quint32 window, const Area& area);
    Result<QImage> grabFromScreen(const Area& area);
    std::unique_ptr<SharedSegment> attachSegment(size_t size);
    void releaseSegment();
    void releaseIdleSegment(quint64 uses);

    XcbConnection m_x;
    bool m_composite = false;
    std::atomic<bool> m_sharedMemory = false;
    bool m_lsbFirst = true;
    quint32 m_rootVisual = 0;
    QHash<quint32, PixelFormat> m_visuals;  // visual id -> pixel layout; read-only after construction

    // The segment kept attached between grabs: a fresh one costs the server and this process a page
    // fault for every page written and read. Grabs may run on several workers at once; they take turns.
    mutable std::mutex m_segmentMutex;
    std::unique_ptr<SharedSegment> m_segment;
    size_t m_segmentLimit = 0;  // bytes of a full-screen window; larger reads are not kept
    quint64 m_segmentUses = 0;  // under m_segmentMutex
    Scheduler* m_scheduler = nullptr;
    LifetimeGuard m_lifetime;
};

}  // namespace corvalume
