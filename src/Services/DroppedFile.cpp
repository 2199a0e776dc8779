#include "Services/DroppedFile.h"

#include "Support/Logging.h"

#include <QFile>
#include <QSet>

#include <cerrno>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <new>

using namespace Qt::StringLiterals;

namespace corvalume::droppedFile {

namespace {

constexpr qint64 chunkBytes = 1'048'576;

// File systems whose reads wait on another machine or process: a dropped file there is not "local".
// FUSE is refused too, except when it serves a local block device (fuseblk, as for NTFS partitions).
constexpr unsigned long fuseMagic = 0x65735546;
constexpr unsigned long remoteMagics[] = {
    NFS_SUPER_MAGIC, SMB_SUPER_MAGIC, 0xFF534D42 /* CIFS */, 0xFE534D42 /* SMB2 */, 0x01021997 /* 9P */,
    CODA_SUPER_MAGIC, AFS_SUPER_MAGIC, 0x5346414F /* OpenAFS */, 0x00C36400 /* Ceph */, 0x0BD00BD0 /* Lustre */,
    0x47504653 /* GPFS */, 0x6B414653 /* kAFS */,
};

class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);  // a failure to close a file only read from changes nothing
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

QString lastComponent(const QString& path)
{
    qsizetype end = path.size();
    while (end > 0 && path.at(end - 1) == u'/')
        --end;
    const qsizetype slash = path.lastIndexOf(u'/', end - 1);
    return path.mid(slash + 1, end - slash - 1);
}

// Whether the file system holding `fd` is a FUSE mount of a local block device, per the mount table.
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

// The path a supported URL names, or empty when it cannot name a file safely.
QByteArray localPath(const QUrl& url)
{
    const QString path = url.path(QUrl::FullyDecoded);
    if (!path.startsWith(u'/') || path.contains(QChar(0)))
        return {};
    return QFile::encodeName(path);
}

}  // namespace

bool isSupportedUrl(const QUrl& url)
{
    static const QSet<QString> imageExtensions = {u"png"_s, u"jpg"_s, u"jpeg"_s, u"tif"_s, u"tiff"_s, u"heic"_s,
                                                  u"heif"_s};
    if (!url.isValid() || url.scheme().compare(u"file"_s, Qt::CaseInsensitive) != 0)
        return false;
    const QString host = url.host();
    if (!host.isEmpty() && host.compare(u"localhost"_s, Qt::CaseInsensitive) != 0)
        return false;
    const QString name = fileName(url);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 && imageExtensions.contains(name.mid(dot + 1).toLower());
}

QString fileName(const QUrl& url)
{
    return lastComponent(url.path(QUrl::FullyDecoded));
}

Result<QByteArray, CaptureImportError> read(const QUrl& url, qint64 byteBudget)
{
    const auto unavailable = unexpected(CaptureImportError::unavailableLocalFile);
    if (!isSupportedUrl(url))
        return unavailable;
    const QByteArray path = localPath(url);
    if (path.isEmpty())
        return unavailable;

    // Look before opening, so that no device or FIFO is even opened; then check again on the descriptor,
    // which is what is actually read.
    struct stat info {};
    if (::stat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return unavailable;
    const Descriptor file(::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)
        || !isOnLocalFileSystem(file.get(), info))
        return unavailable;
    if (info.st_size > byteBudget)
        return unexpected(CaptureImportError::inputTooLarge);

    // Read up to one byte past the budget, so a file that grew since fstat is caught, never more.
    QByteArray buffer;
    try {
        buffer.reserve(qsizetype(std::min<qint64>(info.st_size, byteBudget) + 1));
    } catch (const std::bad_alloc&) {
        return unavailable;
    }
    while (buffer.size() <= byteBudget) {
        const qint64 wanted = std::min<qint64>(chunkBytes, byteBudget + 1 - buffer.size());
        const qsizetype start = buffer.size();
        buffer.resize(start + qsizetype(wanted));
        const ssize_t got = ::read(file.get(), buffer.data() + start, size_t(wanted));
        if (got < 0 && errno == EINTR) {
            buffer.resize(start);
            continue;
        }
        if (got < 0) {
            qCDebug(lcImport) << "reading a dropped file failed, errno" << errno;
            return unavailable;
        }
        buffer.resize(start + qsizetype(got));
        if (got == 0)
            break;
    }
    if (buffer.size() > byteBudget)
        return unexpected(CaptureImportError::inputTooLarge);
    return buffer;
}

}  // namespace corvalume::droppedFile
