#pragma once

#include "Services/CopySoundPlaying.h"

#include <QStringList>

#include <vector>

namespace corvalume {

// Records what the store asked of the copy-sound player.
class FakeCopySoundPlayer final : public CopySoundPlaying {
public:
    void play() override
    {
        ++playCount;
        calls << QStringLiteral("play");
    }
    void setVolume(float volume) override
    {
        volumes.push_back(volume);
        calls << QStringLiteral("volume ") + QString::number(volume);
    }

    int playCount = 0;
    std::vector<float> volumes;
    QStringList calls;  // "play", "volume <value>", in order
};

}  // namespace corvalume
