#pragma once

#include "Platform/WindowList.h"

namespace corvalume {

// A window list that reports the entries a test sets, whatever the process asked for.
class FakeWindowList final : public WindowList {
public:
    std::vector<WindowListEntry> windows(qint32 pid) override
    {
        requests.push_back(pid);
        return entries;
    }

    std::vector<WindowListEntry> entries;  // front to back
    std::vector<qint32> requests;
};

}  // namespace corvalume
