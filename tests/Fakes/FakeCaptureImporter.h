#pragma once

#include "Services/CaptureImporting.h"
#include "Support/Scheduler.h"

#include <QMimeData>

#include <optional>
#include <vector>

namespace corvalume {

// An import driven by the test. A drop can be imported when it carries PNG bytes or plain text; the
// snapshot copies them (or fails with `snapshotError`); each import is recorded and the test hands out
// its outcome, posted through the scheduler as the real service does.
class FakeCaptureImporter final : public CaptureImporting {
public:
    explicit FakeCaptureImporter(Scheduler& scheduler) : m_scheduler(scheduler) {}

    bool canImport(const QMimeData& drop) const override
    {
        ++canImportCalls;
        return drop.hasFormat(QStringLiteral("image/png")) || drop.hasText();
    }

    Result<CaptureImportPayload, CaptureImportError> snapshot(const QMimeData& drop) const override
    {
        ++snapshotCalls;
        if (snapshotError)
            return tl::unexpected(*snapshotError);
        CaptureImportPayload payload;
        if (drop.hasFormat(QStringLiteral("image/png")))
            payload.imageData = drop.data(QStringLiteral("image/png"));
        payload.text = drop.text();
        payload.name = QStringLiteral("Imported Vistrel");
        return payload;
    }

    void importCapture(CaptureImportPayload payload, ImportDone done) override
    {
        requests.push_back({std::move(payload), std::move(done)});
    }

    // Posts the outcome of the latest import.
    void complete(Result<CaptureResult, CaptureImportError> outcome)
    {
        m_scheduler.post([done = requests.back().done, outcome = std::move(outcome)] { done(outcome); });
    }

    struct Request {
        CaptureImportPayload payload;
        ImportDone done;
    };
    std::vector<Request> requests;
    std::optional<CaptureImportError> snapshotError;
    mutable int canImportCalls = 0;
    mutable int snapshotCalls = 0;

private:
    Scheduler& m_scheduler;
};

}  // namespace corvalume
