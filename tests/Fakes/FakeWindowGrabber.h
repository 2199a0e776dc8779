#pragma once

#include "Platform/WindowGrabber.h"

#include <QColor>

#include <functional>
#include <mutex>
#include <vector>

namespace corvalume {

// Screenshots made up on request: by default a grey image of the window's size at the given frame.
// grab() runs on the capture's worker thread, so what it records is guarded.
class FakeWindowGrabber final : public WindowGrabber {
public:
    Result<WindowScreenshot> grab(quint32 windowId, qint32 pid) override
    {
        std::function<Result<WindowScreenshot>(quint32, qint32)> respond;
        {
            std::lock_guard lock(m_mutex);
            m_requests.emplace_back(windowId, pid);
            respond = response;
        }
        if (respond)
            return respond(windowId, pid);
        QImage image(frame.size().toSize(), QImage::Format_RGB32);
        image.fill(QColor(0x80, 0x80, 0x80));
        return WindowScreenshot{image, frame};
    }

    std::vector<std::pair<quint32, qint32>> requests() const
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

    QRectF frame{10, 20, 64, 48};
    // Replaces the default answer when set (before the capture starts).
    std::function<Result<WindowScreenshot>(quint32 windowId, qint32 pid)> response;

private:
    mutable std::mutex m_mutex;
    std::vector<std::pair<quint32, qint32>> m_requests;
};

}  // namespace corvalume
