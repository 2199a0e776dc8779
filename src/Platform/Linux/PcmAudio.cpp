/*
 * Decodes short WAV and Ogg Vorbis sounds into interleaved signed 16-bit samples held in memory,
 * and writes them back out as a 16-bit PCM WAV scaled by a gain. decode picks the parser from the
 * first four bytes. fromWav walks the RIFF chunks itself, while fromOggVorbis feeds libvorbisfile
 * from memory through read, seek and tell callbacks over a MemoryStream. Both refuse sample rates,
 * channel counts or lengths outside the limits below rather than hold them.
 */
#include "Platform/Linux/PcmAudio.h"

#include <vorbis/vorbisfile.h>

#include <QScopeGuard>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace corvalume {

namespace {

// Event sounds are short; anything longer than this is not one of ours and is refused rather than held.
constexpr qint64 maxFrames = 48000 * 60;
// Upper bounds that plausible() checks for both WAV and Vorbis streams.
constexpr int maxChannels = 8;
constexpr int maxSampleRate = 384000;

bool plausible(int sampleRate, int channels)
{
    return sampleRate > 0 && sampleRate <= maxSampleRate && channels > 0 && channels <= maxChannels;
}

quint16 u16(const char* p)
{
    return qFromLittleEndian<quint16>(p);
}

quint32 u32(const char* p)
{
    return qFromLittleEndian<quint32>(p);
}

// Converts one little-endian sample at p to signed 16 bits. Floats are clamped to ±1 and scaled,
// so 0.5f becomes lround(16383.5) = 16384, and NaN or infinity becomes silence. Integer formats
// keep their top 16 bits. 8-bit samples are unsigned around 128, so 0x80 becomes 0 and 0xFF
// becomes 127 << 8 = 32512.
qint16 toSample16(const char* p, int bits, bool isFloat)
{
    if (isFloat) {
        float v;
        std::memcpy(&v, p, 4);
        v = qFromLittleEndian(v);
        if (!std::isfinite(v))
            return 0;
        return qint16(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
    }
    switch (bits) {
    case 8:
        return qint16((int(quint8(p[0])) - 128) << 8);
    case 16:
        return qint16(u16(p));
    case 24:
        return qint16(u16(p + 1));  // the upper two bytes
    default:
        return qint16(u16(p + 2));  // 32 bits: the upper two bytes
    }
}

struct MemoryStream {
    QByteArrayView bytes;
    qsizetype position = 0;
};

// Copies at most what remains after `position`, advances by that much and returns whole elements
// read, as fread does. At the end it returns 0, which vorbisfile reads as end of data.
size_t readMemory(void* out, size_t size, size_t count, void* source)
{
    auto* stream = static_cast<MemoryStream*>(source);
    const size_t wanted = size * count;
    const size_t available = size_t(stream->bytes.size() - stream->position);
    const size_t n = std::min(wanted, available);
    std::memcpy(out, stream->bytes.data() + stream->position, n);
    stream->position += qsizetype(n);
    return size ? n / size : 0;
}

// Measures from the start, the current position or the end, as fseek does. A target before the
// start or past the end returns -1 and leaves `position` unchanged.
int seekMemory(void* source, ogg_int64_t offset, int whence)
{
    auto* stream = static_cast<MemoryStream*>(source);
    qint64 base = 0;
    if (whence == SEEK_CUR)
        base = stream->position;
    else if (whence == SEEK_END)
        base = stream->bytes.size();
    const qint64 target = base + offset;
    if (target < 0 || target > stream->bytes.size())
        return -1;
    stream->position = qsizetype(target);
    return 0;
}

long tellMemory(void* source)
{
    return long(static_cast<MemoryStream*>(source)->position);
}

}  // namespace

std::optional<PcmAudio> PcmAudio::fromWav(QByteArrayView bytes)
{
    // Needs the 12-byte RIFF header with "WAVE" at offset 8; chunks begin right after it.
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return std::nullopt;

    int format = 0, channels = 0, bits = 0;
    qint64 sampleRate = 0, blockAlign = 0;
    QByteArrayView data;
    bool haveFormat = false, haveData = false;
    qsizetype at = 12;
    // The walk stops at the first data chunk, so a fmt chunk is only seen if it comes before the
    // data. Chunks with other tags are stepped over.
    while (at + 8 <= bytes.size() && !haveData) {
        const char* chunk = bytes.data() + at;
        const qint64 size = u32(chunk + 4);
        const qsizetype body = at + 8;
        const qsizetype available = std::min<qint64>(size, bytes.size() - body);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (available < 16)
                return std::nullopt;
            const char* f = bytes.data() + body;
            format = u16(f);
            channels = u16(f + 2);
            sampleRate = u32(f + 4);
            blockAlign = u16(f + 12);
            bits = u16(f + 14);
            if (format == 0xFFFE && available >= 26)  // WAVE_FORMAT_EXTENSIBLE: the sub-format's tag
                format = u16(f + 24);
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            data = bytes.sliced(body, available);  // a size past the end (a streamed file) is cut to what is there
            haveData = true;
        }
        // Chunks are padded to an even length, so a chunk declaring 17 bytes is stepped over as 8
        // + 18. The step uses the declared size, so a chunk running past the end leaves `at`
        // beyond the bytes and ends the loop.
        at = body + size + (size & 1);
    }
    // A missing fmt or data chunk, or a rate or channel count outside the limits, refuses the
    // file. For example, channels = 0 fails here.
    if (!haveFormat || !haveData || !plausible(int(sampleRate), channels))
        return std::nullopt;
    const bool isFloat = format == 3;
    if (!((format == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32)) || (isFloat && bits == 32)))
        return std::nullopt;
    const int bytesPerSample = bits / 8;
    // The block must hold exactly one sample per channel, e.g. 6 bytes for stereo 24-bit. This
    // also keeps blockAlign non-zero for the division below.
    if (blockAlign != qint64(bytesPerSample) * channels)
        return std::nullopt;

    // Trailing bytes that do not fill a whole frame are dropped.
    const qint64 frames = data.size() / blockAlign;
    if (frames == 0 || frames > maxFrames)
        return std::nullopt;
    PcmAudio audio{.sampleRate = int(sampleRate), .channels = channels, .samples = {}};
    audio.samples.resize(size_t(frames * channels));
    // frames × channels samples of bytesPerSample each fit within data.size(), so every read stays
    // inside the data chunk.
    for (size_t i = 0; i < audio.samples.size(); ++i)
        audio.samples[i] = toSample16(data.data() + i * bytesPerSample, bits, isFloat);
    return audio;
}

