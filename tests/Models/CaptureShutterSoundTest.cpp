/*
 * Checks the CaptureShutterSound choices from two sides. A table pins each case's raw value,
 * titles, resource names and its place in allCases, and another test shows that parsing a raw
 * value accepts only an exact match. The ResourceLookup fixture builds a temporary tree with
 * "beside" and "source" folders and creates empty files in it, so each test can watch which folder
 * a ResourceLocator lookup picks as files appear. The "installed" folder exists only once a test
 * touches a file there, and that is what makes the locator count as installed.
 */
#include "Models/CaptureShutterSound.h"

#include "Support/ResourceLocator.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace corvalume;
using namespace Qt::StringLiterals;

namespace {

// Rows are listed in the order allCases must return them, so row i is compared with all[i].
TEST(CaptureShutterSound, TableOfChoices)
{
    struct Row {
        CaptureShutterSound sound;
        QString rawValue, title, shortTitle, familyTitle, resourceName, cameraIconResourceName;
    };
    const std::vector<Row> rows = {
        {CaptureShutterSound::xt3, u"fujifilm-xt3"_s, u"Fujifilm X-T3"_s, u"X-T3"_s, u"FUJIFILM"_s,
         u"CaptureShutter"_s, u"CameraXT3"_s},
        {CaptureShutterSound::x100s, u"fujifilm-x100s"_s, u"Fujifilm X100S"_s, u"X100S"_s, u"FUJIFILM"_s,
         u"CaptureShutterX100S"_s, u"CameraX100S"_s},
        {CaptureShutterSound::finepixF11, u"fujifilm-finepix-f11"_s, u"Fujifilm FinePix F11"_s, u"F11"_s,
         u"FINEPIX"_s, u"CaptureShutterFinePixF11"_s, u"CameraFinePixF11"_s},
    };
    const auto all = CaptureShutterSound::allCases();
    // This is an ASSERT rather than an EXPECT because the loop below indexes all[i], and a shorter
    // list would be read past its end.
    ASSERT_EQ(all.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.rawValue.toStdString());
        EXPECT_EQ(all[i], row.sound);  // the picker's order
        EXPECT_EQ(row.sound.rawValue(), row.rawValue);
        // The identifier and the raw value are expected to be the same string.
        EXPECT_EQ(row.sound.id(), row.rawValue);
        EXPECT_EQ(row.sound.title(), row.title);
        EXPECT_EQ(row.sound.shortTitle(), row.shortTitle);
        EXPECT_EQ(row.sound.familyTitle(), row.familyTitle);
        EXPECT_EQ(row.sound.resourceName(), row.resourceName);
        EXPECT_EQ(row.sound.cameraIconResourceName(), row.cameraIconResourceName);
        // Parsing each raw value must give back the case it came from.
        EXPECT_EQ(CaptureShutterSound::fromRawValue(row.rawValue), row.sound);
    }
    // With no choice made, the sound is the X-T3 one, the first in the picker.
    EXPECT_EQ(CaptureShutterSound::defaultSound(), CaptureShutterSound::xt3);
}

TEST(CaptureShutterSound, RawValueMustMatchExactly)
{
    // Each text misses a raw value in one way: a different letter case, a trailing space, a
    // missing prefix, an empty string, or a resource name instead of a raw value.
    for (const QString& text : {u"Fujifilm-xt3"_s, u"FUJIFILM-X100S"_s, u"fujifilm-xt3 "_s, u"xt3"_s, u""_s,
                                u"CaptureShutter"_s}) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_FALSE(CaptureShutterSound::fromRawValue(text).has_value());
    }
}

