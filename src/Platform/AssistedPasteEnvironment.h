#pragma once

#include "Platform/AssistedPasteEvent.h"
#include "Platform/AssistedPasteTarget.h"

#include <QString>

#include <functional>
#include <optional>

namespace corvalume {

class Pasteboard;

// What a look-up of the front application's focused field found: the field, or none; whether asking again
// may find something else (the application was too busy to answer in time, or between two changes of its
// focus); and whether the application has an accessible side at all.
struct AssistedPasteLookup {
    std::optional<AssistedPasteTarget> target;
    bool settled = true;
    // The focus is on a part of the destination that shows no caret, such as a picture the application
    // selected once it had pasted it: a paste would replace that part (returnCaret()).
    bool onPart = false;
    // The front process has an accessible side at all: one without it (a terminal, a program whose toolkit's
    // bridge is off) has no field to find, now or later.
    bool accessible = true;
};

// What the destination's field shows after a paste, against a look-up of it made before the paste.
struct AssistedPasteField {
    enum class Change {
        unchanged,     // nothing arrived where the caret was
        contentAdded,  // the field holds more than before, or told of text inserted: what the paste put there
        caretMoved,    // the field holds no more than before, but its caret moved (text took the place of as
                       // much text selected, or a selection was taken away)
        partSelected,  // the focus moved onto another part of the same destination that shows no caret (a
                       // picture the application selected after pasting it)
        unreadable,    // the field could not be read, or the focus is no longer in the destination
    };
    Change change = Change::unreadable;
    // The focused element shows a text caret: a text paste would go into text.
    bool caretShown = false;
    // The focused element is a text field or a text area: it holds text alone, never a picture.
    bool textOnly = false;
};

// Everything assisted paste needs from the desktop: whether it may observe and post input, which
// application is in front, a monitor of the user's key and pointer presses that can hold back the user's
// paste shortcut, the focused editable field of the front application, and posting the paste shortcut.
// Main thread only, except where noted.
class AssistedPasteEnvironment {
public:
    AssistedPasteEnvironment() = default;
    virtual ~AssistedPasteEnvironment() = default;
    AssistedPasteEnvironment(const AssistedPasteEnvironment&) = delete;
    AssistedPasteEnvironment& operator=(const AssistedPasteEnvironment&) = delete;

    // Receives each event while monitoring, on the main thread; answering true holds the event back from
    // every application. Only the answer to a paste event counts: every other event always passes.
    std::function<bool(const AssistedPasteEvent&)> onEvent;

    // True when this application may read other applications' accessibility data and post input events.
    virtual bool isAccessibilityTrusted() const = 0;
    // Why input cannot be watched or posted here whatever the user allows (a display without the means
    // for it), as a sentence; empty when it can. Trust is never reported while this holds.
    virtual QString inputUnavailableReason() const { return {}; }
    // The process of the front application when it is another application than this one.
    virtual std::optional<qint32> frontmostProcessIdentifier() const = 0;

    // Starts reporting events through onEvent; true when monitoring is active.
    virtual bool startMonitoring() = 0;
    // Stops reporting and releases what monitoring holds; harmless when not monitoring.
    virtual void stopMonitoring() = 0;

    // Looks up the focused, editable, non-secret element of the front application away from the main
    // thread. `done` runs exactly once, on the main thread, never inside this call; it receives no target
    // when there is no suitable element or the front application changed during the lookup, settled when
    // asking again would find none either.
    virtual void lookUpTarget(std::function<void(AssistedPasteLookup)> done) = 0;
    // The same, for whoever needs only the field.
    void currentTarget(std::function<void(std::optional<AssistedPasteTarget>)> done)
    {
        lookUpTarget([done = std::move(done)](AssistedPasteLookup lookup) { done(std::move(lookup.target)); });
    }

    // Readies `target`, the focus found when the sequence began, for the next paste into it, once a lookup
    // has found `current`, which equals it. An application may select what it has just pasted (a picture)
    // and move its focus onto it, and a paste would then replace that; when the focus has so left the
    // target's text for a part of the same destination that takes no text, this puts the text caret back
    // where it was, after what has been pasted there, or into the text next to that part where the
    // application made its text anew around it. Works away from the main thread; `done` runs exactly
    // once, on the main thread, never inside this call, with false when the caret could not be put back.
    virtual void returnCaret(const AssistedPasteTarget& target, const AssistedPasteTarget& current,
                             std::function<void(bool)> done) = 0;

    // Posts one paste shortcut to the target's process; true when posted.
    virtual bool postPaste(const AssistedPasteTarget& target) = 0;
    // Runs `done` once the target's application has read the input posted to it so far, so that it could
    // have answered a paste by now: on a busy machine later than on an idle one, and never while the
    // application hangs. At once when that cannot be told. `done` runs on the main thread, never inside
    // this call, at most once.
    virtual void whenInputRead(const AssistedPasteTarget& target, std::function<void()> done) = 0;
    // Runs `done` once the target's application has gone quiet after what it was last given (a paste, a move
    // of its caret): the work that gave it done, also what it does on a timer a little later, and what it
    // does all the time (drawing a caret that fades in and out) not counted as work. An application that
    // showed no work since is quiet at once, or nearly. A change of the clipboard's owner makes some
    // applications (LibreOffice) read the flavours in an event loop nested in whatever work they are in the
    // middle of. At once when that cannot be told; never while the application stays busy, so the caller
    // bounds the wait. `done` runs on the main thread, never inside this call, at most once; a later call
    // replaces an earlier one that has not run.
    virtual void whenSettled(const AssistedPasteTarget& target, std::function<void()> done) = 0;
    // Runs `done` with what the destination's field shows against `before`, a look-up made before the last
    // paste: as soon as the field shows that something arrived (its application tells of a change there),
    // else once the application has gone quiet. `done` runs on the main thread, never inside this call,
    // exactly once; a later call replaces an earlier one that has not run, which then runs with an
    // unreadable field.
    virtual void whenFieldChanges(const AssistedPasteTarget& before, std::function<void(AssistedPasteField)> done) = 0;
    // Posts one paste shortcut to the process; true when posted.
    virtual bool postFallbackPaste(qint32 processIdentifier) = 0;

    // Whether a cycle may work on `pasteboard`. The desktop's own environment works only with the
    // clipboard that other applications paste from.
    virtual bool acceptsPasteboard(const Pasteboard& pasteboard) const
    {
        (void)pasteboard;
        return true;
    }
};

}  // namespace corvalume
