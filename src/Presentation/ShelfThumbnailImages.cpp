/*
 * Caches the decoded shelf images per capture id. request marks an id as decoding under a fresh
 * generation number and starts a worker. The worker decodes once at the preview bound, derives the
 * thumbnail from that, and posts the pair back through the scheduler. On the main thread the pair
 * is stored and announced only while the id still carries that generation. keepOnly makes results
 * in flight stale by dropping their generation entries, and the destructor does so by cutting the
 * shared link.
 */
#include "Presentation/ShelfThumbnailImages.h"

#include "Support/ScreenshotImage.h"

#include <QtConcurrent/QtConcurrentRun>

namespace corvalume {

ShelfThumbnailImages::ShelfThumbnailImages(Scheduler& scheduler, QSize thumbnailBound, QSize previewBound,
                                           QObject* parent)
    : QObject(parent), m_scheduler(scheduler), m_thumbnailBound(thumbnailBound), m_previewBound(previewBound)
{
    // Posted tasks find this object only through the link, never through a captured this.
    m_link->images = this;
    m_link->scheduler = &scheduler;
}

ShelfThumbnailImages::~ShelfThumbnailImages()
{
    // Holding the lock means a worker past its scheduler check finishes posting before the link is
    // cut.
    const std::lock_guard lock(m_link->mutex);
    m_link->images = nullptr;
    m_link->scheduler = nullptr;
}

QImage ShelfThumbnailImages::decode(const QByteArray& png, QSize bound)
{
    return ScreenshotImage::decode(png, bound);
}

void ShelfThumbnailImages::request(const QUuid& id, const std::optional<QByteArray>& png)
{
    if (m_images.contains(id) || m_decoding.contains(id))
        return;
    if (!png || png->isEmpty()) {
        // Absent or empty bytes are cached at once as a pair of null images, and no decoded signal
        // is emitted.
        m_images.insert(id, {});
        return;
    }
    // Generations start at 1 and only rise. Example: id gets 3, keepOnly drops it, a new request
    // gives it 4, and the late result for 3 no longer matches.
    const quint64 generation = ++m_generation;
    m_decoding.insert(id, generation);
    // The worker reads the bytes once and produces both sizes; the full-size pixels never leave it.
    (void)QtConcurrent::run([bytes = *png, id, generation, thumbnailBound = m_thumbnailBound,
                             previewBound = m_previewBound, link = m_link] {
        const QImage preview = decode(bytes, previewBound);
        QImage thumbnail;
        // A preview that already fits the thumbnail bound is reused. Otherwise it is scaled to
        // fit, keeping its aspect, and never below 1 × 1. Example: 800 × 600 into 200 × 200 gives
        // 200 × 150.
        if (!preview.isNull())
            thumbnail = preview.size().boundedTo(thumbnailBound) == preview.size()
                ? preview
                : preview.scaled(preview.size().scaled(thumbnailBound, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)),
                                 Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const std::lock_guard lock(link->mutex);
        if (!link->scheduler)
            return;
        link->scheduler->post([link, id, generation, images = Images{thumbnail, preview}] {
            // On the main thread, where the object is destroyed: no lock needed to read it.
            ShelfThumbnailImages* self = link->images;
            // A forgotten id reads as 0, which no generation equals.
            if (!self || self->m_decoding.value(id) != generation)
                return;
            self->m_decoding.remove(id);
            self->m_images.insert(id, images);
            Q_EMIT self->decoded(id);
        });
    });
}

void ShelfThumbnailImages::keepOnly(const QList<QUuid>& ids)
{
    // Each entry is checked against `ids` with a linear search.
    for (auto it = m_images.begin(); it != m_images.end();) {
        if (ids.contains(it.key()))
            ++it;
        else
            it = m_images.erase(it);
    }
    for (auto it = m_decoding.begin(); it != m_decoding.end();) {
        if (ids.contains(it.key()))
            ++it;
        else
            it = m_decoding.erase(it);
    }
}

std::optional<ShelfThumbnailImages::Images> ShelfThumbnailImages::images(const QUuid& id) const
{
    const auto it = m_images.constFind(id);
    if (it == m_images.constEnd())
        return std::nullopt;
    return *it;
}

}  // namespace corvalume
