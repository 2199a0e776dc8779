// Which settings program opens which page on which desktop, and what a failed question to the accessibility
// service says of its switch. Nothing is started here.
#include "Platform/Linux/FreedesktopPrivacyControls.h"

#include <gtest/gtest.h>

#include <QDBusMessage>

using namespace corvalume;
using namespace Qt::StringLiterals;

// Each case asks settingsCommand for one pane on one desktop. Whether a program is installed is
// answered only from the case's own list, so the result never depends on what this machine has
// installed.
TEST(FreedesktopPrivacyControls, SettingsProgramFollowsTheDesktop)
{
    using Command = FreedesktopPrivacyControls::Command;
    // command is empty when no settings program should be opened for that pane on that desktop.
    struct Case {
        const char* name;
        PrivacyPane pane;
        QString desktop;
        QStringList installed;
        std::optional<Command> command;
    };
    // Naming one program of each desktop means that, in the cases using this list, only the
    // desktop string can decide which program is chosen.
    const QStringList everything = {u"gnome-control-center"_s, u"systemsettings5"_s, u"cinnamon-settings"_s,
                                    u"xfce4-accessibility-settings"_s, u"mate-at-properties"_s};
    // The cases show that "ubuntu:GNOME" still counts as GNOME and "X-Cinnamon" counts as
    // Cinnamon. A known desktop without its own program gets nothing, even when another desktop's
    // program is installed. Only an unknown desktop takes whatever installed program offers the
    // page.
    const std::vector<Case> cases = {
        {"GNOME accessibility", PrivacyPane::accessibility, u"GNOME"_s, everything,
         Command{u"gnome-control-center"_s, {u"universal-access"_s}}},
        {"GNOME privacy", PrivacyPane::screenRecording, u"ubuntu:GNOME"_s, everything,
         Command{u"gnome-control-center"_s, {u"privacy"_s}}},
        {"Plasma 5 accessibility", PrivacyPane::accessibility, u"KDE"_s, everything,
         Command{u"systemsettings5"_s, {u"kcm_access"_s}}},
        {"Plasma has no privacy page, and never gets GNOME's", PrivacyPane::screenRecording, u"KDE"_s, everything,
         std::nullopt},
        {"Xfce accessibility", PrivacyPane::accessibility, u"XFCE"_s, everything,
         Command{u"xfce4-accessibility-settings"_s, {}}},
        {"Cinnamon privacy", PrivacyPane::screenRecording, u"X-Cinnamon"_s, everything,
         Command{u"cinnamon-settings"_s, {u"privacy"_s}}},
        {"known desktop without its program", PrivacyPane::accessibility, u"MATE"_s, {u"gnome-control-center"_s},
         std::nullopt},
        {"unknown desktop: any installed program with the page", PrivacyPane::accessibility, u"openbox"_s,
         {u"mate-at-properties"_s}, Command{u"mate-at-properties"_s, {}}},
        {"nothing installed", PrivacyPane::accessibility, u""_s, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE adds the case name to any failure reported inside this loop iteration.
        SCOPED_TRACE(c.name);
        const auto command = FreedesktopPrivacyControls::settingsCommand(
            c.pane, c.desktop, [&](const QString& program) { return c.installed.contains(program); });
        // Equal optionals are either both empty, or both hold commands with the same program and
        // arguments.
        EXPECT_EQ(command, c.command);
    }
}

// Only the three timeout kinds map to unanswered, including a NoReply that arrives as an error
// reply's name. Every other error shown, such as a missing service, a missing object, a lost bus,
// a refusal or a failed start, maps to unreachable.
TEST(FreedesktopPrivacyControls, OnlyAQuestionLeftWithoutAnswerInTimeIsUnanswered)
{
    struct Case {
        const char* name;
        QDBusError error;
        AccessibilityState state;
    };
    // The timeout cases all share this text, so only the error type can set their state.
    const QString busy = u"Did not receive a reply."_s;
    const std::vector<Case> cases = {
        {"no reply within our bound", QDBusError(QDBusError::NoReply, busy), AccessibilityState::unanswered},
        {"the bus's own bound", QDBusError(QDBusError::Timeout, busy), AccessibilityState::unanswered},
        {"the service slow to start", QDBusError(QDBusError::TimedOut, busy), AccessibilityState::unanswered},
        {"as the reply of a call names it",
         QDBusError(QDBusMessage::createError(u"org.freedesktop.DBus.Error.NoReply"_s, busy)),
         AccessibilityState::unanswered},
        {"no accessibility service", QDBusError(QDBusError::ServiceUnknown, u"not provided"_s),
         AccessibilityState::unreachable},
        {"no such object", QDBusError(QDBusError::UnknownObject, u"no /org/a11y/bus"_s),
         AccessibilityState::unreachable},
        {"bus gone", QDBusError(QDBusError::Disconnected, u"not connected"_s), AccessibilityState::unreachable},
        {"refused", QDBusError(QDBusError::AccessDenied, u"denied"_s), AccessibilityState::unreachable},
        {"the service failed to start",
         QDBusError(QDBusMessage::createError(u"org.freedesktop.DBus.Error.Spawn.ChildExited"_s, u"exited"_s)),
         AccessibilityState::unreachable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FreedesktopPrivacyControls::stateAfterError(c.error), c.state);
    }

    // No session bus at all is a definite answer too.
    FreedesktopPrivacyControls disconnected(QDBusConnection(u"nowhere"_s));
    // A QDBusConnection built from a name no connection was opened under is not connected. The
    // expected answer is unreachable, not unanswered.
    EXPECT_EQ(disconnected.accessibilityState(), AccessibilityState::unreachable);
}
