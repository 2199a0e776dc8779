/*
 * These tests cover decoding WAV files into 16-bit PCM, the shipped shutter recordings and camera
 * pictures, and playback through libcanberra. The helpers build RIFF/WAVE files byte by byte in
 * little-endian order, so each decoder branch gets exact input. PcmAudio::decode takes arbitrary
 * WAV files, while toWav and fromWav are tested as a round trip. The playing tests create a
 * NullSoundDevice before the engine, so HOME and CANBERRA_DRIVER point ALSA at a null output
 * before libcanberra starts, and are restored only after the engine is gone.
 */
#include "Platform/Linux/CanberraSoundEngine.h"
#include "Platform/Linux/CanberraSoundPlayer.h"
#include "Platform/Linux/PcmAudio.h"

#include "Models/CaptureShutterSound.h"
#include "Services/CaptureSoundService.h"
#include "Services/CopySoundService.h"
#include "Support/ResourceLocator.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace corvalume;
using namespace Qt::StringLiterals;

namespace {

// Resources are looked up in the source tree's resources folder, so the tests run without an
// installed build.
ResourceLocator sourceResources()
{
    return ResourceLocator(QString(), {QStringLiteral(CORVALUME_SOURCE_DIR "/resources")});
}

// WAV fields are little-endian, so this writes them that way whatever the host's byte order.
QByteArray le16(quint16 v)
{
    QByteArray b(2, Qt::Uninitialized);
    qToLittleEndian(v, b.data());
    return b;
}

QByteArray le32(quint32 v)
{
    QByteArray b(4, Qt::Uninitialized);
    qToLittleEndian(v, b.data());
    return b;
}

// A chunk is a four-character id, a 32-bit body size that excludes padding, the body, and a pad
// byte when the size is odd. For example, "abc" becomes 4 + 4 + 3 + 1 = 12 bytes, with a size
// field of 3.
QByteArray chunk(const char* id, const QByteArray& body)
{
    QByteArray c = QByteArray(id, 4) + le32(quint32(body.size())) + body;
    if (body.size() % 2)
        c += '\0';
    return c;
}

QByteArray fmtBody(quint16 format, quint16 channels, quint32 rate, quint16 bits, qint32 blockAlign = -1)
{
    // The block align defaults to channels × bits / 8: 2 channels of 16 bits give 4, and a byte
    // rate of 176400 at 44100 Hz. Passing blockAlign lets a case write a frame size that disagrees
    // with the other fields.
    const quint16 align = blockAlign < 0 ? quint16(channels * bits / 8) : quint16(blockAlign);
    return le16(format) + le16(channels) + le32(rate) + le32(rate * align) + le16(align) + le16(bits);
}

QByteArray riff(const QByteArray& chunks)
{
    // The RIFF size counts the "WAVE" tag plus the chunks, hence 4 + chunks.size().
    return "RIFF" + le32(quint32(4 + chunks.size())) + "WAVE" + chunks;
}

QByteArray floatBytes(std::initializer_list<float> values)
{
    QByteArray out;
    for (float v : values) {
        QByteArray b(4, Qt::Uninitialized);
        qToLittleEndian(v, b.data());
        out += b;
    }
    return out;
}

TEST(PcmAudio, DecodesTheSampleFormatsOfWavFiles)
{
    struct Case {
        const char* name;
        QByteArray file;
        int channels;
        std::vector<qint16> samples;
    };
    // This builds an extensible format header for mono 8000 Hz 16-bit audio. Its 22-byte extension
    // carries 16 valid bits, a channel mask of 4 and a sub-format whose leading field is the PCM
    // tag 1, so the decoder must take the format from the extension.
    const QByteArray extensible = le16(0xFFFE) + le16(1) + le32(8000) + le32(16000) + le16(2) + le16(16) + le16(22)
                                  + le16(16) + le32(4) + le16(1) + QByteArray(14, '\0');
    // The expected samples are worked out as follows. 0xFC18 read as signed 16-bit is −1000. 8-bit
    // samples are unsigned around 128 and scaled by 256: 0x80 → 0, 0xFF → 127 × 256 = 32512, 0x00
    // → −32768. 24-bit samples keep their top two bytes: 11 34 12 → 0x1234. 32-bit 0x7FFF0000
    // keeps 0x7FFF. Floats scale by 32767, so 0.5 → 16384, −2.0 clamps to −32767, and NaN becomes
    // 0.
    const std::vector<Case> cases = {
        {"16-bit stereo", riff(chunk("fmt ", fmtBody(1, 2, 44100, 16)) + chunk("data", le16(1000) + le16(0xFC18))),
         2, {1000, -1000}},
        {"8-bit unsigned", riff(chunk("fmt ", fmtBody(1, 1, 8000, 8)) + chunk("data", QByteArray("\x80\xff\x00", 3))),
         1, {0, 32512, -32768}},
        {"24-bit keeps the upper bytes",
         riff(chunk("fmt ", fmtBody(1, 1, 48000, 24)) + chunk("data", QByteArray("\x11\x34\x12\x00\x00\x80", 6))), 1,
         {0x1234, -32768}},
        {"32-bit integer", riff(chunk("fmt ", fmtBody(1, 1, 48000, 32)) + chunk("data", le32(0x7fff0000u))), 1,
         {32767}},
        {"32-bit float, clamped",
         riff(chunk("fmt ", fmtBody(3, 1, 48000, 32)) + chunk("data", floatBytes({0.5f, -2.0f, NAN}))), 1,
         {16384, -32767, 0}},
        {"extensible PCM", riff(chunk("fmt ", extensible) + chunk("data", le16(7))), 1, {7}},
        {"unknown chunks are skipped, odd sizes padded",
         riff(chunk("LIST", QByteArray("abc")) + chunk("fmt ", fmtBody(1, 1, 8000, 16)) + chunk("data", le16(5))), 1,
         {5}},
        {"a data size past the end is cut to what is there",
         riff(chunk("fmt ", fmtBody(1, 1, 8000, 16))) + "data" + le32(0xFFFFFFFFu) + le16(9) + le16(10), 1, {9, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto audio = PcmAudio::decode(c.file);
        ASSERT_TRUE(audio.has_value());
        EXPECT_EQ(audio->channels, c.channels);
        EXPECT_EQ(audio->samples, c.samples);
    }
}

TEST(PcmAudio, RefusesWhatItCannotPlay)
{
    const QByteArray fmt = chunk("fmt ", fmtBody(1, 1, 8000, 16));
    const QByteArray data = chunk("data", le16(1));
    // Each of these must be refused. The 12-bit and "no channels" cases pass a block align of 2 so
    // that only the bit depth or the channel count is wrong. "Frame size disagrees" gives 2
    // channels of 16 bits with an align of 2 instead of 4.
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"empty", {}},
        {"only RIFF", "RIFF"},
        {"not WAVE", "RIFF" + le32(4) + "AVI "},
        {"no format chunk", riff(data)},
        {"no data chunk", riff(fmt)},
        {"empty data", riff(fmt + chunk("data", {}))},
        {"short format chunk", riff(chunk("fmt ", le16(1) + le16(1)) + data)},
        {"compressed", riff(chunk("fmt ", fmtBody(2, 1, 8000, 4)) + data)},
        {"12-bit", riff(chunk("fmt ", fmtBody(1, 1, 8000, 12, 2)) + data)},
        {"64-bit float", riff(chunk("fmt ", fmtBody(3, 1, 8000, 64)) + chunk("data", QByteArray(8, '\0')))},
        {"no channels", riff(chunk("fmt ", fmtBody(1, 0, 8000, 16, 2)) + data)},
        {"no sample rate", riff(chunk("fmt ", fmtBody(1, 1, 0, 16)) + data)},
        {"frame size disagrees", riff(chunk("fmt ", fmtBody(1, 2, 8000, 16, 2)) + data)},
        {"garbage Ogg", "OggS" + QByteArray(200, 'x')},
        {"neither", QByteArray("ID3\x03 an mp3 perhaps")},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(PcmAudio::decode(bytes).has_value());
    }
}

TEST(PcmAudio, WritesWavAtAVolumeAndFromAStartTime)
{
    // At 4 Hz with 2 channels, the 8 samples make 4 frames, one second. Volume 0.5 turns 3001 into
    // 1501 and −3001 into −1501. Starting at 0.5 s skips 2 frames, that is 4 samples. A start past
    // the end leaves only the 44-byte header.
    const PcmAudio audio{.sampleRate = 4, .channels = 2, .samples = {1000, -1000, 2000, -2000, 3001, -3001, 4, -4}};
    const auto whole = PcmAudio::fromWav(audio.toWav(1.0f));
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(whole->sampleRate, 4);
    EXPECT_EQ(whole->channels, 2);
    EXPECT_EQ(whole->samples, audio.samples);

    EXPECT_EQ(PcmAudio::fromWav(audio.toWav(0.5f))->samples,
              (std::vector<qint16>{500, -500, 1000, -1000, 1501, -1501, 2, -2}));
    EXPECT_EQ(PcmAudio::fromWav(audio.toWav(0.0f))->samples, std::vector<qint16>(8, 0));
    EXPECT_EQ(PcmAudio::fromWav(audio.toWav(1.0f, 0.5))->samples, (std::vector<qint16>{3001, -3001, 4, -4}));
    EXPECT_EQ(audio.toWav(1.0f, 10).size(), 44);  // past the end: a valid, empty file
}

TEST(PcmAudio, DecodesTheDesktopThemesCompleteSound)
{
    // The test is skipped rather than failed where the system sound is absent. The duration bounds
    // only check that the decoded length is plausible.
    QFile file(CopySoundService::systemSoundPath());
    if (!file.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "the freedesktop sound theme is not installed";
    const auto audio = PcmAudio::decode(file.readAll());
    ASSERT_TRUE(audio.has_value());
    EXPECT_GT(audio->sampleRate, 0);
    EXPECT_GT(audio->channels, 0);
    EXPECT_GT(audio->duration(), 0.1);
    EXPECT_LT(audio->duration(), 5.0);
}

TEST(ShippedResources, EveryShutterHasARecordingAndACameraPicture)
{
    // Every shutter choice needs a recording between 0.05 s and 1 s that fromWav accepts, and a
    // camera picture with alpha whose aspect ratio is within 0.02 of 78:49.
    for (CaptureShutterSound sound : CaptureShutterSound::allCases()) {
        SCOPED_TRACE(sound.rawValue().toStdString());
        const auto recording = sound.resourceURL(sourceResources());
        ASSERT_TRUE(recording.has_value());
        QFile file(recording->toLocalFile());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const auto audio = PcmAudio::fromWav(file.readAll());
        ASSERT_TRUE(audio.has_value());
        EXPECT_GT(audio->duration(), 0.05);
        EXPECT_LT(audio->duration(), 1.0);

        const auto picture = sound.cameraIconURL(sourceResources());
        ASSERT_TRUE(picture.has_value());
        const QImage image(picture->toLocalFile());
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(image.hasAlphaChannel());
        EXPECT_NEAR(double(image.width()) / image.height(), 78.0 / 49.0, 0.02);  // the mascot's camera frame
    }
}

TEST(CanberraSoundPlayer, LoadsOnlyReadableDecodableLocalFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile garbage(dir.filePath(u"garbage.wav"_s));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("RIFF, but not really");
    garbage.close();

    // The loader returns null for a missing file, an undecodable file, a directory and a non-local
    // URL. Only a shipped recording yields a player, starting at volume 1.
    const auto engine = CanberraSoundEngine::create();
    const CaptureSoundLoader load = engine->loader();
    EXPECT_EQ(load(QUrl::fromLocalFile(dir.filePath(u"missing.wav"_s))), nullptr);
    EXPECT_EQ(load(QUrl::fromLocalFile(garbage.fileName())), nullptr);
    EXPECT_EQ(load(QUrl::fromLocalFile(dir.path())), nullptr);
    EXPECT_EQ(load(QUrl(u"https://example.org/CaptureShutter.wav"_s)), nullptr);

    const auto player = load(*CaptureShutterSound(CaptureShutterSound::xt3).resourceURL(sourceResources()));
    ASSERT_NE(player, nullptr);
    EXPECT_FLOAT_EQ(player->volume(), 1.0f);
    player->setVolume(std::numeric_limits<float>::quiet_NaN());  // not a volume: ignored
    EXPECT_FLOAT_EQ(player->volume(), 1.0f);
    player->setCurrentTime(0.05);
    EXPECT_DOUBLE_EQ(player->currentTime(), 0.05);
}

// Points ALSA at a null output for the test's lifetime, through libcanberra's ALSA backend: nothing is
// heard, and a play runs its whole course. On a machine where ALSA's configuration was read earlier in
// this process, or without ALSA at all, the play fails instead, which the test accepts too.
class NullSoundDevice {
public:
    // The constructor writes an .asoundrc into a temporary home that routes the default PCM to
    // null. It saves HOME and CANBERRA_DRIVER before overwriting them.
    NullSoundDevice()
    {
        QFile config(m_home.filePath(u".asoundrc"_s));
        if (config.open(QIODevice::WriteOnly))
            config.write("pcm.!default { type null }\nctl.!default { type hw card 0 }\n");
        m_savedHome = qgetenv("HOME");
        m_savedDriver = qgetenv("CANBERRA_DRIVER");
        qputenv("HOME", QFile::encodeName(m_home.path()));
        qputenv("CANBERRA_DRIVER", "alsa");
    }
    // An absent CANBERRA_DRIVER reads back as a null array, so it is unset again here rather than
    // set to an empty value. The temporary home is removed after this body has run, since members
    // are destroyed after the destructor body.
    ~NullSoundDevice()
    {
        qputenv("HOME", m_savedHome);
        if (m_savedDriver.isNull())
            qunsetenv("CANBERRA_DRIVER");
        else
            qputenv("CANBERRA_DRIVER", m_savedDriver);
    }
    // Copying is disabled because each instance owns its temporary home and must restore the
    // environment exactly once.
    NullSoundDevice(const NullSoundDevice&) = delete;
    NullSoundDevice& operator=(const NullSoundDevice&) = delete;

private:
    QTemporaryDir m_home;
    QByteArray m_savedHome;
    QByteArray m_savedDriver;
};

TEST(CanberraSoundPlayer, PlaysWithoutBlockingAndReportsTheOutcome)
{
    // Declared before the engine, so the environment is in place before libcanberra reads it, and
    // restored only after the engine has been destroyed.
    NullSoundDevice nullDevice;
    auto engine = CanberraSoundEngine::create();
    auto loaded = engine->loader()(*CaptureShutterSound(CaptureShutterSound::x100s).resourceURL(sourceResources()));
    // The cast checks that the real loader produced a CanberraSoundPlayer, whose finished handler
    // is used below.
    auto player = std::dynamic_pointer_cast<CanberraSoundPlayer>(loaded);
    ASSERT_NE(player, nullptr);

    std::vector<bool> reports;
    player->setFinishedHandler([&reports](bool played) { reports.push_back(played); });
    player->setVolume(0.4f);
    EXPECT_TRUE(player->play());  // returns at once; the outcome comes later, on this thread
    // qWaitFor runs the event loop for up to 10 s, which is how a report posted back to this
    // thread gets delivered. Either outcome counts, since a play without ALSA reports failure
    // instead.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !reports.empty(); }, 10000));
    ASSERT_EQ(reports.size(), 1u);

    // Playing again while a play may still run replaces it; every play reports once.
    player->play();
    // Three plays in all: the replaced play still reports, so three reports are expected, not two.
    player->play();
    EXPECT_TRUE(QTest::qWaitFor([&] { return reports.size() == 3; }, 10000));
}

TEST(CanberraSoundPlayer, ServicesPlayThroughTheRealLoaderAndShutDownMidSound)
{
    NullSoundDevice nullDevice;
    // Many times in one process: a shutdown that races libcanberra's play threads crashes only now and then.
    for (int run = 0; run < 40; ++run) {
        SCOPED_TRACE(run);
        auto engine = CanberraSoundEngine::create();
        {
            // The services live in an inner scope, so their players are destroyed before the
            // engine is reset while sound may still be playing.
            CaptureSoundService shutter(engine->loader(), sourceResources());
            shutter.setVolume(0.5f);
            shutter.play();
            // select is called while the first shutter sound may still be playing. The second play
            // uses the newly selected recording.
            shutter.select(CaptureShutterSound::finepixF11);
            EXPECT_EQ(shutter.selectedChoice(), CaptureShutterSound::finepixF11);
            shutter.play();
            CopySoundService copy(engine->loader());
            copy.play();
        }
        engine.reset();  // stops whatever still sounds, without waiting for it to end
    }
}

}  // namespace
