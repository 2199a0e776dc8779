/*
 * Tests for the two sound services, one playing the chosen capture shutter and one playing the
 * copy sound. The fixture writes an empty .wav for every shutter choice into a temporary folder
 * and points a ResourceLocator at it. Its loader records every base name it is asked for, returns
 * null for names marked undecodable, and keeps each fake player it makes so tests can inspect
 * calls and volume. The tests cover what loads and when, one cached player per choice, falling
 * back when a choice cannot load, restarting on play, and the volume rule shared by both services.
 */
#include "Services/CaptureSoundService.h"
#include "Services/CopySoundService.h"

#include "Fakes/FakeSoundPlayback.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>
#include <map>

using namespace corvalume;
using namespace Qt::StringLiterals;

namespace {

// Recordings live in a temporary resources folder; the loader hands out fake players and remembers them.
class SoundServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        // Every choice starts with a recording on disk; tests remove the ones they need missing.
        for (CaptureShutterSound sound : CaptureShutterSound::allCases())
            addRecording(sound);
    }

    void addRecording(CaptureShutterSound sound)
    {
        // Only the file's existence matters, and opening it for writing creates it empty.
        QFile file(root.filePath(sound.resourceName() + u".wav"_s));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    void removeRecording(CaptureShutterSound sound)
    {
        ASSERT_TRUE(QFile::remove(root.filePath(sound.resourceName() + u".wav"_s)));
    }

    // The first path is never created, so the recordings exist only under root.
    ResourceLocator locator() const { return ResourceLocator(root.filePath(u"not-installed"_s), {root.path()}); }

    CaptureSoundLoader loader()
    {
        return [this](const QUrl& url) -> std::shared_ptr<CaptureSoundPlayback> {
            // completeBaseName drops the .wav, so the recorded name matches resourceName and the
            // undecodable set.
            const QString name = QFileInfo(url.toLocalFile()).completeBaseName();
            loads << name;
            // Returning null stands for a file that exists but cannot be turned into a player.
            if (undecodable.contains(name))
                return nullptr;
            auto player = std::make_shared<FakeSoundPlayback>(url);
            players[name] = player;
            return player;
        };
    }

    FakeSoundPlayback* player(CaptureShutterSound sound)
    {
        const auto it = players.find(sound.resourceName());
        // Null when the choice was never loaded or its load returned null.
        return it == players.end() ? nullptr : it->second.get();
    }

    QTemporaryDir root;
    QStringList loads;        // base names, in the order the loader was asked
    QSet<QString> undecodable;  // base names the loader cannot turn into a player
    std::map<QString, std::shared_ptr<FakeSoundPlayback>> players;
};

TEST_F(SoundServiceTest, ConstructionLoadsTheDefaultShutterAtTheDefaultVolume)
{
    CaptureSoundService service(loader(), locator());
    // Only the default shutter loads at construction; the other choices wait until they are
    // selected.
    EXPECT_EQ(loads, QStringList{u"CaptureShutter"_s});
    ASSERT_NE(player(CaptureShutterSound::xt3), nullptr);
    // 0.65 is the default volume the tests expect throughout.
    EXPECT_FLOAT_EQ(player(CaptureShutterSound::xt3)->volume(), 0.65f);
    EXPECT_EQ(service.selectedChoice(), CaptureShutterSound::xt3);

    service.play();
    // play stops and rewinds before starting, so a shutter that is still sounding starts again
    // from the beginning.
    EXPECT_EQ(player(CaptureShutterSound::xt3)->calls, (QStringList{u"stop"_s, u"seek 0"_s, u"play"_s}));
    EXPECT_EQ(player(CaptureShutterSound::xt3)->currentTime(), 0.0);
}

TEST_F(SoundServiceTest, ConstructionAroundAGivenPlayer)
{
    auto given = std::make_shared<FakeSoundPlayback>();
    CaptureSoundService service(given, loader(), locator());
    // A service built around a given player loads nothing at construction.
    EXPECT_TRUE(loads.isEmpty());
    EXPECT_FLOAT_EQ(given->volume(), 0.65f);

    service.select(CaptureShutterSound::x100s);
    service.select(CaptureShutterSound::xt3);  // cached: no second load of the default
    EXPECT_EQ(loads, QStringList{u"CaptureShutterX100S"_s});
    service.play();
    // The given player is the one that plays.
    EXPECT_EQ(given->playCount, 1);
}

