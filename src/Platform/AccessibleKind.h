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
    // What the user can see of the element, as its toolkit tells: nothing of a hidden element (one the
    // toolkit does not show), only the element itself when its children are hidden (a closed menu, the
    // tab of a page that is not selected). Content merely scrolled out of view is not hidden.
    bool hidden = false;
    bool childrenHidden = false;
    // The toolkit reports the element on screen. Most do so faithfully (what is scrolled out of view is
    // not); some report almost nothing on screen (GTK 4), so that only where an element is tells more.
    bool onScreen = false;
    // A document (a web page, an office document). One its application does not show (the page of a
    // browser's background tab) is not part of what the window shows. A document inside a document (a
    // web page's frame) is part of the outer document's content, which may be scrolled out of view.
    bool document = false;
    bool documentUnshown = false;
};

// The role and subrole of a password field.
inline constexpr char16_t secureTextFieldRole[] = u"AXSecureTextField";

// The one protected-field check of the system, shared by the tree walk and the focus lookup of assisted
// paste: a password field (by role or subrole) or an element that shows protected content. Nothing is
// read from such an element beyond what this check needs.
bool isProtectedField(const AccessibleKind& kind);

}  // namespace corvalume
