#pragma once

#include "Platform/AccessibleFocusReading.h"
#include "Platform/AssistedPasteTarget.h"

#include <optional>

namespace corvalume {

// The identity of a focused element as assisted paste compares it: the element and its window.
struct AccessibleFocusIdentity {
    AccessibleRef element;
    AccessibleRef window;

    friend bool operator==(const AccessibleFocusIdentity&, const AccessibleFocusIdentity&) = default;
};

namespace AccessibleFocusLookup {

// The focused element of the application with process `pid` as a paste target: it must have a window
// (its own, else the application's focused window), be editable and not be a secret field.
std::optional<AssistedPasteTarget> target(AccessibleFocusReading& reader, qint32 pid);

// The element's editable flag when it has one; otherwise text fields, text areas and combo boxes are
// editable, and any other element is when its value can be set.
bool isEditable(AccessibleFocusReading& reader, const AccessibleRef& element);
// A password field, or an element that shows protected content.
bool isSecure(AccessibleFocusReading& reader, const AccessibleRef& element);

}  // namespace AccessibleFocusLookup

}  // namespace corvalume