TEST_F(SoundServiceTest, MissingDefaultRecordingStartsSilentAndReselectingItDoesNothing)
{
    removeRecording(CaptureShutterSound::xt3);
    CaptureSoundService service(loader(), locator());
    EXPECT_TRUE(loads.isEmpty());
    service.play();  // nothing to play, nothing breaks
    EXPECT_EQ(service.selectedChoice(), CaptureShutterSound::xt3);

    addRecording(CaptureShutterSound::xt3);
    // Selecting the choice that is already selected returns early, so the recording added since is
    // not loaded.
    service.select(CaptureShutterSound::xt3);  // already the selected choice: not even a load
    EXPECT_TRUE(loads.isEmpty());

    service.select(CaptureShutterSound::finepixF11);
    service.play();
    ASSERT_NE(player(CaptureShutterSound::finepixF11), nullptr);
    EXPECT_EQ(player(CaptureShutterSound::finepixF11)->playCount, 1);
}

TEST_F(SoundServiceTest, UndecodableDefaultRecordingStartsSilent)
{
    undecodable << u"CaptureShutter"_s;
    CaptureSoundService service(loader(), locator());
    EXPECT_EQ(loads, QStringList{u"CaptureShutter"_s});
    service.play();
    // The loader was asked once and returned null, so no player exists and play has nothing to
    // call.
    EXPECT_TRUE(players.empty());
}

TEST_F(SoundServiceTest, SelectingSwitchesStopsThePreviousAndCachesEachPlayerOnce)
{
    CaptureSoundService service(loader(), locator());
    service.select(CaptureShutterSound::x100s);
    EXPECT_EQ(service.selectedChoice(), CaptureShutterSound::x100s);
    // Switching only stops the old player; it is neither rewound nor played.
    EXPECT_EQ(player(CaptureShutterSound::xt3)->calls, QStringList{u"stop"_s});

    service.play();
    EXPECT_EQ(player(CaptureShutterSound::x100s)->playCount, 1);
    EXPECT_EQ(player(CaptureShutterSound::xt3)->playCount, 0);

    service.select(CaptureShutterSound::xt3);
    service.select(CaptureShutterSound::x100s);
    service.select(CaptureShutterSound::finepixF11);
    service.select(CaptureShutterSound::xt3);
    // Three distinct choices over six selections: each is loaded once, in the order of its first
    // selection.
    EXPECT_EQ(loads, (QStringList{u"CaptureShutter"_s, u"CaptureShutterX100S"_s, u"CaptureShutterFinePixF11"_s}));
}

TEST_F(SoundServiceTest, AChoiceThatCannotLoadKeepsThePreviousShutterUntilItCan)
{
    CaptureSoundService service(loader(), locator());
    service.setVolume(0.3f);
    removeRecording(CaptureShutterSound::x100s);

    // With its file missing, x100s cannot load, so xt3 stays selected and keeps playing at the
    // volume set earlier.
    service.select(CaptureShutterSound::x100s);
    EXPECT_EQ(service.selectedChoice(), CaptureShutterSound::xt3);
    service.play();
    EXPECT_EQ(player(CaptureShutterSound::xt3)->calls, (QStringList{u"stop"_s, u"seek 0"_s, u"play"_s}));
    EXPECT_FLOAT_EQ(player(CaptureShutterSound::xt3)->volume(), 0.3f);

    undecodable << u"CaptureShutterFinePixF11"_s;
    service.select(CaptureShutterSound::finepixF11);
    EXPECT_EQ(service.selectedChoice(), CaptureShutterSound::xt3);

    addRecording(CaptureShutterSound::x100s);
    // A retry after the file appears succeeds, and the new player takes the service's volume, 0.3,
    // not the default.
    service.select(CaptureShutterSound::x100s);  // the failure was not remembered
    EXPECT_EQ(service.selectedChoice(), CaptureShutterSound::x100s);
    EXPECT_FLOAT_EQ(player(CaptureShutterSound::x100s)->volume(), 0.3f);
}

TEST_F(SoundServiceTest, VolumeFollowsTheCurrentPlayerAndReachesCachedOnesWhenTheyReturn)
{
    CaptureSoundService service(loader(), locator());
    service.select(CaptureShutterSound::x100s);  // loaded at 0.65
    service.select(CaptureShutterSound::xt3);
    service.setVolume(0.2f);
    EXPECT_FLOAT_EQ(player(CaptureShutterSound::xt3)->volume(), 0.2f);
    // setVolume reaches only the current player; cached players take the volume when they are
    // selected again.
    EXPECT_FLOAT_EQ(player(CaptureShutterSound::x100s)->volume(), 0.65f);  // not current: unchanged

    service.select(CaptureShutterSound::x100s);
    EXPECT_FLOAT_EQ(player(CaptureShutterSound::x100s)->volume(), 0.2f);
    service.select(CaptureShutterSound::finepixF11);  // first load gets the service's volume too
    EXPECT_FLOAT_EQ(player(CaptureShutterSound::finepixF11)->volume(), 0.2f);
}

