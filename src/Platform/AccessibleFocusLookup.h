#pragma once

#include "Platform/AccessibleFocusReading.h"
#include "Platform/AssistedPasteTarget.h"
#include "Support/Scheduler.h"

#include <optional>

namespace corvalume {

class AccessibilityClient;

// The identity of a focused element as assisted paste compares it: the element and its window.
struct AccessibleFocusIdentity {
    AccessibleRef element;
    AccessibleRef window;

    friend bool operator==(const AccessibleFocusIdentity&, const AccessibleFocusIdentity&) = default;
};

namespace AccessibleFocusLookup {

// Every request of a lookup waits at most this long for the other application.
inline constexpr Duration perCallTimeout = std::chrono::milliseconds(40);

// The focused element of the application with process `pid` as a paste target, read through a session
// of `client` opened for this lookup on the calling thread. Blocks: run it off the main thread.
std::optional<AssistedPasteTarget> target(AccessibilityClient& client, qint32 pid);

// The same through `reader`: the focused element must have a window (its own, else the application's
// focused window), be editable and not be a secret field.
std::optional<AssistedPasteTarget> target(AccessibleFocusReading& reader, qint32 pid);

// The element's editable flag when it has one; otherwise text fields, text areas and combo boxes are
// editable, and any other element is when its value can be set.
bool isEditable(AccessibleFocusReading& reader, const AccessibleRef& element);
// A password field, or an element that shows protected content.
bool isSecure(AccessibleFocusReading& reader, const AccessibleRef& element);

}  // namespace AccessibleFocusLookup

}  // namespace corvalume
