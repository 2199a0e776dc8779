#pragma once

#include "Models/CaptureResult.h"
#include "Platform/PasteboardItem.h"
#include "Support/LifetimeGuard.h"
#include "Support/ScreenshotImage.h"

#include <QHash>
#include <QSet>
#include <QThreadPool>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace corvalume {

class Scheduler;

// The rich clipboard items of captures, made on a worker thread: the screenshot decoded once and encoded
// as TIFF, the inline-image HTML and rich text written, the context text formatted. Each is kept by
// capture id for every later copy of that capture and for assisted paste, until the capture is let go.
// A completed capture never changes, so its id is the key; ask only for completed captures.
//
// Main thread only. A preparation's result comes back through the scheduler, never inside the call that
// started it, and is dropped when its capture was let go meanwhile or this object is gone.
class CaptureClipboardItems {
public:
    struct Prepared {
        PasteboardItem item;                          // CaptureClipboardService::makeItem
        std::optional<PreparedScreenshot> screenshot;  // absent when there is none or it did not decode
    };

    // At most this many prepared items are kept (a full-screen item holds tens of megabytes); the least
    // recently used one goes first.
    static constexpr std::size_t maximumKept = 4;

    // `scheduler` must outlive this object.
    explicit CaptureClipboardItems(Scheduler& scheduler);
    // Waits for the preparation under way; no result arrives afterwards.
    ~CaptureClipboardItems();
    CaptureClipboardItems(const CaptureClipboardItems&) = delete;
    CaptureClipboardItems& operator=(const CaptureClipboardItems&) = delete;

    // The prepared item of `id`, when it is ready (and marks it as recently used).
    std::shared_ptr<const Prepared> find(const QUuid& id);
    // Starts preparing `capture` unless its item is ready or under way.
    void prepare(const CaptureResult& capture);
    bool isPreparing(const QUuid& id) const { return m_preparing.contains(id); }
    // Lets go of every capture not in `ids`: its item, and the result of its preparation under way.
    void keepOnly(const QSet<QUuid>& ids);

    // A preparation finished and its item is ready; runs on the main thread.
    std::function<void(const QUuid& id)> onReady;

private:
    void store(const QUuid& id, quint64 generation, std::shared_ptr<const Prepared> prepared);

    Scheduler& m_scheduler;
    QThreadPool m_pool;
    LifetimeGuard m_lifetime;
    using Entry = std::pair<QUuid, std::shared_ptr<const Prepared>>;
    std::vector<Entry> m_ready;  // least recently used first
    QHash<QUuid, quint64> m_preparing;  // the generation of each preparation under way
    quint64 m_generation = 0;
};

}  // namespace corvalume
