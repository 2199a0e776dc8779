#pragma once

#include "Platform/AccessibleRef.h"

namespace corvalume {

// What an application says has just changed in one of its accessible elements: text was inserted into it,
// its caret moved, a child was added to it, or it took the focus.
struct AccessibleChange {
    enum class Kind { textInserted, caretMoved, childAdded, focused };

    Kind kind = Kind::textInserted;
    AccessibleRef source;

    friend bool operator==(const AccessibleChange&, const AccessibleChange&) = default;
};

}  // namespace corvalume
