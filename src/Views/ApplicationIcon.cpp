#include "Views/ApplicationIcon.h"

namespace corvalume {

namespace {

// Icon names are file names in the theme's folders: letters, digits and a few marks, never a separator
// and never a name that climbs out of the folder.
bool isPlainName(const QString& name)
{
    if (name.isEmpty() || name.startsWith(u'.') || name.size() > 255)
        return false;
    for (const QChar c : name) {
        const bool allowed = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
            || c == u'.' || c == u'-' || c == u'_' || c == u'+';
        if (!allowed)
            return false;
    }
    return true;
}

}  // namespace

QIcon applicationIcon(const QString& bundleIdentifier)
{
    if (!isPlainName(bundleIdentifier))
        return {};
    return QIcon::fromTheme(bundleIdentifier);
}

}  // namespace corvalume
