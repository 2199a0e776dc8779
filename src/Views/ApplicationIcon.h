#pragma once

#include <QIcon>
#include <QString>

namespace corvalume {

// The icon of the application a capture came from, looked up in the icon theme by the capture's bundle
// identifier (the lower-cased window class, or the executable's name). Null for an empty identifier (an
// imported shot), for one the theme does not know, and for one that is not a plain name: the identifier
// comes from another program, so it never becomes part of a path. Main thread only.
QIcon applicationIcon(const QString& bundleIdentifier);

}  // namespace corvalume
