#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>
#include <vector>

namespace corvalume {

// One element of a captured accessibility tree. A missing attribute is an empty text.
struct AXNode {
    qint64 id = 0;  // visiting order within its tree, from 1
    QString role;
    QString roleDescription;
    QString title;
    QString value;
    QString elementDescription;
    QString help;
    QString url;
    QString placeholder;
    bool isSettable = false;   // editable
    bool isProtected = false;  // a secure field: its content is withheld
    std::vector<AXNode> children;

    // The node on one line: role, flags, name, value, URL, placeholder, help.
    QString label() const;
    // The node and its subtree as lines indented by one TAB per level.
    QString formatted(int depth = 0) const;
    // Nodes in this subtree, this one included.
    qsizetype descendantCount() const;

    // The JSON form: exactly the twelve fields under their own names.
    QJsonObject toJson() const;
    // Strict: every key must be present with the right JSON type, for this node and every child.
    static std::optional<AXNode> fromJson(const QJsonValue& json);
};

}  // namespace corvalume
