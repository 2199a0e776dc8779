/*
 * Wraps one shared sound player for the copy confirmation, fixed at construction: either a player
 * loaded from an existing file or one passed in, where none means silence. Every method checks for
 * the player first, so a silent service accepts each call and does nothing.
 */
#include "Services/CopySoundService.h"

#include "Services/CaptureSoundService.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace corvalume {

QString CopySoundService::systemSoundPath()
{
    return u"/usr/share/sounds/freedesktop/stereo/complete.oga"_s;
}

std::optional<QUrl> CopySoundService::resourceURL(const QString& path)
{
    // A missing path or a folder gives no URL, and so no sound.
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    return QUrl::fromLocalFile(path);
}

CopySoundService::CopySoundService(const CaptureSoundLoader& loader, const QString& soundPath)
{
    const auto url = resourceURL(soundPath);
    // Both an existing file and a non-empty loader are needed; without either, m_sound stays
    // empty.
    if (url && loader)
        m_sound = loader(*url);
    if (m_sound)
        m_sound->setVolume(CaptureSoundService::defaultVolume);
}

CopySoundService::CopySoundService(std::shared_ptr<CaptureSoundPlayback> sound) : m_sound(std::move(sound))
{
    if (m_sound)
        m_sound->setVolume(CaptureSoundService::defaultVolume);
}

void CopySoundService::play()
{
    if (m_sound)
        CaptureSoundService::playFromStart(*m_sound);
}

void CopySoundService::setVolume(float volume)
{
    if (m_sound)
        m_sound->setVolume(CaptureSoundService::validVolume(volume));
}

}  // namespace corvalume
