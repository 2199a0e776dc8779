/*
 * Runs each export on a one-thread pool, so writes happen off the main thread and in the order
 * asked, then posts each answer back through the scheduler. Every request carries a lifetime
 * token, so the destructor can stop both writes not yet begun and answers not yet delivered.
 */
#include "Services/CaptureExporter.h"

#include "Services/ExportService.h"
#include "Support/Scheduler.h"

namespace corvalume {

using namespace Qt::StringLiterals;

CaptureExporter::CaptureExporter(Scheduler& scheduler, const LocalFileSystem& files, Writer write)
    : m_scheduler(scheduler)
    , m_write(write ? std::move(write) : Writer([&files](const CaptureResult& capture, const QUrl& directory) {
        return ExportService::exportCapture(capture, directory, files);
    }))
{
    // A single thread is what keeps the exports in the order they were asked for.
    m_pool.setMaxThreadCount(1);
    m_pool.setObjectName(u"CaptureExporter"_s);
}

CaptureExporter::~CaptureExporter()
{
    // The lifetime ends before the wait, so answers already posted are dropped when they run.
    m_lifetime.end();
    m_pool.clear();
    m_pool.waitForDone();
}

void CaptureExporter::exportCapture(CaptureResult capture, QUrl directory, Done done)
{
    m_pool.start([this, alive = m_lifetime.token(), capture = std::move(capture), directory = std::move(directory),
                  done = std::move(done)]() mutable {
        std::optional<Result<QUrl>> written;
        if (!alive.expired())
            written = m_write(capture, directory);
        // The callback goes along whole: what it holds belongs to the main thread and is let go there.
        m_scheduler.post([alive, written = std::move(written), done = std::move(done)] {
            // The token is checked again because the exporter may be destroyed between the post
            // and this run.
            if (!alive.expired() && written && done)
                done(*written);
        });
    });
}

}  // namespace corvalume
