#pragma once

#include "Platform/PrivacyControls.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QStringList>

#include <functional>
#include <optional>

namespace corvalume {

// The permissions of a freedesktop session. Accessibility is the session's switch on the accessibility
// bus (org.a11y.Status.IsEnabled, which toolkits read to expose their trees); screens can be read in
// an X11 session and not under Wayland; the settings are those of the running desktop's own settings
// program, started with an argument list when one is installed.
class FreedesktopPrivacyControls final : public PrivacyControls {
public:
    explicit FreedesktopPrivacyControls(QDBusConnection sessionBus = QDBusConnection::sessionBus());

    AccessibilityState accessibilityState() override;
    void enableAccessibility() override;
    bool screenCaptureAllowed() override;
    Result<void> openSettings(PrivacyPane pane) override;

    struct Command {
        QString program;
        QStringList arguments;
        friend bool operator==(const Command&, const Command&) = default;
    };
    // The settings program that shows `pane` on the desktop named by `currentDesktop` (as
    // $XDG_CURRENT_DESKTOP lists it), among those `installed` accepts; none when the desktop has no such
    // page. On a desktop we do not know, any installed program that has the page.
    static std::optional<Command> settingsCommand(PrivacyPane pane, const QString& currentDesktop,
                                                  const std::function<bool(const QString&)>& installed);

    // Longest wait for one answer of the session bus.
    static constexpr int callTimeoutMilliseconds = 250;

    // What a call to the accessibility service that failed with `error` says of the switch: unanswered
    // when the bus took the call and no answer came in time (a busy machine), unreachable otherwise.
    static AccessibilityState stateAfterError(const QDBusError& error);

private:
    QDBusConnection m_bus;
};

}  // namespace corvalume
