#pragma once

#include <QStringView>

// The words that name a key or a place of the desktop, as a Linux user knows them. Every text that
// names one of these takes it from here, so the wording stays consistent across the program.
namespace corvalume::words {

inline constexpr QStringView commandKey = u"Ctrl";     // the primary shortcut modifier
inline constexpr QStringView optionKey = u"Alt";
inline constexpr QStringView controlKey = u"Super";
inline constexpr QStringView shiftKey = u"Shift";
inline constexpr QStringView keySeparator = u"+";      // between the keys of a shortcut: "Ctrl+Shift+2"

inline constexpr QStringView pasteShortcut = u"Ctrl+V";
inline constexpr QStringView copyShortcut = u"Ctrl+C";
inline constexpr QStringView quitShortcut = u"Ctrl+Q";
inline constexpr QStringView modifierClick = u"Ctrl-click";
inline constexpr QStringView bothShift = u"Shift + Shift";

inline constexpr QStringView fileManager = u"the file manager";
inline constexpr QStringView showInFileManager = u"Show in File Manager";
inline constexpr QStringView settingsApp = u"Settings";
inline constexpr QStringView thisComputer = u"this computer";
inline constexpr QStringView theSystem = u"the system";           // the operating system as an actor
inline constexpr QStringView theSystemCapitalised = u"The system";
inline constexpr QStringView anotherWorkspace = u"another workspace";

}  // namespace corvalume::words
