#pragma once

#include <QIcon>

namespace corvalume {

// The tray's picture: the "viewfinder" symbol, light over a soft dark shadow so that it reads on light
// and dark trays alike, at the sizes trays ask for.
QIcon trayIcon();

}  // namespace corvalume
