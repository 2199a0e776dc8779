#pragma once

#include "Platform/CaptureSoundPlayback.h"
#include "Services/CopySoundPlaying.h"

#include <memory>
#include <optional>

namespace corvalume {

// The copy-confirmation player: the desktop sound theme's "complete" sound when it is installed, else
// silence. Its player is fixed at construction. Main thread only.
class CopySoundService final : public CopySoundPlaying {
public:
    // The freedesktop sound theme's "complete" event sound.
    static QString systemSoundPath();
    // The file at `path` when one exists there at the moment of asking.
    static std::optional<QUrl> resourceURL(const QString& path = systemSoundPath());

    // Loads the sound at `soundPath` through `loader` when that file exists; otherwise stays silent.
    explicit CopySoundService(const CaptureSoundLoader& loader, const QString& soundPath = systemSoundPath());
    // Plays `sound` (none: silent).
    explicit CopySoundService(std::shared_ptr<CaptureSoundPlayback> sound);

    bool hasSound() const { return m_sound != nullptr; }

    // ^CopySoundPlaying
    void play() override;
    // The volume goes straight to the player; without one nothing is kept.
    void setVolume(float volume) override;

private:
    std::shared_ptr<CaptureSoundPlayback> m_sound;
};

}  // namespace corvalume