TEST_F(SoundServiceTest, PlayingTwiceRestartsTheOnePlayer)
{
    CaptureSoundService service(loader(), locator());
    service.play();
    service.play();
    EXPECT_EQ(player(CaptureShutterSound::xt3)->calls,
              (QStringList{u"stop"_s, u"seek 0"_s, u"play"_s, u"stop"_s, u"seek 0"_s, u"play"_s}));
    EXPECT_EQ(players.size(), 1u);
}

struct VolumeCase {
    const char* name;
    float given;
    float expected;
};

// Finite values are clamped into 0..1 (1.5 becomes 1.0, -0.2 becomes 0.0), while NaN and both
// infinities fall back to 0.65, so minus infinity does not become 0.
const std::vector<VolumeCase> volumeCases = {
    {"inside the range", 0.4f, 0.4f},
    {"above one", 1.5f, 1.0f},
    {"below zero", -0.2f, 0.0f},
    {"zero", 0.0f, 0.0f},
    {"one", 1.0f, 1.0f},
    {"not a number", std::numeric_limits<float>::quiet_NaN(), 0.65f},
    {"infinite", std::numeric_limits<float>::infinity(), 0.65f},
    {"minus infinite", -std::numeric_limits<float>::infinity(), 0.65f},
};

TEST_F(SoundServiceTest, VolumeIsClampedOrDefaultedOnBothServices)
{
    for (const VolumeCase& c : volumeCases) {
        SCOPED_TRACE(c.name);
        // A fresh service for each case, so each starts from the default volume.
        CaptureSoundService capture(loader(), locator());
        capture.setVolume(c.given);
        EXPECT_FLOAT_EQ(player(CaptureShutterSound::xt3)->volume(), c.expected);

        auto copyPlayer = std::make_shared<FakeSoundPlayback>();
        // The copy service, built around a given player, must apply the same rule.
        CopySoundService copy(copyPlayer);
        copy.setVolume(c.given);
        EXPECT_FLOAT_EQ(copyPlayer->volume(), c.expected);
    }
}

TEST_F(SoundServiceTest, CopySoundLoadsTheFileWhenItExists)
{
    const QString path = root.filePath(u"complete.oga"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    // The path is handed to the loader as is, so the loader records its base name, complete.
    CopySoundService service(loader(), path);
    EXPECT_EQ(loads, QStringList{u"complete"_s});
    ASSERT_TRUE(service.hasSound());
    FakeSoundPlayback& sound = *players.at(u"complete"_s);
    EXPECT_EQ(sound.source, QUrl::fromLocalFile(path));
    EXPECT_FLOAT_EQ(sound.volume(), 0.65f);

    service.play();
    service.play();
    // As with the shutter, each play stops and rewinds before starting.
    EXPECT_EQ(sound.calls, (QStringList{u"stop"_s, u"seek 0"_s, u"play"_s, u"stop"_s, u"seek 0"_s, u"play"_s}));
}

TEST_F(SoundServiceTest, CopySoundIsSilentWithoutItsFile)
{
    // A missing file means no load at all, and the later volume and play calls must leave things
    // as they are.
    CopySoundService service(loader(), root.filePath(u"missing.oga"_s));
    EXPECT_TRUE(loads.isEmpty());
    EXPECT_FALSE(service.hasSound());
    service.setVolume(0.5f);
    service.play();
    EXPECT_TRUE(players.empty());

    undecodable << u"broken"_s;
    QFile file(root.filePath(u"broken.oga"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // An existing file that the loader cannot decode also leaves the service without a sound.
    EXPECT_FALSE(CopySoundService(loader(), file.fileName()).hasSound());
}

TEST(CopySoundServiceLocation, IsTheDesktopThemesCompleteSound)
{
    // systemSoundPath is a fixed path, and resourceURL gives nothing for a file that does not
    // exist.
    EXPECT_EQ(CopySoundService::systemSoundPath(), u"/usr/share/sounds/freedesktop/stereo/complete.oga"_s);
    EXPECT_FALSE(CopySoundService::resourceURL(u"/nonexistent/complete.oga"_s).has_value());
}

}  // namespace
