#include "Platform/Linux/AtspiTypeNames.h"

#include <QRegularExpression>

namespace corvalume::atspi {

using namespace Qt::StringLiterals;

bool hasTypeNameShape(const QString& name)
{
    static const QRegularExpression typeName(u"^[A-Z][a-z0-9]+(?:[A-Z][A-Za-z0-9]*)+$"_s);
    return typeName.match(name).hasMatch();
}

bool isTypeNameStandIn(const QString& name, const QString& ownText, const Toolkit& toolkit)
{
    return toolkit.name.compare(u"GTK"_s, Qt::CaseInsensitive) == 0 && toolkit.version.startsWith(u"4."_s)
        && hasTypeNameShape(name) && ownText.trimmed() != name;
}

}  // namespace corvalume::atspi
