#pragma once

#include "Support/Scheduler.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QUuid>

#include <memory>
#include <mutex>
#include <optional>

namespace corvalume {

// The shelf's pictures of its shots, decoded once per capture on a worker thread at the two sizes they
// are shown at (the thumbnail and the hover card), and cached by capture id; the full-size image is never
// kept. A decode's result returns to the main thread through the scheduler and is dropped when the shot
// has left the shelf meanwhile. Main thread only.
class ShelfThumbnailImages final : public QObject {
    Q_OBJECT

public:
    // `thumbnailBound` and `previewBound` are device pixels.
    ShelfThumbnailImages(Scheduler& scheduler, QSize thumbnailBound, QSize previewBound, QObject* parent = nullptr);
    ~ShelfThumbnailImages() override;

    struct Images {
        QImage thumbnail;  // null when the bytes did not decode
        QImage preview;
    };

    // Starts decoding `png` for `id` unless it is cached or under way. No bytes: cached as no image at once.
    void request(const QUuid& id, const std::optional<QByteArray>& png);
    // Forgets every shot not in `ids` (their results are dropped when they arrive).
    void keepOnly(const QList<QUuid>& ids);

    // The decoded images of `id`; none while its decode runs or when it was never asked for.
    std::optional<Images> images(const QUuid& id) const;
    bool isDecoding(const QUuid& id) const { return m_decoding.contains(id); }

    // Decodes `png` at no more than `bound` pixels (keeping its aspect); null for undecodable bytes.
    static QImage decode(const QByteArray& png, QSize bound);

Q_SIGNALS:
    void decoded(const QUuid& id);

private:
    Scheduler& m_scheduler;
    const QSize m_thumbnailBound;
    const QSize m_previewBound;
    QHash<QUuid, Images> m_images;
    QHash<QUuid, quint64> m_decoding;  // the generation of each decode under way
    quint64 m_generation = 0;
    // The way back from the workers: cut when this object goes, under the lock, so a late worker never
    // touches it or its scheduler.
    struct Link {
        std::mutex mutex;
        ShelfThumbnailImages* images = nullptr;
        Scheduler* scheduler = nullptr;
    };
    std::shared_ptr<Link> m_link = std::make_shared<Link>();
};

}  // namespace corvalume
