/*
 * Checks desktop entry handling in two parts: parse reads one entry's bytes for a given locale and
 * keeps only the [Desktop Entry] group, and an XdgDesktopEntries built over a list of directories
 * maps a window's instance and class to an entry's Name. The lookup test writes real files into
 * temporary directories with writeEntry, so it exercises reading files, subdirectory ids and the
 * precedence of earlier directories.
 */
#include "Platform/Linux/XdgDesktopEntries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace corvalume;
using namespace Qt::StringLiterals;

namespace {

// Makes the parent directories first, which the kde/ subdirectory entry needs. An ASSERT in this
// void helper only returns from the helper, but gtest still records the failure against the
// calling test.
void writeEntry(const QString& path, const QByteArray& contents)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

TEST(XdgDesktopEntries, ParsesTheMainGroupOnly)
{
    // expectedWMClass and expectedIcon are left empty by the cases that give only a name, so those
    // cases also expect no StartupWMClass or Icon.
    struct Case {
        const char* name;
        QByteArray contents;
        std::optional<QString> expectedName;
        QString expectedWMClass;
        QString expectedIcon;
    };
    const std::vector<Case> cases = {
        {"plain", "[Desktop Entry]\nType=Application\nName=Text Editor\nStartupWMClass=Gedit\nIcon=org.gnome.gedit\n",
         u"Text Editor"_s, u"Gedit"_s, u"org.gnome.gedit"_s},
        {"localized by locale", "[Desktop Entry]\nType=Application\nName=Files\nName[de]=Dateien\nName[de_DE]=Dateien DE\n",
         u"Dateien DE"_s, {}},
        {"localized by language", "[Desktop Entry]\nType=Application\nName=Files\nName[de]=Dateien\n", u"Dateien"_s, {}},
        {"escapes and spaces", "[Desktop Entry]\nType = Application\nName = Two\\sWords\\\\\n", u"Two Words\\"_s, {}},
        {"control characters", "[Desktop Entry]\nType=Application\nName=Text\x01 Edi\x7ftor\xc2\x85\n", u"Text Editor"_s, {}},
        {"other groups ignored", "[Desktop Action new]\nName=New Window\n[Desktop Entry]\nType=Application\nName=Web\n",
         u"Web"_s, {}},
        {"link entry", "[Desktop Entry]\nType=Link\nName=Home page\n", std::nullopt, {}},
        {"hidden", "[Desktop Entry]\nType=Application\nName=Gone\nHidden=true\n", std::nullopt, {}},
        {"no name", "[Desktop Entry]\nType=Application\n", std::nullopt, {}},
        {"not an entry", QByteArray("\x00\xff\x01", 3), std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto entry = XdgDesktopEntries::parse(c.contents, u"de_DE"_s);
        ASSERT_EQ(entry.has_value(), c.expectedName.has_value());
        if (entry) {
            // Dereferencing is sound because the ASSERT above matched presence against
            // expectedName.
            EXPECT_EQ(entry->name, *c.expectedName);
            EXPECT_EQ(entry->startupWMClass, c.expectedWMClass);
            EXPECT_EQ(entry->icon, c.expectedIcon);
        }
    }
}

TEST(XdgDesktopEntries, FindsTheEntryOfAWindowClass)
{
    // user is listed before system in the constructor, and the calc.desktop pair shows that the
    // earlier directory's entry wins for the same id.
    QTemporaryDir user, system;
    writeEntry(system.filePath(u"org.gnome.gedit.desktop"_s), "[Desktop Entry]\nType=Application\nName=Text Editor\n");
    writeEntry(system.filePath(u"firefox-esr.desktop"_s), "[Desktop Entry]\nType=Application\nName=Firefox ESR\n");
    writeEntry(system.filePath(u"term.desktop"_s),
               "[Desktop Entry]\nType=Application\nName=Terminal\nStartupWMClass=Gnome-terminal\n");
    // Inside the subdirectory the id becomes kde-dolphin, so the lookup below finds it only by
    // that id.
    writeEntry(system.filePath(u"kde/dolphin.desktop"_s), "[Desktop Entry]\nType=Application\nName=Dolphin\n");
    // The user's own entry hides the system's one with the same id.
    writeEntry(system.filePath(u"calc.desktop"_s), "[Desktop Entry]\nType=Application\nName=System Calculator\n");
    writeEntry(user.filePath(u"calc.desktop"_s), "[Desktop Entry]\nType=Application\nName=My Calculator\n");

    XdgDesktopEntries entries({user.path(), system.path()}, u"en_GB"_s);
    // Neither the instance nor the class names the file term.desktop, so this match can only come
    // from its StartupWMClass line.
    EXPECT_EQ(entries.nameFor(u"gnome-terminal-server"_s, u"Gnome-terminal"_s), u"Terminal"_s);
    // The instance Navigator names no file; the class Firefox-esr finds firefox-esr.desktop even
    // though the case differs.
    EXPECT_EQ(entries.nameFor(u"Navigator"_s, u"Firefox-esr"_s), u"Firefox ESR"_s);
    // The file org.gnome.gedit.desktop has neither the id gedit nor a StartupWMClass, yet the
    // lookup is expected to find it.
    EXPECT_EQ(entries.nameFor(u"gedit"_s, u"Gedit"_s), u"Text Editor"_s);
    EXPECT_EQ(entries.nameFor(u"dolphin"_s, u"Dolphin"_s), std::nullopt);  // its id is kde-dolphin
    EXPECT_EQ(entries.nameFor(u"kde-dolphin"_s, {}), u"Dolphin"_s);
    EXPECT_EQ(entries.nameFor(u"calc"_s, u"Calc"_s), u"My Calculator"_s);
    EXPECT_EQ(entries.nameFor(u"unknown"_s, u"Unknown"_s), std::nullopt);
    // An empty instance and class must find nothing, not some arbitrary entry.
    EXPECT_EQ(entries.nameFor({}, {}), std::nullopt);
}

}  // namespace
