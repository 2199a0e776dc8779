#pragma once

#include <QString>

namespace corvalume {

// The texts of one accessible element, read in one batch. A text the element does not have is empty.
struct AccessibleTexts {
    QString roleDescription;
    QString title;
    // The element's text, its value as a number ("1", "0.5"), or the choice a pop-up or list shows. Empty
    // where the element's text is nothing but what its children show: a container's.
    QString value;
    QString elementDescription;
    QString help;
    QString url;
    QString placeholder;
    // Of the element's text, the characters that are not objects embedded in it: what it shows of its
    // own, or what its runs of text show where each is a child of its own (a browser's paragraph). Empty
    // for an element without text.
    QString ownText;
};

}  // namespace corvalume
