#pragma once

namespace corvalume {

// The store's view of the copy-confirmation player. Used from the main thread only; playing returns at
// once and fails silently. The store shares ownership of its player (std::shared_ptr).
class CopySoundPlaying {
public:
    virtual ~CopySoundPlaying() = default;
    CopySoundPlaying() = default;
    CopySoundPlaying(const CopySoundPlaying&) = delete;
    CopySoundPlaying& operator=(const CopySoundPlaying&) = delete;

    // Plays the copy sound from its start.
    virtual void play() = 0;
    // Sets the playback volume, 0 to 1. Does nothing unless overridden.
    virtual void setVolume(float) {}
};

}  // namespace corvalume
