#pragma once

#include <QUrl>

#include <functional>
#include <memory>

namespace corvalume {

// One loaded sound that can be played, stopped and rewound. Both sound services drive it; the Linux
// implementation plays through libcanberra. Playing returns at once and never waits for the sound.
class CaptureSoundPlayback {
public:
    virtual ~CaptureSoundPlayback() = default;
    CaptureSoundPlayback() = default;
    CaptureSoundPlayback(const CaptureSoundPlayback&) = delete;
    CaptureSoundPlayback& operator=(const CaptureSoundPlayback&) = delete;

    // Playback position in seconds; set to 0 before every play.
    virtual double currentTime() const = 0;
    virtual void setCurrentTime(double seconds) = 0;
    // Playback volume, 0 to 1.
    virtual float volume() const = 0;
    virtual void setVolume(float volume) = 0;
    // Stops playback. The result says whether the request was taken; callers may ignore it.
    virtual bool stop() = 0;
    // Starts playback from currentTime(). The result says whether the request was taken; callers may
    // ignore it.
    virtual bool play() = 0;
};

// Makes a player for a sound file, read into memory at once; gives none when the file cannot be read or
// decoded.
using CaptureSoundLoader = std::function<std::shared_ptr<CaptureSoundPlayback>(const QUrl& fileURL)>;

}  // namespace corvalume
