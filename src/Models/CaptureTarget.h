#pragma once

#include <QString>

namespace corvalume {

// The application a capture is aimed at.
struct CaptureTarget {
    qint32 pid = 0;
    QString appName;
    QString bundleIdentifier;
};

}  // namespace corvalume
