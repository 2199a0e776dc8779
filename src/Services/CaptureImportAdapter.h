#pragma once

#include "Services/CaptureImportService.h"
#include "Services/CaptureImporting.h"

namespace corvalume {

// The drop import as the store reaches it: the import service behind the store's narrow interface.
class CaptureImportAdapter final : public CaptureImporting {
public:
    // `service` must outlive the adapter.
    explicit CaptureImportAdapter(CaptureImportService& service) : m_service(service) {}

    bool canImport(const QMimeData& drop) const override { return CaptureImportService::canImport(drop); }
    Result<CaptureImportPayload, CaptureImportError> snapshot(const QMimeData& drop) const override
    {
        return m_service.snapshot(drop);
    }
    void importCapture(CaptureImportPayload payload, ImportDone done) override
    {
        m_service.importCapture(std::move(payload), std::move(done));
    }

private:
    CaptureImportService& m_service;
};

}  // namespace corvalume
