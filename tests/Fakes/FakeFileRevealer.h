#pragma once

#include "Platform/FileRevealer.h"

#include <QList>

namespace corvalume {

// Records the folders it was asked to show.
class FakeFileRevealer final : public FileRevealer {
public:
    void reveal(const QUrl& folder) override { revealed << folder; }

    QList<QUrl> revealed;
};

}  // namespace corvalume
