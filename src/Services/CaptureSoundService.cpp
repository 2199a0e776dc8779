/*
 * Plays the shutter sound, keeping a loaded player per choice so that switching back needs no
 * reload. Each constructor that has a player puts it in the default choice's cache slot at the
 * default volume. select looks in that cache, loads on a miss, and swaps the current player only
 * when one exists. setVolume checks the value and applies it to the current player.
 */
#include "Services/CaptureSoundService.h"

#include <algorithm>
#include <cmath>

namespace corvalume {

CaptureSoundService::CaptureSoundService(CaptureSoundLoader loader, ResourceLocator locator)
    : m_loader(std::move(loader)), m_locator(std::move(locator))
{
    const auto url = resourceURL(m_locator);
    // Without a URL or a loader the service stays silent: m_sound stays null and play() does
    // nothing.
    if (!url || !m_loader)
        return;
    if (auto sound = m_loader(*url)) {
        sound->setVolume(defaultVolume);
        cached(m_selectedChoice) = sound;
        m_sound = std::move(sound);
    }
}

CaptureSoundService::CaptureSoundService(std::shared_ptr<CaptureSoundPlayback> sound, CaptureSoundLoader loader,
                                         ResourceLocator locator)
    : m_loader(std::move(loader)), m_locator(std::move(locator)), m_sound(std::move(sound))
{
    if (!m_sound)
        return;
    m_sound->setVolume(defaultVolume);
    cached(m_selectedChoice) = m_sound;
}

std::optional<QUrl> CaptureSoundService::resourceURL(const ResourceLocator& locator)
{
    return CaptureShutterSound::defaultSound().resourceURL(locator);
}

float CaptureSoundService::validVolume(float volume)
{
    // For example, NaN gives 0.65, 1.4 gives 1 and -0.2 gives 0.
    if (!std::isfinite(volume))
        return defaultVolume;
    return std::clamp(volume, 0.0f, 1.0f);
}

void CaptureSoundService::playFromStart(CaptureSoundPlayback& player)
{
    player.stop();
    player.setCurrentTime(0);
    player.play();
}

void CaptureSoundService::play()
{
    if (m_sound)
        playFromStart(*m_sound);
}

void CaptureSoundService::select(CaptureShutterSound sound)
{
    // Selecting the current choice returns at once, so it neither reloads nor stops a sound that
    // is playing.
    if (sound == m_selectedChoice)
        return;
    std::shared_ptr<CaptureSoundPlayback> player = cached(sound);
    if (!player && m_loader) {
        // A choice that failed to load is not remembered: the next selection tries again.
        if (const auto url = sound.resourceURL(m_locator))
            player = m_loader(*url);
    }
    // When loading fails, the previous shutter and its choice stay current.
    if (!player)
        return;
    if (m_sound)
        m_sound->stop();
    // Uses m_volume, not defaultVolume, so a player loaded or cached earlier takes the latest
    // setVolume value.
    player->setVolume(m_volume);
    cached(sound) = player;
    m_sound = std::move(player);
    m_selectedChoice = sound;
}

void CaptureSoundService::setVolume(float volume)
{
    // Cached players that are not current get the volume when they become current again.
    m_volume = validVolume(volume);
    if (m_sound)
        m_sound->setVolume(m_volume);
}

}  // namespace corvalume
