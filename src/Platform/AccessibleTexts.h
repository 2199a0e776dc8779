#pragma once

#include <QString>

namespace corvalume {

// The texts of one accessible element, read in one batch. A text the element does not have is empty.
struct AccessibleTexts {
    QString roleDescription;
    QString title;
    QString value;  // the element's text, or its value as a number ("1", "0.5")
    QString elementDescription;
    QString help;
    QString url;
    QString placeholder;
};

}  // namespace corvalume
