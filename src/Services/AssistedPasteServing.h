#pragma once

#include "Services/AssistedPasteResult.h"
#include "Support/ScreenshotImage.h"

#include <functional>
#include <optional>

namespace corvalume {

struct CaptureResult;
class CaptureBatch;
class Pasteboard;

// How the store reaches assisted paste: after a copy, the user's next paste shortcut in another
// application pastes each screenshot, then the text, then puts the copied item back. Main thread only.
class AssistedPasteServing {
public:
    virtual ~AssistedPasteServing() = default;

    // Arms a cycle for the single capture just copied to `clipboard`; true when armed. `screenshot` is what
    // decoding the capture's PNG yielded (ScreenshotImage::prepare, done once by the copy): absent when it
    // did not decode, which leaves nothing to arm for.
    virtual bool arm(const CaptureResult& capture, const std::optional<PreparedScreenshot>& screenshot,
                     Pasteboard& clipboard) = 0;
    // Arms a cycle for the batch just copied to `clipboard`; true when armed.
    virtual bool arm(const CaptureBatch& batch, Pasteboard& clipboard)
    {
        (void)batch;
        (void)clipboard;
        return false;
    }
    // Ends the current cycle, if any, without reporting a result.
    virtual void cancel() = 0;
    // The same as cancel(); called when the application stops.
    virtual void stop() = 0;

    // Receives each result; set by the store.
    std::function<void(const AssistedPasteResult&)> onResult;
};

}  // namespace corvalume
