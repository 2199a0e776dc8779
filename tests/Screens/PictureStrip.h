#pragma once

#include "WindowFollower.h"

#include <QImage>
#include <QString>

#include <cstddef>
#include <vector>

// Strips of screen pictures that show a window's motion at a glance.
namespace corvalume::screens {

// One picture of a strip, with its caption.
struct StripFrame {
    QImage image;
    QString caption;
};

// The pictures laid side by side at one height, each captioned under it.
QImage strip(const std::vector<StripFrame>& frames);

// The pictures taken until `end`: at most `count`, evenly spread over them, the first and the last included,
// each captioned with its time after the first.
std::vector<StripFrame> spreadFrames(const std::vector<WindowFollower::Picture>& pictures, double end,
                                     std::size_t count);

}  // namespace corvalume::screens
