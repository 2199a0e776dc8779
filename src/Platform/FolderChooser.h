#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace corvalume {

// Lets the user pick one folder (or make a new one) in a dialog of its own, without blocking. Main thread
// only.
class FolderChooser {
public:
    struct Request {
        QString title;    // the dialog's window title
        QString message;  // one sentence that tells what the folder is for
        QString prompt;   // the label of the button that chooses
    };
    // The chosen folder, or nothing when the user cancelled.
    using Done = std::function<void(std::optional<QUrl> folder)>;

    virtual ~FolderChooser() = default;
    FolderChooser() = default;
    FolderChooser(const FolderChooser&) = delete;
    FolderChooser& operator=(const FolderChooser&) = delete;

    // Shows the dialog in front of other windows and returns at once. `done` runs exactly once, on the main
    // thread, never inside this call.
    virtual void choose(const Request& request, Done done) = 0;
};

}  // namespace corvalume
