#pragma once

#include "Platform/CaptureSoundPlayback.h"
#include "Platform/Linux/CanberraSoundEngine.h"

#include <memory>

namespace corvalume {

struct PcmAudio;

// One sound, decoded into memory, played through a CanberraSoundEngine. Main thread only. Playing never
// overlaps: a new play replaces the one still sounding.
class CanberraSoundPlayer final : public CaptureSoundPlayback {
public:
    CanberraSoundPlayer(std::shared_ptr<CanberraSoundEngine> engine, std::shared_ptr<const PcmAudio> audio);

    // Reads and decodes a local WAV or Ogg Vorbis file; none when it cannot be read or decoded.
    static std::shared_ptr<CanberraSoundPlayer> load(std::shared_ptr<CanberraSoundEngine> engine,
                                                     const QUrl& fileURL);

    double duration() const;
    // Told when each play ends (for diagnosis and tests); see CanberraSoundEngine::FinishedHandler.
    void setFinishedHandler(CanberraSoundEngine::FinishedHandler handler);

    // ^CaptureSoundPlayback
    // Where the next play starts; not advanced while a sound plays.
    double currentTime() const override { return m_currentTime; }
    void setCurrentTime(double seconds) override;
    float volume() const override { return m_volume; }
    void setVolume(float volume) override;
    bool stop() override;
    bool play() override;

private:
    std::shared_ptr<CanberraSoundEngine> m_engine;
    std::shared_ptr<const PcmAudio> m_audio;
    std::shared_ptr<CanberraSoundEngine::FinishedHandler> m_onFinished;
    double m_currentTime = 0;
    float m_volume = 1.0f;
    quint32 m_playId = 0;  // the latest play, 0 before the first
};

}  // namespace corvalume
