#pragma once

#include "Platform/WindowList.h"

#include <QThread>

#include <atomic>

namespace corvalume {

// A window list that reports the entries a test sets, whatever the process asked for, and remembers the
// thread that asked last.
class FakeWindowList final : public WindowList {
public:
    std::vector<WindowListEntry> windows(qint32 pid) override
    {
        requests.push_back(pid);
        askedOn = QThread::currentThread();
        return entries;
    }

    std::optional<WindowListEntry> window(quint32 id) override
    {
        askedOn = QThread::currentThread();
        for (const WindowListEntry& entry : entries) {
            if (entry.id == id)
                return entry;
        }
        return std::nullopt;
    }

    std::vector<WindowListEntry> entries;  // front to back
    std::vector<qint32> requests;
    std::atomic<QThread*> askedOn{nullptr};
};

}  // namespace corvalume
