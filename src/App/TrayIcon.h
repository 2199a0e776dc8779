#pragma once

#include <QIcon>

namespace corvalume {

// The tray's picture: the "viewfinder" symbol in white strokes with a dark outline, so that it reads on
// light and dark trays alike, at the sizes trays ask for (pixel ratio 2 included).
QIcon trayIcon();

}  // namespace corvalume
