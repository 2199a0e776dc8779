#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace corvalume {

class ApplicationFolders;

// Finds the sounds and pictures that ship with the application, by base name and extension. Every call
// looks at the disk again; nothing is cached, so a file that appears later is found.
//
// Folders, in the order they are searched:
//   1. the installed data folder, <prefix>/share/corvalume, found from the folder that holds the executable
//      (ApplicationFolders);
//   2. the fallback folders: resources/ beside the executable, then, for a program run from its build
//      folder (the application built there, and the tests), the source tree's resources/.
// A program whose installed data folder exists runs installed: a picture missing from that folder is then
// absent, while a recording is still sought in the fallback folders.
class ResourceLocator {
public:
    ResourceLocator(QString installedDirectory, QStringList fallbackDirectories);

    // The folders of the running application, as listed above.
    static ResourceLocator forApplication();
    static ResourceLocator forFolders(const ApplicationFolders& folders);

    // A shutter recording: "<name>.wav".
    std::optional<QUrl> recording(const QString& name) const;
    // A camera picture: "<name>.png".
    std::optional<QUrl> picture(const QString& name) const;

    bool runsInstalled() const;
    const QString& installedDirectory() const { return m_installed; }
    const QStringList& fallbackDirectories() const { return m_fallbacks; }

private:
    std::optional<QUrl> find(const QString& fileName, bool searchFallbacksWhenInstalled) const;

    QString m_installed;
    QStringList m_fallbacks;
};

}  // namespace corvalume
