/*
 * Builds the program's data and module folder paths by joining the running executable's folder
 * with relative parts that are fixed at build time as macros. forApplication takes that folder
 * from QCoreApplication once an application object exists, and otherwise from the resolved
 * /proc/self/exe link. runsFromBuildTree compares the same folder with the build folder recorded
 * at build time.
 */
#include "Support/ApplicationFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace corvalume {

namespace {

QString folderFrom(const QString& directory, const char* relative)
{
    // An empty executable folder yields an empty path, not one rooted at "/".
    if (directory.isEmpty())
        return {};
    // cleanPath collapses ".." segments, so a relative part such as "../share" below ".../bin"
    // becomes a plain ".../share" path.
    return QDir::cleanPath(directory + u'/' + QString::fromUtf8(relative));
}

}  // namespace

ApplicationFolders::ApplicationFolders(QString executableDirectory)
    : m_executableDirectory(std::move(executableDirectory))
{
}

ApplicationFolders ApplicationFolders::forApplication()
{
    if (QCoreApplication::instance())
        return ApplicationFolders(QCoreApplication::applicationDirPath());
    return ApplicationFolders(QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).path());
}

QString ApplicationFolders::dataDirectory() const
{
    return folderFrom(m_executableDirectory, CORVALUME_DATA_FROM_BINARIES);
}

QString ApplicationFolders::moduleDirectory() const
{
    return folderFrom(m_executableDirectory, CORVALUME_MODULES_FROM_BINARIES);
}

bool ApplicationFolders::runsFromBuildTree() const
{
    // Compared as the file system resolves them: the build folder may be reached through a link.
    const QString build = QFileInfo(buildDirectory()).canonicalFilePath();
    const QString executable = QFileInfo(m_executableDirectory).canonicalFilePath();
    // A folder that does not exist has no canonical path, so it counts as outside the build tree.
    if (build.isEmpty() || executable.isEmpty())
        return false;
    // The added "/" keeps a sibling folder such as "build-old" from matching "build".
    return executable == build || executable.startsWith(build + u'/');
}

QString ApplicationFolders::buildDirectory()
{
    return QStringLiteral(CORVALUME_BINARY_DIR);
}

QString ApplicationFolders::sourceDirectory()
{
    return QStringLiteral(CORVALUME_SOURCE_DIR);
}

}  // namespace corvalume
