#pragma once

#include "Platform/AccessibleAnswer.h"
#include "Platform/AccessibleCaret.h"
#include "Platform/AccessibleKind.h"
#include "Platform/AccessibleRef.h"
#include "Platform/AccessibleTexts.h"
#include "Platform/WindowListEntry.h"

#include <QRectF>

#include <optional>
#include <vector>

namespace corvalume {

// One thread's channel to the accessibility interface of other applications. Every request waits at
// most the per-call time-out the session was opened with; an application that does not answer in time
// gives no answer. A session belongs to the thread that opened it.
class AccessibilitySession {
public:
    AccessibilitySession() = default;
    virtual ~AccessibilitySession() = default;
    AccessibilitySession(const AccessibilitySession&) = delete;
    AccessibilitySession& operator=(const AccessibilitySession&) = delete;

    // The focused window of the process, or nothing when it has none or does not answer. An application
    // with several windows may name none of them active for a moment (a keyboard grab takes the focus
    // from the window and gives it back): then the one that is `activeWindow`, the window manager's
    // active window of the process when given, is the focused one.
    virtual std::optional<AccessibleRef> focusedWindow(
        qint32 pid, const std::optional<WindowListEntry>& activeWindow = std::nullopt) = 0;
    // The element of `window` that has the keyboard focus, or nothing when none has it or the window's
    // application does not answer.
    virtual std::optional<AccessibleRef> focusedElement(const AccessibleRef& window) = 0;
    // The window the element belongs to, or nothing when it cannot be told.
    virtual std::optional<AccessibleRef> window(const AccessibleRef& element) = 0;
    // The element that contains the element, or nothing when it cannot be told.
    virtual std::optional<AccessibleRef> parent(const AccessibleRef& element) = 0;
    // Role, subrole, editable and protected state in one batch; nothing when the element does not answer.
    virtual std::optional<AccessibleKind> kind(const AccessibleRef& element) = 0;
    // The element's texts in one batch; nothing when the batch as a whole fails. A text may be cut
    // once it is certain to be longer than `characterLimit` user-perceived characters (after removing
    // NUL characters): it then still holds more than `characterLimit` of them.
    virtual std::optional<AccessibleTexts> texts(const AccessibleRef& element, qsizetype characterLimit) = 0;
    // Whether the element's value can be set (an editable element).
    virtual AccessibleAnswer<bool> isValueSettable(const AccessibleRef& element) = 0;
    virtual AccessibleAnswer<int> childCount(const AccessibleRef& element) = 0;
    // The first children, at most `maximum` of them, in order.
    virtual AccessibleAnswer<std::vector<AccessibleRef>> children(const AccessibleRef& element, int maximum) = 0;
    // The element's frame in points from the primary screen's top-left corner, y down, as the window list
    // reports windows; nothing when unreadable.
    virtual std::optional<QRectF> frame(const AccessibleRef& element) = 0;
    // The deepest element that the application of `window` finds at the middle of `element`'s frame, as
    // the pointer there would meet it: of elements laid one over the other, one inside the one on top.
    // Nothing when it cannot tell.
    virtual std::optional<AccessibleRef> elementAtMiddle(const AccessibleRef& window, const AccessibleRef& element) = 0;
    virtual std::optional<QString> title(const AccessibleRef& element) = 0;
    // The caret of an element that holds text; nothing for any other element or no answer.
    virtual std::optional<AccessibleCaret> caret(const AccessibleRef& element) = 0;
    // Asks the element's application to move the element's text caret to `offset`, which also moves its
    // focus there; true when it did.
    virtual bool setCaretOffset(const AccessibleRef& element, int offset) = 0;

    // Whether an answer of this session may be different if asked again: a request went without an answer
    // in its time (the application was busy, or hung), or the application was between two focus changes
    // and named no focused window among several. A lookup that found nothing may then try again.
    virtual bool hadUnsettledAnswer() const = 0;
    // Whether the last focusedWindow() found the process among the applications on the accessibility
    // interface at all: false for one that has no accessible side (a terminal, a program whose toolkit's
    // bridge is off).
    virtual bool foundApplication() const { return true; }
};

}  // namespace corvalume
