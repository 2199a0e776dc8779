#pragma once

#include "Support/Result.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <memory>

namespace corvalume {

// The files of this computer as a drop import reads them and an export writes them: a file is opened only
// when it is a readable regular file on a file system whose reads do not wait on another machine or
// process, and an export makes exactly one new folder and removes only what it wrote there.
class LocalFileSystem {
public:
    // One opened file, read from its start. Used by one thread at a time.
    class File {
    public:
        virtual ~File() = default;
        // The size the file had when it was opened.
        virtual qint64 size() const = 0;
        // Reads up to `maximum` bytes into `into`: the number read, 0 at the end of the file, -1 on a failure.
        virtual qint64 read(char* into, qint64 maximum) = 0;
    };

    // Why a folder could not be made.
    enum class FolderError { missing, notAFolder, notPermitted, readOnly, exists, noSpace, other };
    struct FolderFailure {
        FolderError error = FolderError::other;
        QString detail;  // the system's own words, for `other`
    };

    // A folder that createFolder made, held from its making. Used by one thread at a time.
    class CreatedFolder {
    public:
        virtual ~CreatedFolder() = default;
        // Writes the file `name` in the folder completely or not at all; the reason of a failure comes back
        // as one sentence ("The disk is full.").
        virtual Result<void> writeFile(const QString& name, const QByteArray& bytes) = 0;
        // Removes the files written through this object, then the folder itself when its name still names
        // it; never follows a link, never removes anything else. Whether the folder is gone.
        virtual bool remove() = 0;
    };

    virtual ~LocalFileSystem() = default;
    LocalFileSystem() = default;
    LocalFileSystem(const LocalFileSystem&) = delete;
    LocalFileSystem& operator=(const LocalFileSystem&) = delete;

    // Opens the absolute `path` when it names a readable regular file on a local file system; nothing for
    // anything else (missing, a FIFO, a device, a directory, a network or user-space mount). Never opens a
    // special file, but may wait as long as the file system does: callers bound the wait. Thread-safe.
    virtual std::unique_ptr<File> openLocalRegularFile(const QString& path) const = 0;

    // Makes exactly the folder `name` inside the folder `directory`: never a missing parent, never over
    // anything that exists, with the default permissions. Thread-safe.
    virtual Result<std::unique_ptr<CreatedFolder>, FolderFailure> createFolder(const QString& directory,
                                                                              const QString& name) const = 0;
};

}  // namespace corvalume
