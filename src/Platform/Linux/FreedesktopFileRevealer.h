#pragma once

#include "Platform/FileRevealer.h"

#include <QDBusConnection>

#include <functional>

namespace corvalume {

// Asks the desktop's file manager over the session bus (org.freedesktop.FileManager1.ShowItems) to show
// the folder selected in its parent; when no file manager answers within the bound, opens the folder
// with the desktop's handler for folders instead, and fails when there is none.
class FreedesktopFileRevealer final : public FileRevealer {
public:
    // Opens a folder and tells whether something on this desktop did.
    using FolderOpener = std::function<bool(const QUrl& folder)>;

    // `openFolder`: the fallback; by default xdg-open.
    explicit FreedesktopFileRevealer(QDBusConnection sessionBus = QDBusConnection::sessionBus(),
                                     FolderOpener openFolder = {});

    using FileRevealer::reveal;
    void reveal(const QUrl& folder, std::function<void()> failed) override;

    // Longest wait for the file manager, which may first have to start.
    static constexpr int callTimeoutMilliseconds = 10'000;

private:
    QDBusConnection m_bus;
    FolderOpener m_openFolder;
};

}  // namespace corvalume
