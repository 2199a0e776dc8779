#pragma once

#include "Platform/AccessibleRef.h"
#include "Platform/Linux/AtspiRoles.h"

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QHash>
#include <QMap>
#include <QStringList>
#include <QThread>

#include <optional>

// An application on the session bus that answers as AT-SPI2 toolkits do, from a script of elements, on
// a thread of its own: the session under test waits on the test's thread.
namespace corvalume::desktop {

// One scripted element. A request it does not know is answered with an unknown-method error.
struct Scripted {
    quint32 role = atspi::RoleLabel;
    QStringList interfaces{QStringLiteral("org.a11y.atspi.Accessible")};
    std::optional<QString> name;
    QString text;
    QHash<int, int> linkAtOffset;  // Hypertext: character offset -> link index
    QStringList links;             // Hypertext: link index -> path
    QString object;                // Hyperlink: the path of its object
    QMap<QString, QString> attributes;
    QStringList children;          // paths
    bool childListTooLong = false; // GetChildren is answered with a time-out error, as by a busy browser
    QString selected;              // Selection: the path of the selected child
    int rolesUnanswered = 0;       // how many GetRole requests are answered with a time-out error first
    QString toolkitName, toolkitVersion;  // Application: set on "/root", the application's own element
};

class ScriptedAccessibleApplication final {
public:
    // Paths are below /org/a11y/atspi/accessible.
    explicit ScriptedAccessibleApplication(QHash<QString, Scripted> elements);
    ~ScriptedAccessibleApplication();
    ScriptedAccessibleApplication(const ScriptedAccessibleApplication&) = delete;
    ScriptedAccessibleApplication& operator=(const ScriptedAccessibleApplication&) = delete;

    bool isConnected() const;
    AccessibleRef ref(const QString& path) const;

private:
    class Answering;
    QDBusConnection m_peer;
    QThread m_thread;
    std::unique_ptr<Answering> m_answering;
};

}  // namespace corvalume::desktop
