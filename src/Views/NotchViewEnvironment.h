#pragma once

#include <functional>
#include <memory>

namespace corvalume {

class FileRevealer;
class FrameClock;
class FrameTicker;
class HoverCopyShortcutService;
class HoverPointer;
class MotionPreference;
class Scheduler;

// What the views of the expanded notch need beside the store: time, frames, Reduce Motion and the file
// manager. Everything referenced must outlive the views.
struct NotchViewEnvironment {
    Scheduler& scheduler;
    FrameClock& clock;
    MotionPreference& motion;
    FileRevealer& fileRevealer;
    // A ticker of its own for each view that animates.
    std::function<std::unique_ptr<FrameTicker>()> makeTicker;
    // The shelf's Ctrl+C claim while a thumbnail is hovered; none: hovering previews but never claims.
    HoverCopyShortcutService* hoverCopy = nullptr;
    // Where the pointer is and which window is topmost under it; none: the cursor position, uncovered.
    HoverPointer* hoverPointer = nullptr;
};

}  // namespace corvalume
