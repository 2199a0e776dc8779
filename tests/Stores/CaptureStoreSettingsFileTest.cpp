// The store over the real settings file, in every shape a user's file can be in: what the user set is
// never overwritten, a file that cannot be read is moved aside and said so, a change that cannot be saved
// is said on the opened panel, every time, and lasts the run, and a start writes nothing.
#include "CaptureStoreFixture.h"

#include "Platform/Linux/JsonFileUserDefaults.h"
#include "Support/UnprivilegedFileAccess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cstdio>

#include <sys/stat.h>

using namespace corvalume;
using namespace corvalume::testing;
using namespace Qt::StringLiterals;

namespace {

// What stands at a path, for comparing before and after: its type, inode, modification time and bytes. A
// rewrite replaces the file with a new one, of another inode.
struct Standing {
    // File type bits only (S_IFMT), so a folder, pipe and regular file compare unequal.
    mode_t type = 0;
    ino_t inode = 0;
    // Modification time in nanoseconds, e.g. 12 s and 500 ns gives 12'000'000'500.
    qint64 modified = 0;
    QByteArray bytes;  // what this thread can read of it
    // Equality also compares bytes, unlike sameAs below.
    friend bool operator==(const Standing&, const Standing&) = default;
    // The same thing, not written since.
    bool sameAs(const Standing& other) const
    {
        return type == other.type && inode == other.inode && modified == other.modified;
    }
};

// Uses lstat, so a symlink at the path is described rather than followed; a missing path yields a
// default Standing, which tests compare with Standing{} to mean nothing is there.
Standing standingAt(const QString& path)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    Standing standing{status.st_mode & S_IFMT, status.st_ino,
                      qint64(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec, {}};
    QFile file(path);
    // Bytes are read only from regular files, so a pipe is never opened, which could block; an
    // unreadable file leaves bytes empty.
    if (S_ISREG(status.st_mode) && file.open(QIODevice::ReadOnly))
        standing.bytes = file.readAll();
    return standing;
}

// True only when the file opens and every byte is written; a short write counts as failure.
bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

class CaptureStoreSettingsFileTest : public CaptureStoreTest {
protected:
    QString folder() const { return home.filePath(u"corvalume"_s); }
    QString path() const { return home.filePath(u"corvalume/preferences.json"_s); }
    QString asidePath() const { return home.filePath(u"corvalume/preferences.unreadable.json"_s); }

