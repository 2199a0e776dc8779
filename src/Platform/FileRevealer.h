#pragma once

#include <QUrl>

#include <functional>

namespace corvalume {

// Shows a folder to the user in the file manager. Main thread only.
class FileRevealer {
public:
    virtual ~FileRevealer() = default;
    FileRevealer() = default;
    FileRevealer(const FileRevealer&) = delete;
    FileRevealer& operator=(const FileRevealer&) = delete;

    // Shows `folder` (a local file URL) selected in its parent's window; when no file manager offers that,
    // opens the folder itself. Returns at once; `failed`, when set, is called once on the main thread
    // (possibly before reveal() returns) when nothing on this desktop could show the folder.
    virtual void reveal(const QUrl& folder, std::function<void()> failed) = 0;
    void reveal(const QUrl& folder) { reveal(folder, {}); }
};

}  // namespace corvalume
