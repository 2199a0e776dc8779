/*
 * Recognises element names under GTK 4 that look like UpperCamelCase type names rather than text.
 * It uses the name's shape and its leading namespace word, checked against the toolkit's
 * namespaces and those the caller passes in.
 */
#include "Platform/Linux/AtspiTypeNames.h"

#include "Platform/Linux/AtspiRoles.h"

#include <QRegularExpression>

namespace corvalume::atspi {

using namespace Qt::StringLiterals;

bool hasTypeNameShape(const QString& name)
{
    // A capitalised word of lower-case letters or digits followed by at least one more capitalised
    // part: "GtkBox" matches, while "Gtk" and "OK" do not.
    static const QRegularExpression typeName(u"^[A-Z][a-z0-9]+(?:[A-Z][A-Za-z0-9]*)+$"_s);
    return typeName.match(name).hasMatch();
}

QString typeNamespace(const QString& name)
{
    static const QRegularExpression first(u"^[A-Z][a-z0-9]+"_s);
    // Only the leading word is captured, so "AdwHeaderBar" gives "Adw".
    return first.match(name).captured();
}

bool isTypeNameStandIn(const QString& name, const QString& ownText, const Toolkit& toolkit, quint32 role,
                       const QSet<QString>& applicationNamespaces)
{
    // Only a toolkit named GTK (in any case) with a version starting "4." qualifies. A name equal
    // to the element's own trimmed text is treated as real text.
    if (toolkit.name.compare(u"GTK"_s, Qt::CaseInsensitive) != 0 || !toolkit.version.startsWith(u"4."_s)
        || !hasTypeNameShape(name) || ownText.trimmed() == name)
        return false;
    static const QSet<QString> toolkitNamespaces = {u"Gtk"_s, u"Gdk"_s, u"Gsk"_s, u"Adw"_s, u"Vte"_s};
    const QString space = typeNamespace(name);
    // A Filler element's name of this shape qualifies whatever its namespace.
    return toolkitNamespaces.contains(space) || role == RoleFiller || applicationNamespaces.contains(space);
}

}  // namespace corvalume::atspi
