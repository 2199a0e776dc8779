#pragma once

#include "Platform/CaptureSoundPlayback.h"

#include <QStringList>

namespace corvalume {

// A player that records what was asked of it instead of making a sound.
class FakeSoundPlayback final : public CaptureSoundPlayback {
public:
    explicit FakeSoundPlayback(QUrl source = {}) : source(std::move(source)) {}

    double currentTime() const override { return m_currentTime; }
    void setCurrentTime(double seconds) override
    {
        m_currentTime = seconds;
        calls << QStringLiteral("seek ") + QString::number(seconds);
    }
    float volume() const override { return m_volume; }
    void setVolume(float volume) override { m_volume = volume; }
    bool stop() override
    {
        calls << QStringLiteral("stop");
        return true;
    }
    bool play() override
    {
        ++playCount;
        calls << QStringLiteral("play");
        return true;
    }

    QUrl source;        // the file it was loaded from
    int playCount = 0;
    QStringList calls;  // "stop", "seek <seconds>", "play", in order

private:
    double m_currentTime = 0.5;  // not at the start, so a missing rewind shows
    float m_volume = 1.0f;
};

}  // namespace corvalume
