#pragma once

namespace corvalume {

// The text caret of an accessible element: where it stands in the element's text, and how long that
// text is. The offset is -1 while the element shows no caret (the focus is elsewhere).
struct AccessibleCaret {
    int offset = -1;
    int characterCount = 0;

    bool isShown() const { return offset >= 0; }
    friend bool operator==(const AccessibleCaret&, const AccessibleCaret&) = default;
};

}  // namespace corvalume