class ResourceLookup : public ::testing::Test {
protected:
    // Only "beside" and "source" are made here, so a test starts out not installed until it
    // touches a file in "installed".
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        ASSERT_TRUE(QDir(root.path()).mkpath(u"beside"_s));
        ASSERT_TRUE(QDir(root.path()).mkpath(u"source"_s));
    }
    QString dir(const QString& name) const { return root.filePath(name); }
    void touch(const QString& folder, const QString& fileName)
    {
        // The folder is made first, so touching a file in "installed" is also what creates that
        // folder.
        QDir().mkpath(dir(folder));
        QFile file(QDir(dir(folder)).filePath(fileName));
        // Opening for writing creates an empty file, and only the file's existence matters to the
        // lookups.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // A new locator is built on each call, with the installed folder first and then the fallbacks
    // in the order "beside", "source".
    ResourceLocator locator() const { return ResourceLocator(dir(u"installed"_s), {dir(u"beside"_s), dir(u"source"_s)}); }
    // An absent URL becomes readable text, so a failed comparison prints "(none)" rather than an
    // empty path.
    static QString path(const std::optional<QUrl>& url) { return url ? url->toLocalFile() : u"(none)"_s; }

    // The temporary tree is removed when the fixture is destroyed, which is QTemporaryDir's
    // default, so each test starts empty.
    QTemporaryDir root;
};

// Files are added from the lowest priority to the highest, and each addition must take over both
// lookups.
TEST_F(ResourceLookup, InstalledFolderComesFirstThenTheFallbacksInOrder)
{
    const CaptureShutterSound sound = CaptureShutterSound::x100s;
    // Nothing exists yet, and the installed folder is not there either, so both lookups find
    // nothing.
    EXPECT_FALSE(sound.resourceURL(locator()).has_value());
    EXPECT_FALSE(sound.cameraIconURL(locator()).has_value());

    touch(u"source"_s, u"CaptureShutterX100S.wav"_s);
    touch(u"source"_s, u"CameraX100S.png"_s);
    EXPECT_EQ(path(sound.resourceURL(locator())), dir(u"source/CaptureShutterX100S.wav"_s));
    EXPECT_EQ(path(sound.cameraIconURL(locator())), dir(u"source/CameraX100S.png"_s));

    touch(u"beside"_s, u"CaptureShutterX100S.wav"_s);
    touch(u"beside"_s, u"CameraX100S.png"_s);
    EXPECT_EQ(path(sound.resourceURL(locator())), dir(u"beside/CaptureShutterX100S.wav"_s));
    EXPECT_EQ(path(sound.cameraIconURL(locator())), dir(u"beside/CameraX100S.png"_s));

    // This also creates the installed folder, which outranks both fallbacks.
    touch(u"installed"_s, u"CaptureShutterX100S.wav"_s);
    touch(u"installed"_s, u"CameraX100S.png"_s);
    EXPECT_EQ(path(sound.resourceURL(locator())), dir(u"installed/CaptureShutterX100S.wav"_s));
    EXPECT_EQ(path(sound.cameraIconURL(locator())), dir(u"installed/CameraX100S.png"_s));
    // The result is a local-file URL, not a resource or remote URL.
    EXPECT_TRUE(sound.resourceURL(locator())->isLocalFile());
}

// An installed program still finds the shutter recording beside it, but the camera icon there is
// ignored.
TEST_F(ResourceLookup, InstalledProgramSeeksOnlyRecordingsInTheFallbacks)
{
    touch(u"installed"_s, u"unrelated.txt"_s);  // the data folder exists: the program runs installed
    touch(u"beside"_s, u"CaptureShutter.wav"_s);
    touch(u"beside"_s, u"CameraXT3.png"_s);
    ASSERT_TRUE(locator().runsInstalled());

    const CaptureShutterSound sound = CaptureShutterSound::xt3;
    EXPECT_EQ(path(sound.resourceURL(locator())), dir(u"beside/CaptureShutter.wav"_s));
    // The icon file exists in "beside", yet the lookup reports nothing.
    EXPECT_FALSE(sound.cameraIconURL(locator()).has_value());
}

TEST_F(ResourceLookup, AFolderWithTheResourceNameIsNotAFile)
{
    // A directory carrying the recording's file name must not count as the recording.
    ASSERT_TRUE(QDir().mkpath(dir(u"source/CaptureShutter.wav"_s)));
    EXPECT_FALSE(CaptureShutterSound(CaptureShutterSound::xt3).resourceURL(locator()).has_value());
}

}  // namespace
