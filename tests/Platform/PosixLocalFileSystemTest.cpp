// Folders made and removed on the real disk: exactly one folder or the reason why not, files written whole
// or not at all, and a removal that takes only what was written and never follows a link.
#include "Platform/Linux/PosixLocalFileSystem.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace corvalume;
using namespace Qt::StringLiterals;

namespace {

using FolderError = LocalFileSystem::FolderError;

// Returns the marker "<missing>" when the file cannot be opened, so a comparison with the expected
// contents fails visibly instead of matching an empty read.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Lists every entry, hidden and system ones included, sorted by name and without "." and "..".
// This lets a test compare a folder's whole contents with an exact list.
QStringList entries(const QString& path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Lowers this thread's power to ignore file permissions (root's CAP_DAC_OVERRIDE) while it lives, so that a
// read-only folder is read-only for a test run as root too. Capabilities are per thread, and the export
// runs on the calling thread.
class ObeyFilePermissions {
public:
    // Reads this thread's capability sets first. If that read fails, nothing is lowered and the
    // destructor restores nothing.
    ObeyFilePermissions()
    {
        if (syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        // Only the effective set of the first of the two version-3 data structs is cleared. The
        // permitted set stays as it was, so the saved sets can be put back later.
        __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        // Set only when capset succeeded, so the destructor restores only what was actually
        // changed.
        m_lowered = syscall(SYS_capset, &m_header, lowered) == 0;
    }
    ~ObeyFilePermissions()
    {
        if (m_lowered)
            syscall(SYS_capset, &m_header, m_saved);
    }
    // A copy would restore the saved sets a second time.
    ObeyFilePermissions(const ObeyFilePermissions&) = delete;
    ObeyFilePermissions& operator=(const ObeyFilePermissions&) = delete;

private:
    // A pid of 0 in the header means the calling thread.
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_lowered = false;
};

// Each test gets a fresh temporary directory, and SetUp stops the test if it could not be made.
class PosixLocalFileSystemFolders : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QTemporaryDir dir;
    PosixLocalFileSystem files;
};

TEST_F(PosixLocalFileSystemFolders, MakesExactlyOneFolderOrSaysWhyNot)
{
    // Prepares an empty file and a folder, which the cases then try to create over and to create
    // inside.
    const QString plain = dir.filePath(u"plain.txt"_s);
    QFile file(plain);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_TRUE(QDir().mkdir(dir.filePath(u"existing"_s)));

    const struct {
        const char* name;
        QString directory;
        QString folder;
        std::optional<FolderError> error;
    } cases[] = {
        {"a new folder", dir.path(), u"new"_s, std::nullopt},
        {"inside a missing folder", dir.filePath(u"missing/deeper"_s), u"new"_s, FolderError::missing},
        {"inside a file", plain, u"new"_s, FolderError::notAFolder},
        {"over an existing folder", dir.path(), u"existing"_s, FolderError::exists},
        {"over an existing file", dir.path(), u"plain.txt"_s, FolderError::exists},
    };
    // All the cases share one directory. The first case's "new" folder therefore appears in the
    // final listing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto made = files.createFolder(c.directory, c.folder);
        if (!c.error) {
            ASSERT_TRUE(made.has_value());
            EXPECT_TRUE(QFileInfo(QDir(c.directory).filePath(c.folder)).isDir());
            continue;
        }
        // On failure only the error kind is compared, not the rest of the failure.
        ASSERT_FALSE(made.has_value());
        EXPECT_EQ(made.error().error, *c.error);
    }
    // Failed cases must leave nothing behind: only the two prepared entries and the one created
    // folder remain.
    EXPECT_EQ(entries(dir.path()), (QStringList{u"existing"_s, u"new"_s, u"plain.txt"_s}));
}

