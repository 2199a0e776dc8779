#include "Support/FullDisk.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace corvalume {

namespace {

bool writeProcFile(const char* path, const QByteArray& text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    ::close(fd);
    return ok;
}

// A mount namespace for this thread alone: with the right to mount, a plain one; without it, one inside a
// new user namespace where this process is root (possible only while it has a single thread).
QString enterPrivateMountNamespace()
{
    if (::unshare(CLONE_NEWNS) != 0) {
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return u"cannot enter a mount namespace of its own: "_s + QString::fromLocal8Bit(std::strerror(errno));
        writeProcFile("/proc/self/setgroups", "deny");
        if (!writeProcFile("/proc/self/uid_map", "0 " + QByteArray::number(uid) + " 1")
            || !writeProcFile("/proc/self/gid_map", "0 " + QByteArray::number(gid) + " 1"))
            return u"cannot map this user into a user namespace"_s;
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return u"cannot make the mounts private: "_s + QString::fromLocal8Bit(std::strerror(errno));
    return {};
}

}  // namespace

FullDisk::FullDisk()
{
    if (!m_dir.isValid()) {
        m_skipReason = u"no temporary folder"_s;
        return;
    }
    if (QString why = enterPrivateMountNamespace(); !why.isEmpty()) {
        m_skipReason = why;
        return;
    }
    const QByteArray target = QFile::encodeName(m_dir.path());
    if (::mount("corvalume-full-disk", target.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0700")
        != 0) {
        m_skipReason = u"cannot mount a small tmpfs: "_s + QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    m_mounted = true;
}

FullDisk::~FullDisk()
{
    if (m_mounted)
        ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
}

bool FullDisk::fill()
{
    const QByteArray path = QFile::encodeName(m_dir.path() + u"/filler"_s);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const QByteArray block(4096, 'x');
    bool full = false;
    for (int i = 0; i < 1024 && !full; ++i) {
        if (::write(fd, block.constData(), size_t(block.size())) < 0)
            full = errno == ENOSPC;
    }
    // A last byte or two may still fit in the final page.
    while (full && ::write(fd, "x", 1) == 1) {
    }
    ::close(fd);
    return full;
}

}  // namespace corvalume