std::optional<PcmAudio> PcmAudio::fromOggVorbis(QByteArrayView bytes)
{
    // The stream reads `bytes` in place from position 0, so `bytes` must stay valid until ov_clear
    // runs.
    MemoryStream stream{bytes};
    // There is no close callback, because the memory belongs to the caller and there is nothing to
    // close.
    const ov_callbacks callbacks{readMemory, seekMemory, nullptr, tellMemory};
    OggVorbis_File file;
    if (ov_open_callbacks(&stream, &file, nullptr, 0, callbacks) != 0)
        return std::nullopt;
    // Registered only after a successful open, so ov_clear runs on every return that follows it.
    const auto close = qScopeGuard([&file] { ov_clear(&file); });

    const vorbis_info* info = ov_info(&file, -1);
    if (!info || !plausible(int(info->rate), info->channels))
        return std::nullopt;
    PcmAudio audio{.sampleRate = int(info->rate), .channels = info->channels, .samples = {}};
    char buffer[8192];
    int section = 0;
    for (;;) {
        // Asks for little-endian (0), 2-byte, signed (1) samples. n is the number of bytes written
        // into buffer, or 0 at end of stream.
        const long n = ov_read(&file, buffer, sizeof buffer, 0 /* little-endian */, 2, 1, &section);
        if (n == 0)
            break;
        // OV_HOLE reports a gap in the data; decoding carries on past it, while other negative
        // values refuse the file.
        if (n == OV_HOLE)
            continue;
        if (n < 0)
            return std::nullopt;
        const vorbis_info* current = ov_info(&file, section);
        if (!current || current->channels != audio.channels || current->rate != audio.sampleRate)
            return std::nullopt;  // a chained stream that changes shape is not an event sound
        const size_t count = size_t(n) / 2;
        // Caps the total at maxFrames frames for this channel count, checked before the vector
        // grows.
        if (audio.samples.size() + count > size_t(maxFrames) * audio.channels)
            return std::nullopt;
        const size_t old = audio.samples.size();
        audio.samples.resize(old + count);
        for (size_t i = 0; i < count; ++i)
            audio.samples[old + i] = qint16(u16(buffer + 2 * i));
    }
    // A stream that decodes to no samples is refused, as an empty WAV data chunk is.
    if (audio.frameCount() == 0)
        return std::nullopt;
    return audio;
}

std::optional<PcmAudio> PcmAudio::decode(QByteArrayView bytes)
{
    // Only the magic is checked here; fromWav still requires "WAVE" at offset 8.
    if (bytes.startsWith("RIFF"))
        return fromWav(bytes);
    if (bytes.startsWith("OggS"))
        return fromOggVorbis(bytes);
    return std::nullopt;
}

QByteArray PcmAudio::toWav(float gain, double startSeconds) const
{
    // A gain outside 0 to 1 is clamped, and a non-finite gain gives silence, so every scaled
    // sample stays within 16 bits.
    const float g = std::isfinite(gain) ? std::clamp(gain, 0.0f, 1.0f) : 0.0f;
    // For example, 0.5 s at 48000 Hz in stereo starts at frame 24000, which is sample 48000. A
    // start past the end gives an empty data chunk behind the full header.
    const qint64 firstFrame = std::isfinite(startSeconds) && startSeconds > 0
                                  ? std::min<qint64>(qint64(startSeconds * sampleRate), frameCount())
                                  : 0;
    const size_t first = size_t(firstFrame) * size_t(std::max(channels, 0));
    const size_t count = samples.size() > first ? samples.size() - first : 0;
    const quint32 dataSize = quint32(count * 2);

    // 44 = 12 for the RIFF header, 24 for the fmt chunk and 8 for the data chunk header. The RIFF
    // size field counts everything after its own first 8 bytes, hence 36 + dataSize.
    QByteArray out(44 + qsizetype(dataSize), Qt::Uninitialized);
    char* p = out.data();
    const auto put16 = [&p](quint16 v) { qToLittleEndian(v, p); p += 2; };
    const auto put32 = [&p](quint32 v) { qToLittleEndian(v, p); p += 4; };
    std::memcpy(p, "RIFF", 4), p += 4;
    put32(36 + dataSize);
    std::memcpy(p, "WAVEfmt ", 8), p += 8;
    put32(16);
    put16(1);  // integer PCM
    put16(quint16(channels));
    put32(quint32(sampleRate));
    // Byte rate and block align for 2-byte samples: 48000 Hz stereo gives 192000 bytes per second
    // and 4 bytes per frame.
    put32(quint32(sampleRate * channels * 2));
    put16(quint16(channels * 2));
    put16(16);
    std::memcpy(p, "data", 4), p += 4;
    put32(dataSize);
    for (size_t i = 0; i < count; ++i)
        put16(quint16(qint16(std::lround(samples[first + i] * g))));
    return out;
}

}  // namespace corvalume
