/*
 * Answers privacy questions for a freedesktop session. It reads and sets the accessibility switch
 * of the session bus's org.a11y.Bus service with short blocking calls. It says screens may be
 * captured when x11Unavailable gives no reason, and it starts the desktop's settings program for a
 * pane. settingsCommand picks that program from a fixed table matched against
 * $XDG_CURRENT_DESKTOP. It takes the check for an installed program as an argument; openSettings
 * passes a search of the executable path.
 */
#include "Platform/Linux/FreedesktopPrivacyControls.h"

#include "Platform/Linux/XcbConnection.h"
#include "Support/DetachedStart.h"
#include "Support/Logging.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QStandardPaths>

#include <array>

namespace corvalume {

using namespace Qt::StringLiterals;

namespace {

const QString a11yService = u"org.a11y.Bus"_s;
const QString a11yPath = u"/org/a11y/bus"_s;

struct SettingsProgram {
    QString desktop;  // as $XDG_CURRENT_DESKTOP names it
    QString program;
    QStringList accessibility;
    std::optional<QStringList> privacy;  // none: the desktop has no privacy page
};

// Order matters: the first installed entry with the page wins. KDE appears twice, so
// systemsettings is tried before systemsettings5.
const std::array<SettingsProgram, 6>& settingsPrograms()
{
    static const std::array<SettingsProgram, 6> programs = {
        SettingsProgram{u"GNOME"_s, u"gnome-control-center"_s, {u"universal-access"_s}, QStringList{u"privacy"_s}},
        SettingsProgram{u"KDE"_s, u"systemsettings"_s, {u"kcm_access"_s}, std::nullopt},
        SettingsProgram{u"KDE"_s, u"systemsettings5"_s, {u"kcm_access"_s}, std::nullopt},
        SettingsProgram{u"X-Cinnamon"_s, u"cinnamon-settings"_s, {u"universal-access"_s}, QStringList{u"privacy"_s}},
        SettingsProgram{u"XFCE"_s, u"xfce4-accessibility-settings"_s, {}, std::nullopt},
        SettingsProgram{u"MATE"_s, u"mate-at-properties"_s, {}, std::nullopt},
    };
    return programs;
}

// A missing list (privacy on KDE, XFCE and MATE) means the desktop has no such page. An empty
// list, as for XFCE accessibility, still counts: the program starts with no arguments.
std::optional<QStringList> argumentsFor(const SettingsProgram& entry, PrivacyPane pane)
{
    if (pane == PrivacyPane::accessibility)
        return entry.accessibility;
    return entry.privacy;
}

}  // namespace

FreedesktopPrivacyControls::FreedesktopPrivacyControls(QDBusConnection sessionBus)
    : m_bus(std::move(sessionBus))
{
}

AccessibilityState FreedesktopPrivacyControls::accessibilityState()
{
    if (!m_bus.isConnected())
        return AccessibilityState::unreachable;
    QDBusMessage get = QDBusMessage::createMethodCall(a11yService, a11yPath, u"org.freedesktop.DBus.Properties"_s,
                                                      u"Get"_s);
    get << u"org.a11y.Status"_s << u"IsEnabled"_s;
    // This blocks the calling thread for at most callTimeoutMilliseconds.
    const QDBusMessage enabled = m_bus.call(get, QDBus::Block, callTimeoutMilliseconds);
    if (enabled.type() == QDBusMessage::ErrorMessage)
        return stateAfterError(QDBusError(enabled));
    if (enabled.type() != QDBusMessage::ReplyMessage || enabled.arguments().isEmpty())
        return AccessibilityState::unreachable;
    // The Get reply wraps the value in a variant; false, or a value that does not convert to true,
    // reads as off.
    if (!qdbus_cast<QDBusVariant>(enabled.arguments().constFirst()).variant().toBool())
        return AccessibilityState::off;
    // Switched on is not enough: the bus itself must be there to read other applications.
    const QDBusMessage address = m_bus.call(
        QDBusMessage::createMethodCall(a11yService, a11yPath, u"org.a11y.Bus"_s, u"GetAddress"_s), QDBus::Block,
        callTimeoutMilliseconds);
    if (address.type() == QDBusMessage::ErrorMessage)
        return stateAfterError(QDBusError(address));
    // An address reply holding an empty string counts as unreachable, like no reply at all.
    const bool reachable = address.type() == QDBusMessage::ReplyMessage && !address.arguments().isEmpty()
        && !address.arguments().constFirst().toString().isEmpty();
    return reachable ? AccessibilityState::on : AccessibilityState::unreachable;
}

AccessibilityState FreedesktopPrivacyControls::stateAfterError(const QDBusError& error)
{
    switch (error.type()) {
    case QDBusError::NoReply:   // no answer within our bound, or the bus gave up waiting for the service
    case QDBusError::Timeout:   // the bus's own bound on a call
    case QDBusError::TimedOut:  // the service took too long to start
        qCDebug(lcCapture) << "the accessibility switch did not answer:" << error.name() << error.message();
        return AccessibilityState::unanswered;
    default:
        // No accessibility service, or one that refuses the question: nothing to read, however often asked.
        return AccessibilityState::unreachable;
    }
}

void FreedesktopPrivacyControls::enableAccessibility()
{
    if (!m_bus.isConnected())
        return;
    QDBusMessage set = QDBusMessage::createMethodCall(a11yService, a11yPath, u"org.freedesktop.DBus.Properties"_s,
                                                      u"Set"_s);
    set << u"org.a11y.Status"_s << u"IsEnabled"_s << QVariant::fromValue(QDBusVariant(true));
    // send neither waits for a reply nor checks one; whether the switch changed shows only at the
    // next accessibilityState().
    m_bus.send(set);
}

bool FreedesktopPrivacyControls::screenCaptureAllowed()
{
    return !x11Unavailable().has_value();
}

Result<void> FreedesktopPrivacyControls::openSettings(PrivacyPane pane)
{
    // A program counts as installed when an executable of that name is found on the search path.
    const auto command = settingsCommand(pane, qEnvironmentVariable("XDG_CURRENT_DESKTOP"), [](const QString& program) {
        return !QStandardPaths::findExecutable(program).isEmpty();
    });
    if (!command) {
        qCDebug(lcCapture) << "no settings program for privacy pane" << int(pane);
        return unexpected(u"This desktop has no settings program that shows them."_s);
    }
    if (const Result<qint64> started = startDetached(command->program, command->arguments); !started) {
        qCWarning(lcCapture) << "could not start" << command->program << started.error();
        return unexpected(u"%1 did not start."_s.arg(command->program));
    }
    return {};
}

std::optional<FreedesktopPrivacyControls::Command>
FreedesktopPrivacyControls::settingsCommand(PrivacyPane pane, const QString& currentDesktop,
                                            const std::function<bool(const QString&)>& installed)
{
    // The variable may list several names separated by colons: "ubuntu:GNOME" matches the GNOME
    // entry. Names match without regard to case.
    const QStringList desktops = currentDesktop.split(u':', Qt::SkipEmptyParts);
    const auto isCurrent = [&](const SettingsProgram& entry) {
        return desktops.contains(entry.desktop, Qt::CaseInsensitive);
    };
    bool knownDesktop = false;
    for (const SettingsProgram& entry : settingsPrograms()) {
        if (!isCurrent(entry))
            continue;
        knownDesktop = true;
        const auto arguments = argumentsFor(entry, pane);
        // On a matched desktop, the entry must have the page and be installed. For KDE privacy,
        // neither KDE entry has the page, so knownDesktop is set and no command comes back.
        if (arguments && installed(entry.program))
            return Command{entry.program, *arguments};
    }
    if (knownDesktop)
        return std::nullopt;  // never another desktop's settings on a desktop we know
    // For an unknown or empty desktop name, this takes the first entry in the table that has the
    // page and is installed. For privacy, that is gnome-control-center when present, otherwise
    // cinnamon-settings.
    for (const SettingsProgram& entry : settingsPrograms()) {
        const auto arguments = argumentsFor(entry, pane);
        if (arguments && installed(entry.program))
            return Command{entry.program, *arguments};
    }
    return std::nullopt;
}

}  // namespace corvalume
