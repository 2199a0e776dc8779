#pragma once

#include "Models/CaptureResult.h"
#include "Services/CaptureImportError.h"
#include "Services/CaptureImportPayload.h"
#include "Support/Result.h"

#include <functional>

class QMimeData;

namespace corvalume {

// How the store turns a drop of an image or plain text into a capture: it asks whether the drop can be
// imported while it hovers, copies what it carries when it is released, then imports that copy in the
// background. Main thread only.
class CaptureImporting {
public:
    using ImportDone = std::function<void(Result<CaptureResult, CaptureImportError>)>;

    virtual ~CaptureImporting() = default;
    CaptureImporting() = default;
    CaptureImporting(const CaptureImporting&) = delete;
    CaptureImporting& operator=(const CaptureImporting&) = delete;

    // Whether the drop holds an image or plain text; reads no image or text data.
    virtual bool canImport(const QMimeData& drop) const = 0;
    // Copies the one item the import will use, synchronously.
    virtual Result<CaptureImportPayload, CaptureImportError> snapshot(const QMimeData& drop) const = 0;
    // Builds the capture of `payload`. `done` runs exactly once, on the main thread, never inside this call.
    virtual void importCapture(CaptureImportPayload payload, ImportDone done) = 0;
};

}  // namespace corvalume
