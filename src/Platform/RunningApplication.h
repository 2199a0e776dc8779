#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace corvalume {

// An application as the desktop reports it when it becomes active.
struct RunningApplication {
    // 0 when the desktop cannot tell which process the active window belongs to (a window of a remote
    // client); `window` then stands for the application.
    qint32 pid = 0;
    // An application the user works in, with ordinary windows; false for the desktop itself, panels, docks
    // and other accessory programs.
    bool isRegular = true;
    // The name the user knows the application by; absent when the desktop gives none.
    std::optional<QString> localizedName;
    // A stable identifier of the application (on X11 the lower-cased WM_CLASS class); absent when the
    // desktop gives none.
    std::optional<QString> bundleIdentifier;
    // The window that came to the front, when the desktop names one.
    quint32 window = 0;

    friend bool operator==(const RunningApplication&, const RunningApplication&) = default;
};

// How an application is named and identified when nothing tells which it is: a window of no known
// process without a class.
inline constexpr QStringView unknownApplicationName = u"Unknown application";
inline constexpr QStringView unknownApplicationIdentifier = u"unknown";

}  // namespace corvalume
