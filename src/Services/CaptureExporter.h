#pragma once

#include "Models/CaptureResult.h"
#include "Support/LifetimeGuard.h"
#include "Support/Result.h"

#include <QThreadPool>
#include <QUrl>

#include <functional>

namespace corvalume {

class LocalFileSystem;
class Scheduler;

// Writes exports off the main thread (a folder on a slow or hung disk must not stop the interface), one
// after another in the order asked. Each answer comes once, on the main thread, never inside the call
// that asked; none comes once the exporter is gone. Called on the main thread.
class CaptureExporter {
public:
    // Writes one capture into a folder: the new folder, or the failure as one sentence. Runs on the worker.
    using Writer = std::function<Result<QUrl>(const CaptureResult& capture, const QUrl& directory)>;
    using Done = std::function<void(Result<QUrl>)>;

    // `write` defaults to ExportService::exportCapture through `files`, which must outlive the exporter.
    CaptureExporter(Scheduler& scheduler, const LocalFileSystem& files, Writer write = {});
    // Waits for the write under way; its answer and those of exports not started yet are dropped.
    ~CaptureExporter();
    CaptureExporter(const CaptureExporter&) = delete;
    CaptureExporter& operator=(const CaptureExporter&) = delete;

    void exportCapture(CaptureResult capture, QUrl directory, Done done);

private:
    Scheduler& m_scheduler;
    const Writer m_write;
    QThreadPool m_pool;
    LifetimeGuard m_lifetime;
};

}  // namespace corvalume
