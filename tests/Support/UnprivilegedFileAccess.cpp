#include "Support/UnprivilegedFileAccess.h"

#include <QDirIterator>
#include <QFile>

#include <sys/fsuid.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace corvalume {

namespace {

constexpr uid_t unprivilegedUser = 65534;  // nobody
constexpr gid_t unprivilegedGroup = 65534;  // nogroup

bool handOver(const QString& path)
{
    return ::lchown(QFile::encodeName(path).constData(), unprivilegedUser, unprivilegedGroup) == 0;
}

}  // namespace

UnprivilegedFileAccess::UnprivilegedFileAccess(const QString& folder)
{
    if (::geteuid() != 0) {
        m_active = true;
        return;
    }
    bool handed = handOver(folder);
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        handed = handOver(it.next()) && handed;
    if (!handed) {
        m_skipReason = u"cannot hand the test's files to an unprivileged user"_s;
        return;
    }
    // Only this thread's file-system identity changes; its file capabilities go with it while it is not root.
    ::setfsgid(unprivilegedGroup);
    ::setfsuid(unprivilegedUser);
    m_dropped = true;
    // Asking for an impossible identity answers with the current one and changes nothing.
    if (::setfsuid(uid_t(-1)) != unprivilegedUser || ::setfsgid(gid_t(-1)) != unprivilegedGroup) {
        m_skipReason = u"root cannot take an unprivileged user's file-system identity here"_s;
        return;
    }
    m_active = true;
}

UnprivilegedFileAccess::~UnprivilegedFileAccess()
{
    if (m_dropped) {
        ::setfsuid(0);
        ::setfsgid(0);
    }
}

}  // namespace corvalume
