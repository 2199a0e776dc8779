// Which settings program opens which page on which desktop. Nothing is started here.
#include "Platform/Linux/FreedesktopPrivacyControls.h"

#include <gtest/gtest.h>

using namespace corvalume;
using namespace Qt::StringLiterals;

TEST(FreedesktopPrivacyControls, SettingsProgramFollowsTheDesktop)
{
    using Command = FreedesktopPrivacyControls::Command;
    struct Case {
        const char* name;
        PrivacyPane pane;
        QString desktop;
        QStringList installed;
        std::optional<Command> command;
    };
    const QStringList everything = {u"gnome-control-center"_s, u"systemsettings5"_s, u"cinnamon-settings"_s,
                                    u"xfce4-accessibility-settings"_s, u"mate-at-properties"_s};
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
        SCOPED_TRACE(c.name);
        const auto command = FreedesktopPrivacyControls::settingsCommand(
            c.pane, c.desktop, [&](const QString& program) { return c.installed.contains(program); });
        EXPECT_EQ(command, c.command);
    }
}
