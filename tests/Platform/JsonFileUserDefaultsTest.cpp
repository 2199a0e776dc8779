/*
 * These tests cover a settings store kept as one JSON object in a file, with typed getters and
 * setters. Each test works on a path in a fresh temporary folder and often writes or damages the
 * file directly. It then checks three things: the values read back, the bytes or file kind left on
 * disk, and the list returned by takeProblems. Persistence is shown by letting one instance go out
 * of scope and opening a new one on the same path. Each problem carries a kind (movedAside or
 * notSaved), a path and a sentence. After a successful write, the tests expect the list to come
 * back empty.
 */
#include "Platform/Linux/JsonFileUserDefaults.h"

#include "Support/FullDisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

using namespace corvalume;
using namespace Qt::StringLiterals;

namespace {

// Each test gets its own QTemporaryDir, removed with the fixture, so no file outlives a test. The
// two folders above the settings file do not exist until something creates them.
class JsonFileUserDefaultsTest : public ::testing::Test {
protected:
    QString path() const { return dir.filePath(u"config/corvalume/preferences.json"_s); }

    // Returns empty bytes when the file cannot be opened, so an absent file and an empty one look
    // the same here. Tests that must tell them apart also call QFile::exists.
    QByteArray fileBytes() const
    {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Creates the missing folders first. ASSERT_TRUE in a void helper returns only from the
    // helper, so a failed open leaves the file unwritten rather than ending the test.
    void writeFile(const QByteArray& bytes) const
    {
        QDir().mkpath(QFileInfo(path()).absolutePath());
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QTemporaryDir dir;
};

TEST_F(JsonFileUserDefaultsTest, EveryTypeReadsBackWithItsOwnTypeInANewInstance)
{
    // The explicit length of 16 keeps the NUL and the 0xff byte, which a plain char* constructor
    // would cut off at the NUL. Data values must therefore survive bytes that are neither valid
    // text nor valid JSON.
    const QByteArray bytes("{\"keyCode\":19}\0\xff", 16);
    {
        JsonFileUserDefaults defaults(path());
        defaults.setBool(u"flag"_s, false);
        defaults.setNumber(u"delay"_s, 2.5);
        defaults.setString(u"style"_s, u"full"_s);
        defaults.setData(u"shortcut"_s, bytes);
    }
    // This second instance is built after the first has gone out of scope, so every value below
    // comes from the file.
    const JsonFileUserDefaults defaults(path());
    EXPECT_EQ(defaults.boolValue(u"flag"_s), false);
    EXPECT_EQ(defaults.numberValue(u"delay"_s), 2.5);
    EXPECT_EQ(defaults.stringValue(u"style"_s), u"full"_s);
    EXPECT_EQ(defaults.dataValue(u"shortcut"_s), bytes);

    // Each value has exactly one type: no reading a Boolean as a number, bytes as text, and so on.
    EXPECT_FALSE(defaults.numberValue(u"flag"_s));
    EXPECT_FALSE(defaults.boolValue(u"delay"_s));
    EXPECT_FALSE(defaults.stringValue(u"shortcut"_s));
    EXPECT_FALSE(defaults.dataValue(u"style"_s));
    // A key that was never set reads as empty through the untyped getter.
    EXPECT_FALSE(defaults.value(u"missing"_s));
}

TEST_F(JsonFileUserDefaultsTest, MissingFileGivesNothingAndReadingCreatesNoFile)
{
    const JsonFileUserDefaults defaults(path());
    // Reading alone creates neither the two folders nor the file.
    EXPECT_FALSE(defaults.value(u"bothShiftEnabled"_s));
    EXPECT_FALSE(QFile::exists(path()));
}

// Each case leaves bytes the store cannot use. The store must move them aside byte for byte,
// report it, and then start a new file on the next write.
TEST_F(JsonFileUserDefaultsTest, AnUnusableFileIsMovedAsideWholeAndNeverOverwritten)
{
    struct Case {
        const char* name;
        QByteArray contents;
    };
    // The object is valid JSON, but 1 << 20 = 1048576 bytes of padding plus the wrapper put it
    // over 1 MiB. It is refused for its size alone.
    QByteArray large = "{\"delay\": 10, \"padding\": \"";
    large += QByteArray(1 << 20, 'x') + "\"}";
    // The three number cases break JSON's number grammar: a trailing point, a leading point and a
    // leading zero. The store's parser must refuse all three.
    const std::vector<Case> cases = {
        {"truncated", "{\"bothShiftEnabled\": fal"},
        {"not an object", "[true, 3]"},
        {"binary", QByteArray("\x00\x01\x02\xff", 4)},
        {"number ending in a point", "{\"bothShiftEnabled\": true, \"delay\": 0.}"},
        {"number starting with a point", "{\"delay\": .256e3}"},
        {"number with a leading zero", "{\"delay\": 012}"},
        {"an object over 1 MiB", large},
    };
    // Moved files stay in the temporary folder across cases, so each case must get a name not yet
    // taken.
    QStringList aside;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(c.contents);
        JsonFileUserDefaults defaults(path());
        EXPECT_FALSE(defaults.value(u"bothShiftEnabled"_s));
        EXPECT_FALSE(QFile::exists(path()));

        // Beside it, under a name of its own: never over one moved aside before.
        const QString name = aside.isEmpty() ? u"preferences.unreadable.json"_s
                                             : u"preferences.unreadable-%1.json"_s.arg(aside.size() + 1);
        // The first move gets no suffix, and later ones count from 2. For example, in the third
        // case aside already holds two paths, so the expected name is
        // preferences.unreadable-3.json.
        const QString moved = QFileInfo(path()).dir().filePath(name);
        aside << moved;
        // Exactly one problem is expected: movedAside, with the new path and no sentence.
        EXPECT_EQ(defaults.takeProblems(),
                  (std::vector<UserDefaultsProblem>{{UserDefaultsProblem::Kind::movedAside, moved, {}}}));
        QFile file(moved);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), c.contents);

