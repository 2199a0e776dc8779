#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace corvalume {

// The names and icons of installed applications, from their desktop entries (the .desktop files in the
// "applications" folders of the XDG data directories), found by the WM_CLASS of one of their windows.
// The folders are read once, at the first lookup. Main thread only.
class XdgDesktopEntries {
public:
    struct Entry {
        QString name;            // Name, localized when the entry has the user's language
        QString startupWMClass;  // StartupWMClass; empty when not given
        QString icon;            // Icon: an icon theme's name or an absolute path; empty when not given
    };

    // `folders` in priority order (an entry in an earlier folder hides one with the same id in a later one);
    // `locale` like "de_DE".
    explicit XdgDesktopEntries(QStringList folders = standardFolders(), QString locale = defaultLocale());

    static QStringList standardFolders();
    static QString defaultLocale();

    // The entry of the application whose window has this WM_CLASS instance and class: the entry whose
    // StartupWMClass is the class (or the instance), else the entry whose id is the class (or the
    // instance), else the entry whose id ends in ".<class>". Case does not matter.
    std::optional<Entry> entryFor(const QString& instance, const QString& windowClass);
    // Its name.
    std::optional<QString> nameFor(const QString& instance, const QString& windowClass);

    // The [Desktop Entry] group of one file: nothing when it is not an application entry that is shown
    // (Type=Application, not Hidden) or has no name.
    static std::optional<Entry> parse(const QByteArray& contents, const QString& locale);

private:
    void load();

    QStringList m_folders;
    QString m_locale;
    bool m_loaded = false;
    QHash<QString, Entry> m_byWMClass;       // lower-cased StartupWMClass -> entry
    QHash<QString, Entry> m_byId;            // lower-cased desktop file id without ".desktop" -> entry
    QHash<QString, Entry> m_byLastIdPart;    // lower-cased last dot-separated part of that id -> entry
};

}  // namespace corvalume
