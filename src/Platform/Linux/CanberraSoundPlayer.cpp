/*
 * Loads a local sound file into decoded memory and plays it through a shared CanberraSoundEngine,
 * which does the libcanberra work on its worker thread. A player holds the engine, the decoded
 * audio, a volume and start time kept in range, and one finished handler object that it shares
 * with every play it starts. Before starting a play, play() queues a cancel of the previous one,
 * then starts the new play under a fresh identifier.
 */
#include "Platform/Linux/CanberraSoundPlayer.h"

#include "Platform/Linux/PcmAudio.h"

#include <QFile>

#include <algorithm>
#include <cmath>

namespace corvalume {

namespace {

// Far above any event sound; a larger file is not read at all.
constexpr qint64 maxFileSize = 32 * 1024 * 1024;

}  // namespace

// The handler object exists from the start, though empty, so a play started before
// setFinishedHandler still reaches a handler set later: the engine holds a weak pointer to this
// one object and skips it while it is empty.
CanberraSoundPlayer::CanberraSoundPlayer(std::shared_ptr<CanberraSoundEngine> engine,
                                         std::shared_ptr<const PcmAudio> audio)
    : m_engine(std::move(engine)),
      m_audio(std::move(audio)),
      m_onFinished(std::make_shared<CanberraSoundEngine::FinishedHandler>())
{
}

std::shared_ptr<CanberraSoundPlayer> CanberraSoundPlayer::load(std::shared_ptr<CanberraSoundEngine> engine,
                                                               const QUrl& fileURL)
{
    if (!engine || !fileURL.isLocalFile())
        return nullptr;
    QFile file(fileURL.toLocalFile());
    // The size is checked before reading, and read(maxFileSize) still caps what is read if the
    // file grows in between.
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxFileSize)
        return nullptr;
    auto audio = PcmAudio::decode(file.read(maxFileSize));
    if (!audio)
        return nullptr;
    // The decoded audio goes into one shared const object, which every play of this player then
    // shares.
    return std::make_shared<CanberraSoundPlayer>(std::move(engine),
                                                 std::make_shared<const PcmAudio>(std::move(*audio)));
}

double CanberraSoundPlayer::duration() const
{
    return m_audio->duration();
}

void CanberraSoundPlayer::setFinishedHandler(CanberraSoundEngine::FinishedHandler handler)
{
    *m_onFinished = std::move(handler);
}

void CanberraSoundPlayer::setCurrentTime(double seconds)
{
    // A NaN or infinite time restarts from 0. Otherwise the time is clamped: 5.0 on a 3-second
    // sound becomes 3.0, and -1 becomes 0.
    m_currentTime = std::isfinite(seconds) ? std::clamp(seconds, 0.0, duration()) : 0.0;
}

void CanberraSoundPlayer::setVolume(float volume)
{
    // A non-finite volume is ignored and the previous one kept; 1.5 becomes 1.0.
    if (std::isfinite(volume))
        m_volume = std::clamp(volume, 0.0f, 1.0f);
}

bool CanberraSoundPlayer::stop()
{
    // An m_playId of 0 means nothing was ever started. The cancel is only queued, not awaited, so
    // this always returns true.
    if (m_playId != 0)
        m_engine->cancel(m_playId);
    return true;
}

bool CanberraSoundPlayer::play()
{
    // The engine's worker has one thread, so this queued cancel runs before the play queued just
    // below it.
    stop();
    m_playId = m_engine->nextPlayId();
    // The volume becomes the gain and the current time the start offset of the play's WAV. The
    // handler is passed as a weak pointer, so it is not called once this player is gone.
    m_engine->play(m_playId, m_audio, m_volume, m_currentTime, m_onFinished);
    return true;
}

}  // namespace corvalume