        // The first write after a move holds only the new key. Nothing from the unusable bytes is
        // carried into it.
        defaults.setBool(u"captureSoundEnabled"_s, false);
        EXPECT_TRUE(defaults.takeProblems().empty());
        EXPECT_EQ(QJsonDocument::fromJson(fileBytes()).object(), (QJsonObject{{u"captureSoundEnabled"_s, false}}));
        // Removing the new file lets the next case's writeFile start from nothing.
        QFile::remove(path());
    }
}

// Empty and whitespace-only files are not moved aside and are not rewritten by reading. They are
// only replaced once something is set.
TEST_F(JsonFileUserDefaultsTest, AnEmptyFileHoldsNothingAndTheFirstChangeReplacesIt)
{
    for (const QByteArray& blank : {QByteArray(), QByteArray(" \n\t")}) {
        writeFile(blank);
        JsonFileUserDefaults defaults(path());
        EXPECT_TRUE(defaults.takeProblems().empty());
        EXPECT_EQ(fileBytes(), blank);
        defaults.setBool(u"flag"_s, true);
        EXPECT_TRUE(defaults.takeProblems().empty());
        EXPECT_EQ(QJsonDocument::fromJson(fileBytes()).object(), (QJsonObject{{u"flag"_s, true}}));
    }
    // Neither blank file left a moved-aside copy.
    EXPECT_FALSE(QFile::exists(QFileInfo(path()).dir().filePath(u"preferences.unreadable.json"_s)));
}

// An unchanged inode shows the file was not swapped for a new one. Setting a key to the value it
// already holds, or removing an absent key, must not count as a change.
TEST_F(JsonFileUserDefaultsTest, AssigningWhatTheFileHoldsWritesNothing)
{
    writeFile(R"({"flag": true, "delay": 2.5, "style": "full"})");
    // The struct is value-initialised, so fields stay zero unless stat fills them.
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &before), 0);
    {
        JsonFileUserDefaults defaults(path());
        defaults.setBool(u"flag"_s, true);
        defaults.setNumber(u"delay"_s, 2.5);
        defaults.setString(u"style"_s, u"full"_s);
        defaults.remove(u"missing"_s);
    }
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";
}

