#pragma once

#include "Platform/ApplicationIcons.h"

#include <QHash>

#include <mutex>

namespace corvalume {

// Icons the test sets per window and per application; none by default. windowIcon() runs on the
// capture's worker, so the windows' icons are guarded.
class FakeApplicationIcons final : public ApplicationIcons {
public:
    QImage windowIcon(quint32 windowId) override
    {
        std::lock_guard lock(m_mutex);
        return m_windowIcons.value(windowId);
    }
    QImage desktopEntryIcon(const QString& bundleIdentifier) override { return desktopEntries.value(bundleIdentifier); }

    void setWindowIcon(quint32 windowId, const QImage& icon)
    {
        std::lock_guard lock(m_mutex);
        m_windowIcons.insert(windowId, icon);
    }

    QHash<QString, QImage> desktopEntries;  // by bundle identifier

private:
    std::mutex m_mutex;
    QHash<quint32, QImage> m_windowIcons;
};

}  // namespace corvalume
