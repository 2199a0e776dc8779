#pragma once

#include "Platform/AccessibleCaret.h"
#include "Platform/AccessibleFocusReading.h"
#include "Platform/AssistedPasteEnvironment.h"
#include "Platform/AssistedPasteTarget.h"
#include "Support/Scheduler.h"

#include <functional>
#include <optional>

namespace corvalume {

class AccessibilityClient;

// Where assisted paste pastes, as it compares one focus lookup with another: the destination, that is
// the focused field or, when the focus is on a part of an editable document (one of its paragraphs, or
// a picture the application selected right after pasting it), that document; and the window that
// holds it. Two identities are equal when their destinations and windows are: the focus may move
// between the parts of one document. The focused element and its caret ride along, so that the caret
// can be put back into the text where the focus was; they take no part in the comparison.
struct AccessibleFocusIdentity {
    AccessibleRef element;  // the focused element
    AccessibleRef window;
    AccessibleRef destination;
    std::optional<AccessibleCaret> caret;  // the focused element's caret, when it shows one
    bool textOnly = false;                 // the focused element is a text field or a text area

    friend bool operator==(const AccessibleFocusIdentity& a, const AccessibleFocusIdentity& b)
    {
        return a.destination == b.destination && a.window == b.window;
    }
};

namespace AccessibleFocusLookup {

// Every request of a lookup waits at most this long for the other application.
inline constexpr Duration perCallTimeout = std::chrono::milliseconds(40);
// An application busy with what was just pasted into it (a picture it lays out) may leave requests
// unanswered for a while, and one between two focus changes may name no focused window: a lookup that
// had such an unsettled answer is made again, on a new session, until every answer is settled or this
// long has passed; then what the last one found counts.
inline constexpr Duration busyApplicationBudget = std::chrono::seconds(2);
// Putting a caret back makes the application move its cursor and its focus before it answers.
inline constexpr Duration caretReturnTimeout = std::chrono::milliseconds(500);

// The focused element of the application with process `pid` as a paste target, read through sessions
// of `client` opened for this lookup on the calling thread; `clock` tells when the busy application's
// budget is spent. Blocks: run it off the main thread.
std::optional<AssistedPasteTarget> target(AccessibilityClient& client, qint32 pid,
                                          const std::function<MonotonicClock::time_point()>& clock = MonotonicClock::now);
// The same, and whether the last try had only settled answers: one that found nothing then is final.
AssistedPasteLookup lookUp(AccessibilityClient& client, qint32 pid,
                           const std::function<MonotonicClock::time_point()>& clock = MonotonicClock::now);

// The same through `reader`: the focused element must have a window (its own, else the application's
// focused window), must not be a secret field, and must be editable or a part of an editable document.
std::optional<AssistedPasteTarget> target(AccessibleFocusReading& reader, qint32 pid);

// What a paste into the element goes into: the furthest of its ancestors below `window` that the
// element reaches through editable ancestors alone (the editable document it is a part of), or the
// element itself.
AccessibleRef destination(AccessibleFocusReading& reader, const AccessibleRef& element, const AccessibleRef& window);

// The element's editable flag when it has one; otherwise text fields, text areas and combo boxes are
// editable, and any other element is when its value can be set.
bool isEditable(AccessibleFocusReading& reader, const AccessibleRef& element);
// A password field, or an element that shows protected content.
bool isSecure(AccessibleFocusReading& reader, const AccessibleRef& element);

// Whether the caret has to go back before the next paste into `target`, once a lookup found `current`,
// the same destination: the focus has left the target's text for a part of the destination that shows
// no caret (a picture the application selected after pasting it), where a paste would replace that part.
bool needsCaretReturn(const AccessibleFocusIdentity& target, const AccessibleFocusIdentity& current);

// What a look-up made after a paste (`now`, none when it found no field) shows against `before`, one made
// before it in the same application: more in the focused element than before, or no more but its caret
// moved, or the focus moved onto another part of the same destination that shows no caret, or nothing new.
AssistedPasteField fieldChange(const AccessibleFocusIdentity& before, const std::optional<AccessibleFocusIdentity>& now);

// Puts the caret of the target's element back where it was, moved on by what the element's text has
// gained since (a picture pasted into the line), so the next paste lands after what has been pasted; true
// when the application moved it. `current` is the focus found since, on a part of the same destination:
// where the target's element no longer answers (the application made its text anew around a picture that
// took the place of selected text), the caret goes to the end of the nearest text before that part (else
// after it). Through a session of `client` opened for this on the calling thread. Blocks: run it off the
// main thread.
bool returnCaret(AccessibilityClient& client, const AccessibleFocusIdentity& target, const AccessibleFocusIdentity& current);
bool returnCaret(AccessibleFocusReading& reader, const AccessibleFocusIdentity& target, const AccessibleFocusIdentity& current);

}  // namespace AccessibleFocusLookup

}  // namespace corvalume
