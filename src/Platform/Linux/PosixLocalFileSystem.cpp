#include "Platform/Linux/PosixLocalFileSystem.h"

#include "Support/AtomicFile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>

using namespace Qt::StringLiterals;

namespace corvalume {

namespace {

// File systems whose reads wait on another machine or process: a file there is not "local".
// FUSE is refused too, except when it serves a local block device (fuseblk, as for NTFS partitions).
constexpr unsigned long fuseMagic = 0x65735546;
constexpr unsigned long remoteMagics[] = {
    NFS_SUPER_MAGIC, SMB_SUPER_MAGIC, 0xFF534D42 /* CIFS */, 0xFE534D42 /* SMB2 */, 0x01021997 /* 9P */,
    CODA_SUPER_MAGIC, AFS_SUPER_MAGIC, 0x5346414F /* OpenAFS */, 0x00C36400 /* Ceph */, 0x0BD00BD0 /* Lustre */,
    0x47504653 /* GPFS */, 0x6B414653 /* kAFS */,
};

// Whether the file system of the file described by `info` is a FUSE mount of a local block device, per
// the mount table.
bool isLocalFuseMount(const struct stat& info)
{
    QFile mounts(u"/proc/self/mountinfo"_s);
    if (!mounts.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    const QByteArray device = QByteArray::number(major(info.st_dev)) + ':' + QByteArray::number(minor(info.st_dev));
    // Each line: id parent major:minor root mount-point options [optional fields] - type source super-options
    while (!mounts.atEnd()) {
        const QList<QByteArray> fields = mounts.readLine().split(' ');
        if (fields.size() < 3 || fields.at(2) != device)
            continue;
        const auto separator = std::find(fields.cbegin(), fields.cend(), QByteArrayLiteral("-"));
        return separator != fields.cend() && separator + 1 != fields.cend() && *(separator + 1) == "fuseblk";
    }
    return false;
}

bool isOnLocalFileSystem(int fd, const struct stat& info)
{
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0)
        return false;
    const auto type = static_cast<unsigned long>(fs.f_type);
    if (type == fuseMagic)
        return isLocalFuseMount(info);
    return std::find(std::begin(remoteMagics), std::end(remoteMagics), type) == std::end(remoteMagics);
}

class PosixFile final : public LocalFileSystem::File {
public:
    explicit PosixFile(int fd) : m_fd(fd) {}
    ~PosixFile() override { ::close(m_fd); }  // a failure to close a file only read from changes nothing
    PosixFile(const PosixFile&) = delete;
    PosixFile& operator=(const PosixFile&) = delete;

    void setSize(qint64 size) { m_size = size; }

    qint64 size() const override { return m_size; }
    qint64 read(char* into, qint64 maximum) override
    {
        for (;;) {
            const ssize_t got = ::read(m_fd, into, size_t(maximum));
            if (got >= 0 || errno != EINTR)
                return got < 0 ? -1 : qint64(got);
        }
    }

private:
    int m_fd;
    qint64 m_size = 0;
};

LocalFileSystem::FolderFailure folderFailure(int error)
{
    using FolderError = LocalFileSystem::FolderError;
    switch (error) {
    case ENOENT:
        return {FolderError::missing, {}};
    case ENOTDIR:
        return {FolderError::notAFolder, {}};
    case EACCES:
    case EPERM:
        return {FolderError::notPermitted, {}};
    case EROFS:
        return {FolderError::readOnly, {}};
    case EEXIST:
        return {FolderError::exists, {}};
    case ENOSPC:
    case EDQUOT:
        return {FolderError::noSpace, {}};
    default:
        return {FolderError::other, QString::fromLocal8Bit(std::strerror(error))};
    }
}

// The folder as it was opened right after it was made: the files written are removed through it, even if
// its name has since been moved or replaced by a link, and the folder itself only while its name still
// names it.
class PosixCreatedFolder final : public LocalFileSystem::CreatedFolder {
public:
    explicit PosixCreatedFolder(const QString& path)
        : m_path(path),
          m_name(QFile::encodeName(path)),
          m_fd(::open(m_name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC))
    {
    }
    ~PosixCreatedFolder() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    PosixCreatedFolder(const PosixCreatedFolder&) = delete;
    PosixCreatedFolder& operator=(const PosixCreatedFolder&) = delete;

    Result<void> writeFile(const QString& name, const QByteArray& bytes) override
    {
        Result<void> written = writeFileAtomically(QDir(m_path).filePath(name), bytes);
        if (written)
            m_files << name;
        return written;
    }

    bool remove() override
    {
        if (m_fd < 0)
            return false;
        bool removed = true;
        for (const QString& file : m_files) {
            if (::unlinkat(m_fd, QFile::encodeName(file).constData(), 0) != 0 && errno != ENOENT)
                removed = false;
        }
        struct stat opened {};
        struct stat named {};
        if (::fstat(m_fd, &opened) != 0 || ::lstat(m_name.constData(), &named) != 0 || opened.st_dev != named.st_dev
            || opened.st_ino != named.st_ino)
            return false;
        return removed && ::rmdir(m_name.constData()) == 0;  // never follows a link, never removes contents
    }

private:
    QString m_path;
    QByteArray m_name;
    int m_fd;
    QStringList m_files;
};

}  // namespace

std::unique_ptr<LocalFileSystem::File> PosixLocalFileSystem::openLocalRegularFile(const QString& path) const
{
    if (!path.startsWith(u'/') || path.contains(QChar(0)))
        return nullptr;
    const QByteArray name = QFile::encodeName(path);
    // Look before opening, so that no device or FIFO is even opened; then check again on the descriptor,
    // which is what is actually read.
    struct stat info {};
    if (::stat(name.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return nullptr;
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return nullptr;
    auto file = std::make_unique<PosixFile>(fd);
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || !isOnLocalFileSystem(fd, info))
        return nullptr;
    file->setSize(qint64(info.st_size));
    return file;
}

Result<std::unique_ptr<LocalFileSystem::CreatedFolder>, LocalFileSystem::FolderFailure>
PosixLocalFileSystem::createFolder(const QString& directory, const QString& name) const
{
    const QString path = QDir(directory).filePath(name);
    if (::mkdir(QFile::encodeName(path).constData(), 0777) != 0)
        return tl::unexpected(folderFailure(errno));
    return std::make_unique<PosixCreatedFolder>(path);
}

}  // namespace corvalume
