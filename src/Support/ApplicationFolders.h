#pragma once

#include <QString>

namespace corvalume {

// Where the application's own files are, found from the folder that holds the running executable, so that
// an installed copy finds what it ships wherever its prefix was installed or moved to. The folders are those
// the install puts the files into (CMAKE_INSTALL_BINDIR, CMAKE_INSTALL_LIBDIR and CMAKE_INSTALL_DATADIR
// below the prefix), kept as paths relative to the executable's folder; no prefix is fixed at build time.
//
// A program that runs from inside the build folder (the application built there, the tests, the gallery, the
// benchmarks) is not installed: it may also use what the build left in that folder and the source tree's
// resources. An installed copy never looks there.
class ApplicationFolders {
public:
    explicit ApplicationFolders(QString executableDirectory);

    // The folders of the running program (QCoreApplication::applicationDirPath(), or the folder of
    // /proc/self/exe before there is an application object).
    static ApplicationFolders forApplication();

    const QString& executableDirectory() const { return m_executableDirectory; }
    // <prefix>/share/corvalume: the sounds and pictures.
    QString dataDirectory() const;
    // <prefix>/lib/corvalume: the modules loaded at run time.
    QString moduleDirectory() const;
    // Whether the executable's folder is inside the build folder this program was built in.
    bool runsFromBuildTree() const;
    // The build folder and the source tree, as the build knew them.
    static QString buildDirectory();
    static QString sourceDirectory();

private:
    QString m_executableDirectory;
};

}  // namespace corvalume
