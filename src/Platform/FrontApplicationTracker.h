#pragma once

#include "Platform/RunningApplication.h"

#include <QObject>

#include <optional>

namespace corvalume {

// Which application is in front, and when another one comes to the front. Main thread only. A backend
// without a desktop to watch reports no application and never signals.
class FrontApplicationTracker : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~FrontApplicationTracker() override = default;

    // The application whose window is active now; absent when there is none or it cannot be told.
    virtual std::optional<RunningApplication> frontmostApplication() = 0;

Q_SIGNALS:
    // Another application (this one included) became active. Absent when the desktop reported an active
    // window whose application cannot be told. Emitted on the main thread, from the event loop.
    void applicationActivated(const std::optional<corvalume::RunningApplication>& application);
};

}  // namespace corvalume
