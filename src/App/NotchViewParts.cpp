/*
 * Builds the shelf's hover preview and lends it to the notch's views. The thumbnail cache decodes
 * each capture's PNG at two sizes, the preview panel asks it for the large picture through a
 * callback, and the hover controller drives that panel. The members are built in that order, so
 * each can take references to those before it. environment() then hands these same instances to
 * every view.
 */
#include "App/NotchViewParts.h"

#include "Support/FrameTicker.h"
#include "Windows/ShotHoverWindowAdapter.h"

#include <QGuiApplication>

#include <algorithm>

namespace corvalume {

namespace {

// The pictures are decoded for the sharpest screen, and never for fewer than two device pixels a point.
QSize devicePixels(QSizeF points)
{
    // For example, the 70 by 36 point thumbnail becomes 140 by 72 pixels on a ratio-1 desktop, and
    // 210 by 108 when the sharpest screen is at ratio 3.
    const qreal ratio = std::max<qreal>(2, qApp->devicePixelRatio());
    return (points * ratio).toSize();
}

}  // namespace

NotchViewParts::NotchViewParts(Sources sources)
    : m_sources(std::move(sources)),
      m_images(m_sources.scheduler, devicePixels({70, 36}), devicePixels({296, 166})),
      m_previewPanel(m_sources.clock, m_sources.motion, m_sources.makeTicker(),
                     [this](const CaptureResult& capture) -> std::optional<QImage> {
                         // The callback has three answers: none when the capture has no PNG or its
                         // decode produced no preview, an empty image while the decode is still
                         // running, and the picture otherwise.
                         if (!capture.pngData || capture.pngData->isEmpty())
                             return std::nullopt;
                         // Each call requests the decode for this id, so the first hover over a
                         // capture starts it.
                         m_images.request(capture.id, capture.pngData);
                         const auto images = m_images.images(capture.id);
                         if (!images)
                             return QImage();  // still decoding
                         if (images->preview.isNull())
                             return std::nullopt;
                         return images->preview;
                     },
                     m_sources.isCompositing),
      m_hoverPreview(m_sources.scheduler, m_sources.hoverCopy, m_previewPanel)
{
    // A card shown before its picture was decoded shows it, or its fallback, as soon as the decode ends.
    QObject::connect(&m_images, &ShelfThumbnailImages::decoded, &m_images,
                     [this](const QUuid& id) { m_previewPanel.pictureArrived(id); });
}

NotchViewParts::~NotchViewParts() = default;

NotchViewEnvironment NotchViewParts::environment()
{
    return {
        .scheduler = m_sources.scheduler,
        .clock = m_sources.clock,
        .motion = m_sources.motion,
        .fileRevealer = m_sources.fileRevealer,
        .makeTicker = m_sources.makeTicker,
        .shelfHover = {.images = m_images,
                       .controller = m_hoverPreview,
                       .watchWindow = [](QWidget& window) -> std::unique_ptr<ShotHoverWindow> {
                           // A fresh adapter for each window the shelf watches.
                           return std::make_unique<ShotHoverWindowAdapter>(window);
                       }},
        .hoverPointer = m_sources.hoverPointer,
        .watchGlobalInput = m_sources.watchGlobalInput,
    };
}

}  // namespace corvalume
