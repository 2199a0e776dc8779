/*
 * Plays the outside world for assisted paste in tests. Each request from the code under test is
 * counted or recorded in public fields, and most answers are posted through the scheduler, so
 * callbacks run only when the test advances it. Lookups answer from `scriptedLookups` first, then
 * from `target`, or wait in a queue for completeLookup(). A post records itself and, when
 * `destinationClipboard`, `fetchDelay` and `asks` are all set, schedules the destination's fetch,
 * which stores the flavour it took on that post. whenFieldChanges() later reads that flavour to
 * decide what the field shows.
 */
#include "Fakes/FakeAssistedPasteEnvironment.h"

#include "Platform/PasteboardType.h"

#include <algorithm>

namespace corvalume {

bool FakeAssistedPasteEnvironment::startMonitoring()
{
    // Stopping first means a second start counts a stop for the earlier run, and a failed start
    // leaves monitoring false.
    stopMonitoring();
    ++startCount;
    monitoring = startSucceeds;
    return monitoring;
}

void FakeAssistedPasteEnvironment::stopMonitoring()
{
    if (monitoring)
        ++stopCount;
    monitoring = false;
}

void FakeAssistedPasteEnvironment::lookUpTarget(std::function<void(AssistedPasteLookup)> done)
{
    ++lookupCount;
    if (holdLookups) {
        // The held callback reads `lookupsSettled` only when completeLookup() runs, so a test may
        // change it in between.
        m_heldLookups.push_back([done = std::move(done), this](std::optional<AssistedPasteTarget> found) {
            done({std::move(found), lookupsSettled});
        });
        return;
    }
    // The part flag is true only with a target: `lookupsOnPart` with no target gives false.
    AssistedPasteLookup found{target, lookupsSettled, target && lookupsOnPart, processAccessible};
    if (!scriptedLookups.empty()) {
        // A scripted answer replaces the whole lookup, including its settled, part and
        // accessibility flags.
        found = scriptedLookups.front();
        scriptedLookups.pop_front();
    }
    // The answer reaches `done` only when the scheduler runs it, never inside lookUpTarget().
    m_scheduler.post([done = std::move(done), found] { done(found); });
}

void FakeAssistedPasteEnvironment::completeLookup(std::optional<AssistedPasteTarget> found)
{
    if (m_heldLookups.empty())
        return;
    auto done = std::move(m_heldLookups.front());
    // Held lookups complete oldest first; with none held the call does nothing.
    m_heldLookups.erase(m_heldLookups.begin());
    m_scheduler.post([done = std::move(done), found = std::move(found)] { done(found); });
}

void FakeAssistedPasteEnvironment::returnCaret(const AssistedPasteTarget& target, const AssistedPasteTarget& current,
                                               std::function<void(bool)> done)
{
    caretReturnRequests.emplace_back(target, current);
    // Once the caret returns, later lookups no longer report a part; a refused return leaves the
    // flag as it was.
    if (caretReturns)
        lookupsOnPart = false;
    m_scheduler.post([done = std::move(done), returned = caretReturns] { done(returned); });
}

bool FakeAssistedPasteEnvironment::postPaste(const AssistedPasteTarget& target)
{
    // The count is pre-incremented, so `failingPosts = {2}` fails the second call; a failed call
    // records no post but still uses its number.
    if (failingPosts.contains(++m_pasteCount))
        return false;
    return post(false, target.processIdentifier);
}

void FakeAssistedPasteEnvironment::whenInputRead(const AssistedPasteTarget& target, std::function<void()> done)
{
    (void)target;
    ++inputReadQuestions;
    if (!fetchDelay)
        return;  // the destination never reads its input
    // The read time counts from the last post, not from this question: with `fetchDelay` 50 ms, a
    // post at t=100 and a question at t=130, `done` runs at t=150; a time already past clamps to
    // zero delay.
    const MonotonicClock::time_point readAt = (posts.empty() ? m_scheduler.now() : posts.back().at) + *fetchDelay;
    m_scheduler.after(std::max(Duration::zero(), readAt - m_scheduler.now()), std::move(done));
}

void FakeAssistedPasteEnvironment::whenSettled(const AssistedPasteTarget& target, std::function<void()> done)
{
    (void)target;
    settleQuestions.push_back(m_scheduler.now());
    m_settled.cancel();
    if (settleDelay)
        m_settled = m_scheduler.after(*settleDelay, std::move(done));
}

void FakeAssistedPasteEnvironment::whenFieldChanges(const AssistedPasteTarget& before,
                                                    std::function<void(AssistedPasteField)> done)
{
    (void)before;
    ++fieldQuestions;
    m_fieldAnswer.cancel();
    // A pending earlier question is answered with a default field, posted, rather than dropped.
    if (auto earlier = std::exchange(m_fieldDone, nullptr))
        m_scheduler.post([earlier] { earlier({}); });
    if (!fieldDelay)
        return;
    m_fieldDone = std::move(done);
    // `missing` is fixed when asked: with `fieldLooksMissing` 2, the first two questions after a
    // post get the unchanged default, since each post resets the counter.
    m_fieldAnswer = m_scheduler.after(*fieldDelay, [this, missing = m_looksSincePost++ < fieldLooksMissing] {
        AssistedPasteField field{AssistedPasteField::Change::unchanged, true, dropsPictures};
        if (missing) {
        } else if (fieldShows) {
            field = *fieldShows;
        } else if (!posts.empty() && !posts.back().took.isEmpty()) {
            // Any flavour other than plain text counts as a picture, which `dropsPictures` keeps
            // out of the field.
            const bool picture = posts.back().took != PasteboardType::plainText;
            if (!picture || !dropsPictures)
                field.change = AssistedPasteField::Change::contentAdded;
        }
        // Cleared before the call, so `done` may ask again without being answered twice.
        if (auto done = std::exchange(m_fieldDone, nullptr))
            done(field);
    });
}

bool FakeAssistedPasteEnvironment::postFallbackPaste(qint32 processIdentifier)
{
    return fallbackSucceeds && post(true, processIdentifier);
}

bool FakeAssistedPasteEnvironment::post(bool fallback, qint32 processIdentifier)
{
    if (duringPost)
        duringPost();
    // `duringPost` runs before this entry is added; `fetched` stays empty until the scheduled
    // fetch fills it.
    posts.push_back({fallback, processIdentifier, m_scheduler.now(), std::nullopt});
    m_looksSincePost = 0;
    if (destinationClipboard && fetchDelay && asks) {
        // An index, not a reference: `posts` may reallocate before the fetch runs.
        const size_t index = posts.size() - 1;
        if (asksBeforeFetch)
            m_scheduler.after(*fetchDelay, [this, processIdentifier] { destinationClipboard->simulateRequest({}, processIdentifier); });
        // With `fetchDelay` 30 ms and `asksBeforeFetch` 10 ms, the flavour question comes at 30 ms
        // and the fetch at 40 ms.
        m_scheduler.after(*fetchDelay + asksBeforeFetch.value_or(Duration::zero()), [this, index] {
            FakePasteboard& clipboard = *destinationClipboard;
            posts[index].fetched = clipboard.items.empty() ? PasteboardItem() : clipboard.items.front();
            const qint32 pid = posts[index].processIdentifier;
            // Flavours are tried in clipboard order, not in `takes` order; the first match is
            // taken.
            for (const QString& type : clipboard.types()) {
                if (takes.isEmpty() || takes.contains(type)) {
                    posts[index].took = type;
                    clipboard.simulateRequest(type, pid);
                    return;
                }
            }
            if (!takes.isEmpty())
                clipboard.simulateRequest(asksByName ? takes.front() : QString(), pid);
        });
    }
    return true;
}

bool FakeAssistedPasteEnvironment::acceptsPasteboard(const Pasteboard& pasteboard) const
{
    return !onlyPasteboard || &pasteboard == onlyPasteboard;
}

bool FakeAssistedPasteEnvironment::send(const AssistedPasteEvent& event)
{
    return monitoring && onEvent && onEvent(event);
}

}  // namespace corvalume
