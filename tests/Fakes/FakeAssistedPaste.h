#pragma once

#include "Models/CaptureResult.h"
#include "Services/AssistedPasteServing.h"

#include <QStringList>

#include <optional>
#include <vector>

namespace corvalume {

// Records what the store asks of assisted paste; a test decides whether arming succeeds and reports
// results through deliver().
class FakeAssistedPaste final : public AssistedPasteServing {
public:
    bool arm(const CaptureResult& capture, const std::optional<PreparedScreenshot>& screenshot, Pasteboard&) override
    {
        screenshots.push_back(screenshot);
        calls << QStringLiteral("arm capture ") + capture.id.toString(QUuid::WithoutBraces);
        return armSucceeds;
    }
    bool arm(const CaptureBatch&, Pasteboard&) override
    {
        calls << QStringLiteral("arm batch");
        return armSucceeds;
    }
    void cancel() override { calls << QStringLiteral("cancel"); }
    void stop() override { calls << QStringLiteral("stop"); }

    // The service reports a result, as it would on the main thread.
    void deliver(const AssistedPasteResult& result)
    {
        if (onResult)
            onResult(result);
    }

    bool armSucceeds = true;
    QStringList calls;  // "arm capture <id>", "arm batch", "cancel", "stop", in order
    std::vector<std::optional<PreparedScreenshot>> screenshots;  // what each capture's arming was handed
};

}  // namespace corvalume
