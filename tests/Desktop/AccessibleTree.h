#pragma once

#include "Platform/AccessibleRef.h"
#include "Platform/Linux/AtspiRoles.h"
#include "WaitBounds.h"

#include <QDBusConnection>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// Another application's accessibility tree as an assistive tool reads it over AT-SPI: each element's
// role, name, description, states, actions and value, and its actions run. Every call waits at most 2 s.
namespace corvalume::desktop {

struct AccessibleNode {
    AccessibleRef ref;
    QString role;  // the role's name on the bus: "push button", "radio button", "label", ...
    QString name;
    QString description;
    atspi::StateSet states;
    QStringList actions;
    std::optional<double> value;  // of its Value interface, when it has one
    QString path;                 // the roles and names from its window down, for messages

    bool has(atspi::State state) const { return states.has(state); }
    bool isShowing() const { return has(atspi::StateShowing) && has(atspi::StateVisible); }
};

class AccessibleTree {
public:
    // The tree of the application with process id `pid`.
    explicit AccessibleTree(qint64 pid);
    ~AccessibleTree();
    AccessibleTree(const AccessibleTree&) = delete;
    AccessibleTree& operator=(const AccessibleTree&) = delete;

    // Every element of every window of the application, read now, depth first.
    std::vector<AccessibleNode> nodes();
    // The first element that `matches`, once there is one; nothing after `timeout`.
    std::optional<AccessibleNode> waitFor(const std::function<bool(const AccessibleNode&)>& matches,
                                          std::chrono::milliseconds timeout = desktop::bound::accessibleAnswers);
    // The first showing element with this role and name, once there is one.
    std::optional<AccessibleNode> waitForShowing(const QString& role, const QString& name,
                                                 std::chrono::milliseconds timeout = desktop::bound::accessibleAnswers);
    // The element read again.
    std::optional<AccessibleNode> reread(const AccessibleNode& node);
    // The first of `among` that has the keyboard focus now, its states read again.
    std::optional<AccessibleNode> focused(const std::vector<AccessibleNode>& among);
    // Runs the element's action named `action`; false when it has none of that name or refuses.
    bool doAction(const AccessibleNode& node, const QString& action);

private:
    std::optional<AccessibleNode> read(const AccessibleRef& ref, const QString& parentPath);
    QDBusMessage call(const AccessibleRef& ref, const QString& interface, const QString& method,
                      const QVariantList& arguments = {});

    qint64 m_pid;
    QString m_connectionName;
    QDBusConnection m_bus;
};

}  // namespace corvalume::desktop
