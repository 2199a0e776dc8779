#pragma once

#include "Platform/FileRevealer.h"

#include <QList>

namespace corvalume {

// Records the folders it was asked to show; with `canShow` false nothing shows them.
class FakeFileRevealer final : public FileRevealer {
public:
    using FileRevealer::reveal;
    void reveal(const QUrl& folder, std::function<void()> failed) override
    {
        revealed << folder;
        if (!canShow && failed)
            failed();
    }

    QList<QUrl> revealed;
    bool canShow = true;
};

}  // namespace corvalume
