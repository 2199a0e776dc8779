#pragma once

#include "Services/CaptureSoundPlaying.h"

#include <QStringList>

#include <vector>

namespace corvalume {

// Records what the store asked of the shutter player.
class FakeCaptureSoundPlayer final : public CaptureSoundPlaying {
public:
    void play() override
    {
        ++playCount;
        calls << QStringLiteral("play");
    }
    void select(CaptureShutterSound sound) override
    {
        selections.push_back(sound);
        calls << QStringLiteral("select ") + sound.rawValue();
    }
    void setVolume(float volume) override
    {
        volumes.push_back(volume);
        calls << QStringLiteral("volume ") + QString::number(volume);
    }

    int playCount = 0;
    std::vector<CaptureShutterSound> selections;
    std::vector<float> volumes;
    QStringList calls;  // "play", "select <raw value>", "volume <value>", in order
};

}  // namespace corvalume
