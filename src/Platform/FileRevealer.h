#pragma once

#include <QUrl>

namespace corvalume {

// Shows a folder to the user in the file manager. Main thread only; reports nothing.
class FileRevealer {
public:
    virtual ~FileRevealer() = default;
    FileRevealer() = default;
    FileRevealer(const FileRevealer&) = delete;
    FileRevealer& operator=(const FileRevealer&) = delete;

    // Shows `folder` (a local file URL) selected in its parent's window; when no file manager offers that,
    // opens the folder itself. Returns at once.
    virtual void reveal(const QUrl& folder) = 0;
};

}  // namespace corvalume
