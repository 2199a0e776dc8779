/*
 * Keeps a small most-recently-used cache of prepared clipboard items and prepares missing ones on
 * a single worker thread. prepare() records a generation number per id in m_preparing. The worker
 * builds the item and posts it to the main thread, where store() accepts it only if that id still
 * maps to the same generation. A keepOnly() that let the id go, even if it is requested again
 * later, therefore voids the older result. The lifetime token makes both the worker and the posted
 * call do nothing once destruction has begun.
 */
#include "Services/CaptureClipboardItems.h"

#include "Services/CaptureClipboardService.h"
#include "Support/Scheduler.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace corvalume {

CaptureClipboardItems::CaptureClipboardItems(Scheduler& scheduler) : m_scheduler(scheduler)
{
    // One at a time: a second full-size decode in parallel would only double the memory in flight.
    m_pool.setMaxThreadCount(1);
    m_pool.setObjectName(u"CaptureClipboardItems"_s);
}

CaptureClipboardItems::~CaptureClipboardItems()
{
    // Ending the lifetime first makes queued tasks and already-posted results do nothing when they
    // run; clear() and waitForDone() then leave no worker touching this object.
    m_lifetime.end();
    m_pool.clear();
    m_pool.waitForDone();
}

std::shared_ptr<const CaptureClipboardItems::Prepared> CaptureClipboardItems::find(const QUuid& id)
{
    const auto found = std::ranges::find(m_ready, id, &Entry::first);
    if (found == m_ready.end())
        return nullptr;
    // Moves the hit to the back, the most recently used end; for example, finding b in [a, b, c]
    // gives [a, c, b].
    std::rotate(found, found + 1, m_ready.end());
    return m_ready.back().second;
}

void CaptureClipboardItems::prepare(const CaptureResult& capture)
{
    const bool ready = std::ranges::find(m_ready, capture.id, &Entry::first) != m_ready.end();
    if (ready || m_preparing.contains(capture.id))
        return;
    // Generations never repeat across ids, so a result for an id that was let go and requested
    // again cannot match the newer entry.
    const quint64 generation = ++m_generation;
    m_preparing.insert(capture.id, generation);
    m_pool.start([this, alive = m_lifetime.token(), capture, generation] {
        if (alive.expired())
            return;
        std::optional<PreparedScreenshot> screenshot
            = capture.pngData ? ScreenshotImage::prepare(*capture.pngData) : std::nullopt;
        auto prepared = std::make_shared<const Prepared>(
            Prepared{CaptureClipboardService::makeItem(capture, screenshot), std::move(screenshot)});
        // The destructor waits for this thread, so the scheduler is still there.
        m_scheduler.post([this, alive, id = capture.id, generation, prepared = std::move(prepared)]() mutable {
            if (!alive.expired())
                store(id, generation, std::move(prepared));
        });
    });
}

void CaptureClipboardItems::store(const QUuid& id, quint64 generation, std::shared_ptr<const Prepared> prepared)
{
    if (m_preparing.value(id) != generation)
        return;
    m_preparing.remove(id);
    m_ready.emplace_back(id, std::move(prepared));
    // Only one entry is added per call, so at most one needs dropping: the front, least recently
    // used; a fifth store evicts the oldest of four.
    if (m_ready.size() > maximumKept)
        m_ready.erase(m_ready.begin());
    if (onReady)
        onReady(id);
}

void CaptureClipboardItems::keepOnly(const QSet<QUuid>& ids)
{
    std::erase_if(m_ready, [&](const auto& entry) { return !ids.contains(entry.first); });
    // Dropping the pending entry is what voids its result: store() then reads value() as 0, which
    // no generation equals, since they start at 1.
    m_preparing.removeIf([&](QHash<QUuid, quint64>::iterator it) { return !ids.contains(it.key()); });
}

}  // namespace corvalume
