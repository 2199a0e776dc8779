#pragma once

#include <QString>

namespace corvalume {

// The application a capture is aimed at.
struct CaptureTarget {
    qint32 pid = 0;  // 0: a window whose process cannot be told, captured by `window` alone
    QString appName;
    QString bundleIdentifier;
    quint32 window = 0;  // with pid 0, the window to capture
};

}  // namespace corvalume
