/*
 * Finds the installed application behind a window's WM_CLASS through its desktop entry. load()
 * runs at the first lookup. It walks each folder recursively, builds each file's desktop id from
 * its relative path and skips ids already met in an earlier folder. Every file that parse()
 * accepts is filed under up to three lower-cased keys. entryFor() then looks the window's class
 * and instance up in those tables, in a fixed order.
 */
#include "Platform/Linux/XdgDesktopEntries.h"

#include "Support/UnicodeText.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLocale>
#include <QSet>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace corvalume {

namespace {

// Desktop entries are a few kilobytes; a larger file is not one.
constexpr qint64 maximumEntrySize = 256 * 1024;

// Undoes the \s, \n, \t and \r escapes; any other escaped character is kept without its backslash.
// So "a\sb" gives "a b" and "a\\b" gives one backslash, while a lone backslash at the end stays.
QString unescape(QStringView value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c != u'\\' || i + 1 == value.size()) {
            out += c;
            continue;
        }
        switch (value[++i].unicode()) {
        case u's':
            out += u' ';
            break;
        case u'n':
            out += u'\n';
            break;
        case u't':
            out += u'\t';
            break;
        case u'r':
            out += u'\r';
            break;
        default:
            out += value[i];
        }
    }
    return out;
}

}  // namespace

XdgDesktopEntries::XdgDesktopEntries(QStringList folders, QString locale)
    : m_folders(std::move(folders)), m_locale(std::move(locale))
{
}

QStringList XdgDesktopEntries::standardFolders()
{
    return QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
}

QString XdgDesktopEntries::defaultLocale()
{
    return QLocale().name();
}

std::optional<QString> XdgDesktopEntries::nameFor(const QString& instance, const QString& windowClass)
{
    const std::optional<Entry> entry = entryFor(instance, windowClass);
    return entry ? std::optional(entry->name) : std::nullopt;
}

std::optional<XdgDesktopEntries::Entry> XdgDesktopEntries::entryFor(const QString& instance, const QString& windowClass)
{
    if (!m_loaded)
        load();
    // The tables hold lower-cased keys, so both names are lowered before lookup.
    const QString cls = windowClass.toLower();
    const QString inst = instance.toLower();
    // Table order outranks name order: a StartupWMClass match on the instance beats an id match on
    // the class.
    for (const QHash<QString, Entry>* table : {&m_byWMClass, &m_byId, &m_byLastIdPart}) {
        for (const QString& key : {cls, inst}) {
            if (key.isEmpty())
                continue;
            if (const auto it = table->constFind(key); it != table->constEnd())
                return *it;
        }
    }
    return std::nullopt;
}

std::optional<XdgDesktopEntries::Entry> XdgDesktopEntries::parse(const QByteArray& contents, const QString& locale)
{
    // "de_DE" gives "de"; a locale without an underscore is its own language.
    const QString language = locale.section(u'_', 0, 0);
    QString name, languageName, localeName, type, startupWMClass, icon;
    bool hidden = false;
    bool inMainGroup = false;
    for (const QByteArray& rawLine : contents.split('\n')) {
        // Each line is decoded and trimmed by itself, which also removes the carriage return of
        // CRLF files.
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            // Any other group header, such as a desktop action, ends the main group until it
            // appears again.
            inMainGroup = line == u"[Desktop Entry]"_s;
            continue;
        }
        if (!inMainGroup)
            continue;
        const qsizetype eq = line.indexOf(u'=');
        // Lines with no '=' or with nothing before it are skipped.
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = unescape(QStringView(line).mid(eq + 1).trimmed());
        // A key given twice keeps its last value.
        if (key == u"Name"_s)
            name = value;
        else if (!locale.isEmpty() && key == u"Name[%1]"_s.arg(locale))
            localeName = value;
        else if (!language.isEmpty() && key == u"Name[%1]"_s.arg(language))
            languageName = value;
        else if (key == u"Type"_s)
            type = value;
        else if (key == u"StartupWMClass"_s)
            startupWMClass = value;
        else if (key == u"Icon"_s)
            icon = value;
        else if (key == u"Hidden"_s)
            hidden = value == u"true"_s;
    }
    // Name[de_DE] wins over Name[de], which wins over Name. Control characters are removed before
    // the emptiness test, so a name made only of them rejects the entry.
    const QString shown = text::withoutControlCharacters(
        !localeName.isEmpty() ? localeName : !languageName.isEmpty() ? languageName : name);
    if (type != u"Application"_s || hidden || shown.isEmpty())
        return std::nullopt;
    return Entry{shown, startupWMClass, icon};
}

void XdgDesktopEntries::load()
{
    // Set first, so a load that finds nothing is never repeated.
    m_loaded = true;
    QSet<QString> seenIds;
    for (const QString& folder : m_folders) {
        QDirIterator it(folder, {u"*.desktop"_s}, QDir::Files | QDir::Readable, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // The id of applications/kde/foo.desktop is kde-foo.desktop.
            QString id = QDir(folder).relativeFilePath(path);
            // Removes the 8 characters of ".desktop".
            id.chop(int(sizeof(".desktop") - 1));
            // folder/kde/Foo.desktop gives "kde-foo".
            id = id.replace(u'/', u'-').toLower();
            if (seenIds.contains(id))
                continue;
            // The id is claimed before the file is read, so an oversized, unreadable or rejected
            // file still hides a file with the same id in a later folder.
            seenIds.insert(id);
            QFile file(path);
            if (file.size() > maximumEntrySize || !file.open(QIODevice::ReadOnly))
                continue;
            const auto entry = parse(file.readAll(), m_locale);
            if (!entry)
                continue;
            // The first entry found for a key wins: folders come in priority order.
            const auto add = [&](QHash<QString, Entry>& table, const QString& key) {
                // A key already taken by an earlier file keeps its entry; an empty StartupWMClass
                // files nothing.
                if (!key.isEmpty() && !table.contains(key))
                    table.insert(key, *entry);
            };
            add(m_byWMClass, entry->startupWMClass.toLower());
            add(m_byId, id);
            // The id "org.gnome.Nautilus" adds "nautilus"; an id with no dot is filed again under
            // itself.
            add(m_byLastIdPart, id.section(u'.', -1));
        }
    }
}

}  // namespace corvalume
