#pragma once

#include "Models/CaptureShutterSound.h"

namespace corvalume {

// The store's view of the shutter player. Used from the main thread only; playing returns at once and
// fails silently. The store shares ownership of its player (std::shared_ptr).
class CaptureSoundPlaying {
public:
    virtual ~CaptureSoundPlaying() = default;
    CaptureSoundPlaying() = default;
    CaptureSoundPlaying(const CaptureSoundPlaying&) = delete;
    CaptureSoundPlaying& operator=(const CaptureSoundPlaying&) = delete;

    // Plays the current shutter from its start.
    virtual void play() = 0;
    // Switches to another shutter. Does nothing unless overridden.
    virtual void select(CaptureShutterSound) {}
    // Sets the playback volume, 0 to 1. Does nothing unless overridden.
    virtual void setVolume(float) {}
};

}  // namespace corvalume
