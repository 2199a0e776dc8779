#pragma once

#include "Presentation/ShelfThumbnailImages.h"
#include "Presentation/ShotHoverPreviewController.h"
#include "Views/NotchViewEnvironment.h"
#include "Windows/ShotHoverPreviewPanel.h"

#include <functional>
#include <memory>

namespace corvalume {

class HoverCopyShortcutService;

// What the notch's views are given, built in one place for the application, the desktop tests, the
// benches and the gallery (these over fakes): the shelf's hover preview, that is the decode cache of the
// thumbnails and preview pictures, the click-through preview window and the controller that shows it and
// claims Ctrl+C through `hoverCopy`; and the environment that lends it to the views with time, frames,
// Reduce Motion, the file manager, the pointer and the desktop's presses. What it is given must outlive
// it, and it must outlive the views. Main thread only.
class NotchViewParts {
public:
    struct Sources {
        Scheduler& scheduler;
        FrameClock& clock;
        MotionPreference& motion;
        FileRevealer& fileRevealer;
        // A ticker of its own for each view that animates, and for the preview window's fade.
        std::function<std::unique_ptr<FrameTicker>()> makeTicker;
        HoverCopyShortcutService& hoverCopy;
        // Where the pointer is and which window is topmost under it; none: the cursor position, uncovered.
        HoverPointer* hoverPointer = nullptr;
        // Whether a compositor runs, asked each time the preview window shows; none: never.
        std::function<bool()> isCompositing = {};
        // A watch of the whole desktop's input for each popover; none: popovers see only this
        // application's presses.
        std::function<std::unique_ptr<GlobalInputMonitor>()> watchGlobalInput = {};
    };

    explicit NotchViewParts(Sources sources);
    ~NotchViewParts();
    NotchViewParts(const NotchViewParts&) = delete;
    NotchViewParts& operator=(const NotchViewParts&) = delete;

    NotchViewEnvironment environment();

    ShelfThumbnailImages& images() { return m_images; }
    ShotHoverPreviewPanel& previewPanel() { return m_previewPanel; }
    ShotHoverPreviewController& hoverPreview() { return m_hoverPreview; }

private:
    Sources m_sources;
    ShelfThumbnailImages m_images;
    ShotHoverPreviewPanel m_previewPanel;
    ShotHoverPreviewController m_hoverPreview;
};

}  // namespace corvalume
