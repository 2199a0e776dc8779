#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>
#include <vector>

namespace corvalume {

// A short sound decoded into memory as interleaved signed 16-bit samples, so it can be played at any
// volume without reading its file again.
struct PcmAudio {
    int sampleRate = 0;
    int channels = 0;
    std::vector<qint16> samples;  // interleaved, channels × frames

    // A RIFF/WAVE file holding integer PCM (8, 16, 24 or 32 bits) or 32-bit float samples.
    static std::optional<PcmAudio> fromWav(QByteArrayView bytes);
    // An Ogg Vorbis file.
    static std::optional<PcmAudio> fromOggVorbis(QByteArrayView bytes);
    // Either of the two, told apart by content.
    static std::optional<PcmAudio> decode(QByteArrayView bytes);

    qsizetype frameCount() const { return channels > 0 ? qsizetype(samples.size()) / channels : 0; }
    double duration() const { return sampleRate > 0 ? double(frameCount()) / sampleRate : 0; }

    // A 16-bit PCM WAV file of the sound from `startSeconds` on, every sample scaled by `gain` (0 to 1).
    QByteArray toWav(float gain, double startSeconds = 0) const;
};

}  // namespace corvalume
