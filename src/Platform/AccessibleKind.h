#pragma once

#include <QString>

#include <optional>

namespace corvalume {

// What an accessible element is, in the AX vocabulary the rest of the system speaks ("AXButton",
// "AXTextField", ...), and what it says about protected content.
struct AccessibleKind {
    QString role;     // never empty for a live element of a real application
    QString subrole;  // "AXSecureTextField" for a password field, otherwise usually empty
    bool containsProtectedContent = false;
    bool protectedStateUnreadable = false;  // the element's protected-content state could not be read
    std::optional<bool> editable;           // the element's own editable flag, when it has one
};

// The role and subrole of a password field.
inline constexpr char16_t secureTextFieldRole[] = u"AXSecureTextField";

// The one protected-field check of the system, shared by the tree walk and the focus lookup of assisted
// paste: a password field (by role or subrole) or an element that shows protected content. Nothing is
// read from such an element beyond what this check needs.
bool isProtectedField(const AccessibleKind& kind);

}  // namespace corvalume