// Null, arrays, plain objects and a "$data" object whose text does not decode all read as missing.
// A write must still keep them as they were.
TEST_F(JsonFileUserDefaultsTest, EntriesOfOtherShapesReadAsMissingAndSurviveWrites)
{
    writeFile(R"({"nothing": null, "list": [1, 2], "object": {"a": 1}, "badData": {"$data": "%%%"},
                  "volume": 0.4})");
    JsonFileUserDefaults defaults(path());
    for (const QString& key : {u"nothing"_s, u"list"_s, u"object"_s, u"badData"_s})
        EXPECT_FALSE(defaults.value(key)) << key.toStdString();
    EXPECT_EQ(defaults.numberValue(u"volume"_s), 0.4);

    defaults.setNumber(u"volume"_s, 1.0);
    const QJsonObject written = QJsonDocument::fromJson(fileBytes()).object();
    // After rewriting volume, the list and the object must still be in the file unchanged.
    EXPECT_EQ(written.value(u"list"_s), QJsonValue(QJsonArray{1, 2}));
    EXPECT_EQ(written.value(u"object"_s), QJsonValue(QJsonObject{{u"a"_s, 1}}));
    EXPECT_EQ(written.value(u"volume"_s), QJsonValue(1.0));
}

TEST_F(JsonFileUserDefaultsTest, RemovePersists)
{
    {
        JsonFileUserDefaults defaults(path());
        defaults.setBool(u"a"_s, true);
        defaults.setBool(u"b"_s, true);
        defaults.remove(u"a"_s);
    }
    const JsonFileUserDefaults defaults(path());
    EXPECT_FALSE(defaults.value(u"a"_s));
    EXPECT_EQ(defaults.boolValue(u"b"_s), true);
}

// writeFile("") puts an empty regular file at path(), and the store's file is placed two levels
// below it. The reported path is the folder that should hold the file, with the sentence naming
// the cause.
TEST_F(JsonFileUserDefaultsTest, UnwritableLocationKeepsTheValueForThisRun)
{
    // A file where the settings folder should be: nothing can be written below it.
    writeFile("");
    JsonFileUserDefaults defaults(path() + u"/corvalume/inside.json"_s);
    // Constructing the store reports nothing; only the failed save below does.
    EXPECT_TRUE(defaults.takeProblems().empty());
    defaults.setBool(u"autoCopyCapture"_s, true);
    EXPECT_EQ(defaults.boolValue(u"autoCopyCapture"_s), true);
    // The blocking file is left as it was: empty.
    EXPECT_EQ(fileBytes(), QByteArray());
    EXPECT_EQ(defaults.takeProblems(),
              (std::vector<UserDefaultsProblem>{{UserDefaultsProblem::Kind::notSaved, path() + u"/corvalume"_s,
                                                 u"A part of the path is not a folder."_s}}));
}

// The test is skipped where FullDisk cannot mount its test disk. A first save succeeds, then the
// disk is filled and a large value is set. The value must stay readable in memory while the old
// file's bytes stay unchanged.
TEST_F(JsonFileUserDefaultsTest, FullDiskKeepsTheOldFileWholeAndTheValueForThisRun)
{
    FullDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << disk.skipReason().toStdString();
    const QString file = disk.path() + u"/preferences.json"_s;
    JsonFileUserDefaults defaults(file);
    defaults.setString(u"style"_s, u"full"_s);
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray before = written.readAll();
    written.close();
    ASSERT_TRUE(disk.fill());

    defaults.setString(u"note"_s, QString(8192, u'x'));
    EXPECT_EQ(defaults.stringValue(u"note"_s), QString(8192, u'x'));
    EXPECT_EQ(defaults.takeProblems(), (std::vector<UserDefaultsProblem>{
                                           {UserDefaultsProblem::Kind::notSaved, disk.path(), u"The disk is full."_s}}));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), before);
    written.close();
    // QDir::Hidden is included so that a leftover hidden file from the failed save would also show
    // up.
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{u"filler"_s, u"preferences.json"_s}));
    // A separate instance reads the file on disk, which still holds only the first value.
    EXPECT_EQ(JsonFileUserDefaults(file).stringValue(u"style"_s), u"full"_s);

    // Once there is room again, the next change writes what was kept meanwhile too.
    ASSERT_TRUE(QFile::remove(disk.path() + u"/filler"_s));
    defaults.setBool(u"flag"_s, true);
    EXPECT_TRUE(defaults.takeProblems().empty());
    const JsonFileUserDefaults reread(file);
    // The note was kept in memory while the disk was full, and the later save writes it along with
    // flag.
    EXPECT_EQ(reread.stringValue(u"note"_s), QString(8192, u'x'));
    EXPECT_EQ(reread.boolValue(u"flag"_s), true);
}