TEST_F(PosixLocalFileSystemFolders, AReadOnlyFolderRefusesANewFolder)
{
    const QString readOnly = dir.filePath(u"read-only"_s);
    ASSERT_TRUE(QDir().mkdir(readOnly));
    // Grants read and search to owner and group and no write bits, so creating a folder inside
    // should be refused.
    ASSERT_TRUE(QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ExeOwner
                                                    | QFileDevice::ReadGroup | QFileDevice::ExeGroup));
    // Declared outside the block so the result outlives the lowered capabilities.
    Result<std::unique_ptr<LocalFileSystem::CreatedFolder>, LocalFileSystem::FolderFailure> made;
    {
        ObeyFilePermissions obey;
        // If a probe folder can still be made here, the process can ignore permissions, so the
        // test is skipped rather than failed. The probe is removed first.
        if (QDir(readOnly).mkdir(u"probe"_s)) {
            QDir(readOnly).rmdir(u"probe"_s);
            GTEST_SKIP() << "this process may write into read-only folders";
        }
        // Runs on this thread while capabilities are lowered, because they apply per thread.
        made = files.createFolder(readOnly, u"new"_s);
    }
    // Restores owner write before any assertion, since a failed ASSERT returns at once and the
    // temporary directory could not then be removed.
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ASSERT_FALSE(made.has_value());
    EXPECT_EQ(made.error().error, FolderError::notPermitted);
    // A refused creation leaves the read-only folder empty.
    EXPECT_TRUE(entries(readOnly).isEmpty());
}

TEST_F(PosixLocalFileSystemFolders, ReplacesAFileWholeAndReportsAFailureInOneSentence)
{
    auto made = files.createFolder(dir.path(), u"export"_s);
    ASSERT_TRUE(made.has_value());
    LocalFileSystem::CreatedFolder& folder = **made;
    const QString path = dir.filePath(u"export/note.txt"_s);
    ASSERT_TRUE(folder.writeFile(u"note.txt"_s, "first").has_value());
    // Writing the same name again replaces the contents whole. The listing below shows that no
    // temporary or leftover file remains beside it.
    ASSERT_TRUE(folder.writeFile(u"note.txt"_s, "second").has_value());
    EXPECT_EQ(readFile(path), QByteArray("second"));
    EXPECT_EQ(entries(dir.filePath(u"export"_s)), QStringList{u"note.txt"_s});

    // A missing subfolder makes the write fail. The error is a message string that must be
    // non-empty and end with a period.
    const auto failed = folder.writeFile(u"missing/note.txt"_s, "x");
    ASSERT_FALSE(failed.has_value());
    EXPECT_FALSE(failed.error().isEmpty());
    EXPECT_TRUE(failed.error().endsWith(u'.')) << failed.error().toStdString();
}

TEST_F(PosixLocalFileSystemFolders, RemovesOnlyWhatItWroteAndNeverFollowsAFolderSwappedForALink)
{
    auto made = files.createFolder(dir.path(), u"export"_s);
    ASSERT_TRUE(made.has_value());
    for (const QString& name : {u"screenshot.png"_s, u"context.md"_s})
        ASSERT_TRUE((*made)->writeFile(name, "written").has_value());
    // The first removal, with nothing swapped, must succeed and take both the files and the
    // folder.
    EXPECT_TRUE((*made)->remove());
    EXPECT_TRUE(entries(dir.path()).isEmpty()) << "the files and the folder are gone";

    // The victim folder holds files named like the export's plus one of its own. A removal that
    // followed the link would delete or change them.
    const QString victim = dir.filePath(u"victim"_s);
    ASSERT_TRUE(QDir().mkdir(victim));
    for (const QString& name : {u"screenshot.png"_s, u"context.md"_s, u"mine.txt"_s}) {
        QFile file(QDir(victim).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    const QString folder = dir.filePath(u"export"_s);
    const QString moved = dir.filePath(u"moved"_s);
    // The name is free again after the removal above, so the same folder name can be created once
    // more.
    made = files.createFolder(dir.path(), u"export"_s);
    ASSERT_TRUE(made.has_value());
    for (const QString& name : {u"screenshot.png"_s, u"context.md"_s})
        ASSERT_TRUE((*made)->writeFile(name, "written").has_value());
    // The new folder is moved away and a link to another folder takes its name.
    ASSERT_TRUE(QDir().rename(folder, moved));
    // Puts a symbolic link to the victim at the export folder's old path.
    ASSERT_TRUE(QFile::link(victim, folder));

    EXPECT_FALSE((*made)->remove()) << "the name no longer names the folder made";
    EXPECT_EQ(entries(victim), (QStringList{u"context.md"_s, u"mine.txt"_s, u"screenshot.png"_s}));
    for (const QString& name : entries(victim))
        EXPECT_EQ(readFile(QDir(victim).filePath(name)), QByteArray("keep me"));
    EXPECT_TRUE(entries(moved).isEmpty()) << "the files it wrote are removed where they went";
    // The link itself, which the export did not create, must still be there.
    EXPECT_TRUE(QFileInfo(folder).isSymLink()) << "what it did not create stays";
}

}  // namespace
