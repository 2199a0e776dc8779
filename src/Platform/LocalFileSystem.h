#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>

namespace corvalume {

// The files of this computer as a drop import reads them: a file is opened only when it is a readable
// regular file on a file system whose reads do not wait on another machine or process.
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

    virtual ~LocalFileSystem() = default;
    LocalFileSystem() = default;
    LocalFileSystem(const LocalFileSystem&) = delete;
    LocalFileSystem& operator=(const LocalFileSystem&) = delete;

    // Opens the absolute `path` when it names a readable regular file on a local file system; nothing for
    // anything else (missing, a FIFO, a device, a directory, a network or user-space mount). Never opens a
    // special file, but may wait as long as the file system does: callers bound the wait. Thread-safe.
    virtual std::unique_ptr<File> openLocalRegularFile(const QString& path) const = 0;
};

}  // namespace corvalume
