#pragma once

#include "Platform/GlobalInputMonitor.h"

#include <functional>
#include <memory>

class QWidget;

namespace corvalume {

class FileRevealer;
class FrameClock;
class FrameTicker;
class HoverPointer;
class MotionPreference;
class Scheduler;
class ShelfThumbnailImages;
class ShotHoverPreviewController;
class ShotHoverWindow;

// The shelf's hover preview as the composition root builds it (App/NotchViewParts): the decode cache of
// the thumbnails and preview pictures, the controller that shows the preview card in its window, and the
// preview's view of the window that carries the shelf.
struct ShelfHoverPreview {
    ShelfThumbnailImages& images;
    ShotHoverPreviewController& controller;
    std::function<std::unique_ptr<ShotHoverWindow>(QWidget& window)> watchWindow;
};

// What the views of the expanded notch are given beside the store: time, frames, Reduce Motion, the file
// manager, the shelf's hover preview, the pointer and the desktop's presses. Everything referenced must
// outlive the views.
struct NotchViewEnvironment {
    Scheduler& scheduler;
    FrameClock& clock;
    MotionPreference& motion;
    FileRevealer& fileRevealer;
    // A ticker of its own for each view that animates.
    std::function<std::unique_ptr<FrameTicker>()> makeTicker;
    ShelfHoverPreview shelfHover;
    // Where the pointer is and which window is topmost under it; none: the cursor position, uncovered.
    HoverPointer* hoverPointer = nullptr;
    // A watch of its own on the whole desktop's input for each popover, which closes on a press outside
    // it in any application; none: only presses in this application's windows close popovers.
    std::function<std::unique_ptr<GlobalInputMonitor>()> watchGlobalInput = {};

    std::unique_ptr<GlobalInputMonitor> globalInput() const
    {
        return watchGlobalInput ? watchGlobalInput() : nullptr;
    }
};

}  // namespace corvalume
