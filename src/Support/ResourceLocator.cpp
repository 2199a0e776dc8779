/*
 * Resolves a resource file name to a local file URL by checking the installed data folder and then
 * each fallback folder in order, hitting the disk on every lookup. Recordings and pictures differ
 * only in the extension they add and in whether the fallbacks are still searched once the
 * installed folder exists.
 */
#include "Support/ResourceLocator.h"

#include "Support/ApplicationFolders.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace corvalume {

namespace {

std::optional<QUrl> fileIn(const QString& directory, const QString& fileName)
{
    // An empty folder is treated as absent, because QDir("") would otherwise resolve against the
    // working directory.
    if (directory.isEmpty())
        return std::nullopt;
    const QFileInfo info(QDir(directory), fileName);
    if (!info.isFile())
        return std::nullopt;
    return QUrl::fromLocalFile(info.absoluteFilePath());
}

}  // namespace

ResourceLocator::ResourceLocator(QString installedDirectory, QStringList fallbackDirectories)
    : m_installed(std::move(installedDirectory)), m_fallbacks(std::move(fallbackDirectories))
{
}

ResourceLocator ResourceLocator::forApplication()
{
    return forFolders(ApplicationFolders::forApplication());
}

ResourceLocator ResourceLocator::forFolders(const ApplicationFolders& folders)
{
    // The folder beside the executable comes first, so it wins over the source tree when the
    // program runs from a build tree.
    QStringList fallbacks{folders.executableDirectory() + u"/resources"_s};
    if (folders.runsFromBuildTree())
        fallbacks << ApplicationFolders::sourceDirectory() + u"/resources"_s;
    return ResourceLocator(folders.dataDirectory(), fallbacks);
}

std::optional<QUrl> ResourceLocator::recording(const QString& name) const
{
    return find(name + u".wav"_s, true);
}

std::optional<QUrl> ResourceLocator::picture(const QString& name) const
{
    return find(name + u".png"_s, false);
}

bool ResourceLocator::runsInstalled() const
{
    return !m_installed.isEmpty() && QFileInfo(m_installed).isDir();
}

std::optional<QUrl> ResourceLocator::find(const QString& fileName, bool searchFallbacksWhenInstalled) const
{
    if (auto url = fileIn(m_installed, fileName))
        return url;
    // Only reached after a miss in the installed folder: a picture stops here when that folder
    // exists, while a recording goes on to the fallbacks.
    if (!searchFallbacksWhenInstalled && runsInstalled())
        return std::nullopt;
    for (const QString& directory : m_fallbacks) {
        if (auto url = fileIn(directory, fileName))
            return url;
    }
    return std::nullopt;
}

}  // namespace corvalume
