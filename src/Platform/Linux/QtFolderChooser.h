#pragma once

#include "Platform/FolderChooser.h"

#include <QPointer>

#include <vector>

class QDialog;

namespace corvalume {

// Qt's folder dialog, shown with open(): the event loop goes on while it is up. Qt's own dialog rather
// than the desktop's, so the sentence that tells what the folder is for can stand above it; a new folder
// can be made in it.
class QtFolderChooser final : public FolderChooser {
public:
    QtFolderChooser() = default;
    // Closes the dialogs still open; their `done` never runs.
    ~QtFolderChooser() override;

    void choose(const Request& request, Done done) override;

private:
    std::vector<QPointer<QDialog>> m_open;
};

}  // namespace corvalume
