#pragma once

#include "Platform/AccessibleCaret.h"
#include "Platform/AccessibleRef.h"

#include <QString>

#include <optional>
#include <vector>

namespace corvalume {

// What the focus lookup of assisted paste reads of another application through the accessibility
// interface, in the attribute vocabulary the rest of the system speaks, and the one thing it changes
// there: a text caret. A reader belongs to the thread that opened it; every request waits at most the
// reader's per-call time-out, and a read that fails, times out or gives a value of another kind gives
// nothing.
class AccessibleFocusReading {
public:
    AccessibleFocusReading() = default;
    virtual ~AccessibleFocusReading() = default;
    AccessibleFocusReading(const AccessibleFocusReading&) = delete;
    AccessibleFocusReading& operator=(const AccessibleFocusReading&) = delete;

    // The application's focused element ("AXFocusedUIElement").
    virtual std::optional<AccessibleRef> focusedElement(qint32 pid) = 0;
    // The window the element belongs to ("AXWindow").
    virtual std::optional<AccessibleRef> window(const AccessibleRef& element) = 0;
    // The application's focused window ("AXFocusedWindow").
    virtual std::optional<AccessibleRef> focusedWindow(qint32 pid) = 0;
    // Whether the last look for the application's focus found the application on the accessibility interface
    // at all.
    virtual bool foundApplication() const { return true; }
    // The element that contains the element ("AXParent").
    virtual std::optional<AccessibleRef> parent(const AccessibleRef& element) = 0;
    // The elements the element contains, in order ("AXChildren"), at most `maximum` of them.
    virtual std::optional<std::vector<AccessibleRef>> children(const AccessibleRef& element, int maximum) = 0;
    // The element's own editable flag ("AXEditable"), when it has one.
    virtual std::optional<bool> isEditable(const AccessibleRef& element) = 0;
    // The element's role ("AXTextField", "AXButton", ...).
    virtual std::optional<QString> role(const AccessibleRef& element) = 0;
    // Whether the element's value can be set; nothing when the question fails.
    virtual std::optional<bool> isValueSettable(const AccessibleRef& element) = 0;
    // The element's subrole ("AXSecureTextField" for a password field).
    virtual std::optional<QString> subrole(const AccessibleRef& element) = 0;
    // Whether the element says it shows protected content.
    virtual std::optional<bool> containsProtectedContent(const AccessibleRef& element) = 0;
    // The caret of an element that holds text; nothing for any other element.
    virtual std::optional<AccessibleCaret> caret(const AccessibleRef& element) = 0;
    // Moves the text caret of the element to `offset`, and with it the application's focus; true when the
    // application did.
    virtual bool setCaretOffset(const AccessibleRef& element, int offset) = 0;
};

}  // namespace corvalume
