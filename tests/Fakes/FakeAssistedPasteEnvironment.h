#pragma once

#include "Fakes/FakePasteboard.h"
#include "Platform/AssistedPasteEnvironment.h"
#include "Support/Scheduler.h"

#include <QStringList>

#include <deque>

#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace corvalume {

// An assisted-paste environment driven by the test: trust, the front process, the focus target the next
// lookups find, and which posts succeed. A post plays a destination that reads its input `fetchDelay`
// later and then asks the clipboard for the first flavour it takes (any, or those of `takes`), and records
// what was there, so a test can see what each paste actually pasted. A destination that takes none of
// the flavours asks for the first of `takes` and gets nothing, or only asks which flavours there are.
class FakeAssistedPasteEnvironment final : public AssistedPasteEnvironment {
public:
    explicit FakeAssistedPasteEnvironment(Scheduler& scheduler) : m_scheduler(scheduler) {}

    bool isAccessibilityTrusted() const override { return trusted && inputUnavailable.isEmpty(); }
    QString inputUnavailableReason() const override { return inputUnavailable; }
    std::optional<qint32> frontmostProcessIdentifier() const override { return frontmost; }
    bool startMonitoring() override;
    void stopMonitoring() override;
    void lookUpTarget(std::function<void(AssistedPasteLookup)> done) override;
    void returnCaret(const AssistedPasteTarget& target, const AssistedPasteTarget& current,
                     std::function<void(bool)> done) override;
    bool postPaste(const AssistedPasteTarget& target) override;
    void whenInputRead(const AssistedPasteTarget& target, std::function<void()> done) override;
    void whenSettled(const AssistedPasteTarget& target, std::function<void()> done) override;
    void whenFieldChanges(const AssistedPasteTarget& before, std::function<void(AssistedPasteField)> done) override;
    bool postFallbackPaste(qint32 processIdentifier) override;
    bool acceptsPasteboard(const Pasteboard& pasteboard) const override;

    // The user presses something. Reported only while monitoring; returns whether it was held back.
    bool send(const AssistedPasteEvent& event);
    // Answers the oldest lookup held back by `holdLookups`.
    void completeLookup(std::optional<AssistedPasteTarget> found);

    // A focus target in the front process with the given identity.
    AssistedPasteTarget targetFor(const QString& field) const { return {frontmost.value_or(0), field}; }

    bool trusted = true;
    QString inputUnavailable;  // the display cannot post or watch input, whatever trust says
    std::optional<qint32> frontmost = 4242;
    bool startSucceeds = true;
    std::optional<AssistedPasteTarget> target;  // what lookups find
    bool lookupsSettled = true;                 // ... and whether they had only settled answers
    bool processAccessible = true;              // ... and whether the front process has an accessible side
    bool lookupsOnPart = false;                 // ... on a part of the destination without a caret, until it
                                                // is put back
    // What the next lookups find, in order, before `target` again (a focus that moves onto a picture).
    std::deque<AssistedPasteLookup> scriptedLookups;
    bool holdLookups = false;                   // lookups wait for completeLookup()
    bool caretReturns = true;                   // what putting the caret back answers
    // Each request to put the caret back: the target, then what the lookup before it found.
    std::vector<std::pair<AssistedPasteTarget, AssistedPasteTarget>> caretReturnRequests;
    std::set<int> failingPosts;                 // 1-based numbers of postPaste calls that fail
    bool fallbackSucceeds = true;
    const Pasteboard* onlyPasteboard = nullptr;  // when set, the only pasteboard a cycle may use
    FakePasteboard* destinationClipboard = nullptr;  // what the destination fetches from after a post
    // When the destination reads its input and fetches, after each post; none: never (it hangs).
    std::optional<Duration> fetchDelay = Duration::zero();
    // How long the destination stays busy after each question whether it has gone quiet; none: for ever.
    std::optional<Duration> settleDelay = Duration::zero();
    std::vector<MonotonicClock::time_point> settleQuestions;  // when whenSettled was called
    bool asks = true;  // false: the destination reads its input and asks the clipboard nothing
    // What the field shows once asked after a paste; none: what the last post took shows there (a picture
    // unless `dropsPictures`, the text), nothing when it took nothing.
    std::optional<AssistedPasteField> fieldShows;
    // Its field holds text alone: a picture fetched does not arrive there, as a browser's text area leaves it out.
    bool dropsPictures = false;
    // Looks at the field after each post that find nothing there yet: a browser's page inserts what its
    // application fetched after that application went quiet, and shows no picture to accessibility.
    int fieldLooksMissing = 0;
    // How long before it fetches the destination asks which flavours there are, as a browser does while its page
    // chooses; none: it does not ask first.
    std::optional<Duration> asksBeforeFetch;
    std::optional<Duration> fieldDelay = Duration::zero();  // how long the field takes to show it; none: never
    int fieldQuestions = 0;
    bool asksByName = true;  // false: finding nothing it takes, it only asks which flavours there are
    QStringList takes;  // the types the destination pastes, as a text field takes only text; empty: any
    std::function<void()> duringPost;  // runs inside every post, before it is recorded

    struct Post {
        bool fallback = false;
        qint32 processIdentifier = 0;
        MonotonicClock::time_point at;
        std::optional<PasteboardItem> fetched;  // what the destination found when it fetched
        QString took;                           // the flavour it took; empty: none
    };
    std::vector<Post> posts;
    bool monitoring = false;
    int startCount = 0;
    int stopCount = 0;
    int lookupCount = 0;
    int inputReadQuestions = 0;  // whenInputRead calls

private:
    bool post(bool fallback, qint32 processIdentifier);

    Scheduler& m_scheduler;
    std::vector<std::function<void(std::optional<AssistedPasteTarget>)>> m_heldLookups;
    int m_pasteCount = 0;
    int m_looksSincePost = 0;
    TaskHandle m_settled;  // a later question replaces an earlier one
    TaskHandle m_fieldAnswer;
    std::function<void(AssistedPasteField)> m_fieldDone;
};

}  // namespace corvalume
