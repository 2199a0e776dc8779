#pragma once

#include "Platform/AssistedPasteEvent.h"
#include "Platform/AssistedPasteTarget.h"

#include <QString>

#include <functional>
#include <optional>

namespace corvalume {

class Pasteboard;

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
    // when there is no suitable element or the front application changed during the lookup.
    virtual void currentTarget(std::function<void(std::optional<AssistedPasteTarget>)> done) = 0;

    // Readies `target`, the focus found when the sequence began, for the next paste into it, once a lookup
    // has found `current`, which equals it. An application may select what it has just pasted (a picture)
    // and move its focus onto it, and a paste would then replace that; when the focus has so left the
    // target's text for a part of the same destination that takes no text, this puts the text caret back
    // where it was, after what has been pasted there. Works away from the main thread; `done` runs exactly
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
    // Runs `done` once the target's application has gone quiet: its main thread has had next to nothing to
    // do for half a second, the work that a new window, a paste or a move of its caret gave it done, also
    // what it does on a timer a little later. A change of
    // the clipboard's owner makes some applications (LibreOffice) read the flavours in an event loop nested
    // in whatever work they are in the middle of. At once when that cannot be told; never while the
    // application stays busy, so the caller bounds the wait. `done` runs on the main thread, never
    // inside this call, at most once; a later call replaces an earlier one that has not run.
    virtual void whenSettled(const AssistedPasteTarget& target, std::function<void()> done) = 0;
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