// Each case puts something other than a regular file at the settings path. Reading must neither
// block nor yield a value. Saving must fail with notSaved and leave that thing of the same kind.
TEST_F(JsonFileUserDefaultsTest, SomethingOtherThanAFileIsNeitherReadNorReplaced)
{
    const QString folder = QFileInfo(path()).absolutePath();
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString pipe = dir.filePath(u"pipe"_s);
    // A pipe kept apart from the settings path, for the case that links to a pipe.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // A null device of the test's own, so that a failure can never replace the system's.
    const QString device = dir.filePath(u"null"_s);
    // Creating a character device usually needs privilege. When it fails, both device cases are
    // left out.
    const bool haveDevice = ::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0600, makedev(1, 3)) == 0;

    struct Case {
        const char* name;
        // Returns false if it could not create the thing, which the ASSERT below reports.
        std::function<bool()> make;  // puts something in place of the settings file
        mode_t type;                 // what must stay there
    };
    // Recomputes the encoded path each time it is called, because each lambda runs inside its
    // case.
    const auto at = [&] { return QFile::encodeName(path()); };
    std::vector<Case> cases = {
        {"pipe", [&] { return ::mkfifo(at().constData(), 0600) == 0; }, S_IFIFO},
        {"link to a pipe", [&] { return QFile::link(pipe, path()); }, S_IFLNK},
        {"folder", [&] { return QDir().mkdir(path()); }, S_IFDIR},
    };
    if (haveDevice) {
        cases.push_back({"device", [&] { return ::mknod(at().constData(), S_IFCHR | 0600, makedev(1, 3)) == 0; }, S_IFCHR});
        cases.push_back({"link to a device", [&] { return QFile::link(device, path()); }, S_IFLNK});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.make());
        JsonFileUserDefaults defaults(path());  // returns at once, even for a pipe nobody writes
        EXPECT_FALSE(defaults.value(u"bothShiftEnabled"_s));
        defaults.setBool(u"bothShiftEnabled"_s, true);
        EXPECT_EQ(defaults.boolValue(u"bothShiftEnabled"_s), true);
        const std::vector<UserDefaultsProblem> problems = defaults.takeProblems();
        // Exactly one problem is expected, from the failed save. The read before it reported
        // nothing.
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_EQ(problems.front().kind, UserDefaultsProblem::Kind::notSaved);
        EXPECT_EQ(problems.front().path, folder);
        struct stat status {};
        // lstat rather than stat, so a link is examined itself and not the pipe or device it
        // points to.
        ASSERT_EQ(::lstat(at().constData(), &status), 0);
        EXPECT_EQ(status.st_mode & S_IFMT, c.type);
        // The folder must hold nothing else: no temporary file and no moved-aside copy.
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  QStringList{u"preferences.json"_s});
        // QFile::remove deletes a file, link, pipe or device; rmdir deletes the folder. Each does
        // nothing for the other kind.
        QFile::remove(path());
        QDir().rmdir(path());

        // Once it is gone, the next change writes the file with everything kept meanwhile.
        defaults.setBool(u"captureSoundEnabled"_s, false);
        EXPECT_TRUE(defaults.takeProblems().empty());
        // Both keys must be in the file, so the value set while the save was blocked was kept.
        EXPECT_EQ(QJsonDocument::fromJson(fileBytes()).object(),
                  (QJsonObject{{u"bothShiftEnabled"_s, true}, {u"captureSoundEnabled"_s, false}}));
        QFile::remove(path());
    }
    // After all cases, the link targets are still a pipe and a device, so no save wrote through a
    // link.
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(pipe).constData(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    if (haveDevice) {
        ASSERT_EQ(::stat(QFile::encodeName(device).constData(), &status), 0);
        EXPECT_TRUE(S_ISCHR(status.st_mode));
    }
}

TEST_F(JsonFileUserDefaultsTest, StandardFileLivesInTheConfigurationFolder)
{
    // The file must be named preferences.json and lie under Qt's generic writable configuration
    // location.
    EXPECT_TRUE(JsonFileUserDefaults::standardFilePath().endsWith(u"/preferences.json"_s));
    EXPECT_TRUE(JsonFileUserDefaults::standardFilePath().startsWith(
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)));
}

}  // namespace
