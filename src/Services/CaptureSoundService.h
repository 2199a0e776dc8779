#pragma once

#include "Platform/CaptureSoundPlayback.h"
#include "Services/CaptureSoundPlaying.h"
#include "Support/ResourceLocator.h"

#include <array>
#include <memory>
#include <optional>

namespace corvalume {

// The shutter player. Keeps one loaded player per shutter choice (at most three), so a capture never
// reads a file; switching to a choice whose recording cannot be loaded keeps the previous shutter. Main
// thread only.
class CaptureSoundService final : public CaptureSoundPlaying {
public:
    static constexpr float defaultVolume = 0.65f;

    // Loads the default shutter's recording through `loader`; without it the service starts silent.
    explicit CaptureSoundService(CaptureSoundLoader loader,
                                 ResourceLocator locator = ResourceLocator::forApplication());
    // Starts with `sound` as the default shutter's player; `loader` loads the other choices.
    explicit CaptureSoundService(std::shared_ptr<CaptureSoundPlayback> sound, CaptureSoundLoader loader = {},
                                 ResourceLocator locator = ResourceLocator::forApplication());

    // The default shutter's recording.
    static std::optional<QUrl> resourceURL(const ResourceLocator& locator);

    // Finite values are clamped to 0...1; anything else (infinite, not a number) gives the default volume.
    static float validVolume(float volume);
    // Stops `player`, rewinds it and starts it: a sound still playing restarts instead of overlapping.
    static void playFromStart(CaptureSoundPlayback& player);

    CaptureShutterSound selectedChoice() const { return m_selectedChoice; }

    // ^CaptureSoundPlaying
    void play() override;
    void select(CaptureShutterSound sound) override;
    void setVolume(float volume) override;

private:
    std::shared_ptr<CaptureSoundPlayback>& cached(CaptureShutterSound sound) { return m_sounds[sound.value()]; }

    CaptureSoundLoader m_loader;
    ResourceLocator m_locator;
    std::array<std::shared_ptr<CaptureSoundPlayback>, 3> m_sounds;  // by choice; entries are never removed
    std::shared_ptr<CaptureSoundPlayback> m_sound;                   // the player play() uses
    float m_volume = defaultVolume;
    CaptureShutterSound m_selectedChoice = CaptureShutterSound::defaultSound();
};

}  // namespace corvalume