    // Temporary home that all paths live under, removed along with the fixture.
    QTemporaryDir home;
};

TEST_F(CaptureStoreSettingsFileTest, NothingTheUserSetIsOverwrittenAndEveryFailureIsSaid)
{
    enum class Expect {
        read,        // read, and not written at start
        movedAside,  // moved aside at start, with a notice on the opened panel
        kept,        // left where it is, untouched; a change is refused with a notice
    };
    struct Case {
        const char* name;
        std::function<bool()> make;  // puts the case in place
        Expect expect;
        QString reason;           // why a change cannot be saved
        bool unprivileged = false;  // needs file permissions to hold, also for root
    };
    // The unknown key checks later that a save keeps what the store does not know about.
    const QByteArray valid = R"({"autoCollapseDelay": 10, "captureSoundEnabled": false, "unknown": [1, 2]})";
    // Valid JSON padded past 1 MiB (1 << 20 = 1,048,576 x's plus the surrounding text), which is
    // expected to be moved aside on size alone.
    QByteArray large = "{\"autoCollapseDelay\": 10, \"padding\": \"";
    large += QByteArray(1 << 20, 'x') + "\"}";
    // Makes a case maker that creates the folder and writes the given bytes at the settings path.
    const auto file = [this](QByteArray bytes) {
        return [this, bytes] { return QDir().mkpath(folder()) && writeBytes(path(), bytes); };
    };
    const std::vector<Case> cases = {
        {"a valid file", file(valid), Expect::read},
        {"garbage", file(QByteArray("\x00\x01garbage\xff", 11)), Expect::movedAside},
        {"truncated JSON", file(R"({"autoCollapseDelay": 10, "captureSoundEnabled": false,)"), Expect::movedAside},
        {"a JSON array", file("[true, 3]"), Expect::movedAside},
        {"a valid file over 1 MiB", file(large), Expect::movedAside},
        {"a folder in its place", [this] { return QDir().mkpath(path()); }, Expect::kept,
         u"preferences.json is a folder, not a file."_s},
        {"a pipe in its place",
         [this] { return QDir().mkpath(folder()) && ::mkfifo(QFile::encodeName(path()).constData(), 0600) == 0; },
         Expect::kept, u"preferences.json is not a regular file."_s},
        {"an unreadable file",
         [&] { return file(valid)() && QFile::setPermissions(path(), QFileDevice::WriteOwner); }, Expect::kept,
         u"You don't have permission to read preferences.json."_s, true},
        {"a read-only folder",
         [&] {
             // The file is readable but the folder is read and execute only, so starting reads it
             // while any save is refused.
             return file(valid)()
                 && QFile::setPermissions(folder(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
         },
         Expect::read, u"You don't have permission to write there."_s, true},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Restores owner permissions first so a read-only folder left by the previous case can be
        // removed; removeRecursively also returns true when the folder is absent.
        QFile::setPermissions(folder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        ASSERT_TRUE(QDir(folder()).removeRecursively());
        ASSERT_TRUE(c.make());
        // Snapshot taken before the store touches anything, to compare against after start and
        // after teardown.
        const Standing before = standingAt(path());
        std::optional<UnprivilegedFileAccess> unprivileged;
        // These cases run only when the unprivileged access is active; otherwise they print a
        // gtest-style skip line and move on.
        if (c.unprivileged) {
            unprivileged.emplace(home.path());
            if (!unprivileged->active()) {
                std::printf("[   SKIP   ] %s: %s\n", c.name, qPrintable(unprivileged->skipReason()));
                continue;
            }
        }

        JsonFileUserDefaults settings(path());
        store = std::make_unique<CaptureStore>(services({.preferences = &settings}));
        store->start();
        scheduler.runUntilIdle();

        // A file that cannot be read: nothing remains at the path, the aside copy has the same
        // bytes, an error notice opens the panel, and the delay falls back to 3.
        if (c.expect == Expect::movedAside) {
            EXPECT_EQ(standingAt(path()), Standing{});
            EXPECT_EQ(standingAt(asidePath()).bytes, before.bytes) << "moved aside byte for byte";
            ASSERT_TRUE(store->statusNotice());
            EXPECT_EQ(store->statusNotice()->message(),
                      u"Could not read your settings, so they were reset. The old file is now "_s + asidePath()
                          + u"."_s);
            EXPECT_EQ(store->statusNotice()->kind(), StatusNotice::Kind::error);
            EXPECT_TRUE(store->isExpanded()) << "the panel opens to show it";
            EXPECT_EQ(store->autoCollapseDelay(), 3);
        } else {
            // Not rewritten: same type, inode and modification time. The delay is 10 when the file
            // was read, and 3 when it was kept but unreadable.
            EXPECT_TRUE(standingAt(path()).sameAs(before)) << "nothing is written at start";
            EXPECT_FALSE(store->statusNotice());
            EXPECT_FALSE(store->isExpanded());
            EXPECT_EQ(store->autoCollapseDelay(), c.expect == Expect::read ? 10 : 3);
        }

        // A change: saved, or said when the panel shows and kept for this run.
        store->setStatusMessage(std::nullopt);
        // Changes take effect in memory whether or not they can be saved; any failure is only
        // reported once the panel shows.
        store->setAutoCopyCapture(true);
        store->setCopySoundEnabled(false);
        EXPECT_TRUE(store->autoCopyCapture());
        EXPECT_FALSE(store->copySoundEnabled());
        EXPECT_FALSE(store->statusNotice()) << "the panel has shown nothing yet";
        store->showShelf();
        scheduler.runUntilIdle();
        if (c.reason.isEmpty()) {
            EXPECT_FALSE(store->statusNotice());
            const QJsonObject written = QJsonDocument::fromJson(standingAt(path()).bytes).object();
            EXPECT_EQ(written.value(u"autoCopyCapture"_s), QJsonValue(true));
            EXPECT_EQ(written.value(u"copySoundEnabled"_s), QJsonValue(false));
            // The unknown key survives only when the file was read; after a move aside the new
            // file starts without it.
            EXPECT_EQ(written.contains(u"unknown"_s), c.expect == Expect::read) << "what it held is kept";
        } else {
            ASSERT_TRUE(store->statusNotice());
            EXPECT_EQ(store->statusNotice()->message(),
                      u"Could not save your settings in %1: %2 Changes last until Corvalume quits."_s.arg(folder(),
                                                                                                          c.reason));
            EXPECT_EQ(store->statusNotice()->kind(), StatusNotice::Kind::error);
            // Each failed save reports again with a new notice id and the same message.
            const QUuid told = store->statusNotice()->id();
            store->setBothShiftEnabled(false);
            ASSERT_TRUE(store->statusNotice());
            EXPECT_NE(store->statusNotice()->id(), told) << "said again for the next change";
            EXPECT_EQ(store->statusNotice()->message(),
                      u"Could not save your settings in %1: %2 Changes last until Corvalume quits."_s.arg(folder(),
                                                                                                          c.reason));
        }
        // The store is destroyed before the reduced access ends, so anything it does on
        // destruction still runs under the case's permissions.
        store.reset();
        unprivileged.reset();
        if (c.expect == Expect::movedAside)
            EXPECT_EQ(standingAt(asidePath()).bytes, before.bytes);
        else if (!c.reason.isEmpty())
            EXPECT_EQ(standingAt(path()), before) << "never replaced";
    }
}

TEST_F(CaptureStoreSettingsFileTest, AFileWhereTheSettingsFolderBelongsIsSaidOnTheFirstChange)
{
    // A regular file named config stands where the settings folder's parent should be.
    ASSERT_TRUE(writeBytes(home.filePath(u"config"_s), "not a folder"));
    JsonFileUserDefaults settings(home.filePath(u"config/corvalume/preferences.json"_s));
    store = std::make_unique<CaptureStore>(services({.preferences = &settings}));
    store->start();
    scheduler.runUntilIdle();
    // Starting writes nothing, so the blocked path goes unnoticed until a change is saved.
    EXPECT_FALSE(store->statusNotice());

    store->showShelf();
    // The change is kept in memory and reported on the open panel, naming the folder path and the
    // reason.
    store->setAutoCollapseDelay(5);
    EXPECT_EQ(store->autoCollapseDelay(), 5);
    ASSERT_TRUE(store->statusNotice());
    EXPECT_EQ(store->statusNotice()->message(),
              u"Could not save your settings in %1/config/corvalume: A part of the path is not a folder. Changes last "
              u"until Corvalume quits."_s.arg(home.path()));
    // The file in the way is left untouched.
    EXPECT_EQ(standingAt(home.filePath(u"config"_s)).bytes, "not a folder");
}

}  // namespace
