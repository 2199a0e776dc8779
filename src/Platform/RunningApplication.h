#pragma once

#include <QString>

#include <optional>

namespace corvalume {

// An application as the desktop reports it when it becomes active.
struct RunningApplication {
    qint32 pid = 0;
    // An application the user works in, with ordinary windows; false for the desktop itself, panels, docks
    // and other accessory programs.
    bool isRegular = true;
    // The name the user knows the application by; absent when the desktop gives none.
    std::optional<QString> localizedName;
    // A stable identifier of the application (on X11 the lower-cased WM_CLASS class); absent when the
    // desktop gives none.
    std::optional<QString> bundleIdentifier;

    friend bool operator==(const RunningApplication&, const RunningApplication&) = default;
};

}  // namespace corvalume
