/*
 * Answers accessibility calls for tests from an in-memory graph of elements, on a virtual clock.
 * Each session from openSession turns every call into a Request and passes it to receive. receive
 * logs the request, advances the clock by the request cost and the element's answer delay, and
 * returns the element whose field the session hands back. A request left unanswered, by
 * leaveUnanswered or by a delay longer than the session's per-call time-out, gives nothing and
 * makes its session report an unsettled answer. One mutex guards the graph's state, and sessions
 * keep a reference to the graph, so the graph must outlive them.
 */
#include "Fakes/FakeAccessibilityGraph.h"

namespace corvalume {

using namespace Qt::StringLiterals;

class FakeAccessibilitySession final : public AccessibilitySession {
public:
    FakeAccessibilitySession(FakeAccessibilityGraph& graph, Duration timeout) : m_graph(graph), m_timeout(timeout) {}

    // The window hint is ignored. The request is about no element, so it only counts as answered
    // or missed; the answer itself comes from m_focusedWindows.
    std::optional<AccessibleRef> focusedWindow(qint32 pid, const std::optional<WindowListEntry>&) override
    {
        if (!answered({u"focusedWindow"_s, {}, pid}))
            return std::nullopt;
        // The lock is taken only after receive has returned, because receive locks the same mutex.
        const std::lock_guard lock(m_graph.m_mutex);
        const auto it = m_graph.m_focusedWindows.constFind(pid);
        return it == m_graph.m_focusedWindows.cend() ? std::nullopt : std::optional(*it);
    }

    std::optional<AccessibleRef> focusedElement(const AccessibleRef& window) override
    {
        // A null element, whether unknown or unanswered, gives none; m_unanswered is set only in
        // the unanswered case. The element lookups below follow the same pattern.
        const auto* e = m_graph.receive({u"focusedElement"_s, window}, &m_unanswered, m_timeout);
        return e ? e->focusedElement : std::nullopt;
    }

    std::optional<AccessibleRef> window(const AccessibleRef& element) override
    {
        const auto* e = m_graph.receive({u"window"_s, element}, &m_unanswered, m_timeout);
        return e ? e->window : std::nullopt;
    }

    std::optional<AccessibleRef> parent(const AccessibleRef& element) override
    {
        const auto* e = m_graph.receive({u"parent"_s, element}, &m_unanswered, m_timeout);
        return e ? e->parent : std::nullopt;
    }

    std::optional<AccessibleKind> kind(const AccessibleRef& element) override
    {
        const auto* e = m_graph.receive({u"kind"_s, element}, &m_unanswered, m_timeout);
        return e ? e->kind : std::nullopt;
    }

    std::optional<AccessibleTexts> texts(const AccessibleRef& element, qsizetype characterLimit) override
    {
        const auto* e = m_graph.receive({u"texts"_s, element, characterLimit}, &m_unanswered, m_timeout);
        return e ? e->texts : std::nullopt;
    }

    AccessibleAnswer<bool> isValueSettable(const AccessibleRef& element) override
    {
        const auto* e = m_graph.receive({u"isValueSettable"_s, element}, &m_unanswered, m_timeout);
        // Calls that return AccessibleAnswer report a missing element as the failed failure
        // instead of none.
        return e ? e->settable : unexpected(AccessibleFailure::failed);
    }

    AccessibleAnswer<int> childCount(const AccessibleRef& element) override
    {
        const auto* e = m_graph.receive({u"childCount"_s, element}, &m_unanswered, m_timeout);
        if (!e)
            return unexpected(AccessibleFailure::failed);
        // With no childCount override, the count is the number of children: three children give 3.
        return e->childCount.value_or(static_cast<int>(e->children.size()));
    }

    AccessibleAnswer<std::vector<AccessibleRef>> children(const AccessibleRef& element, int maximum) override
    {
        const auto* e = m_graph.receive({u"children"_s, element, maximum}, &m_unanswered, m_timeout);
        if (!e)
            return unexpected(AccessibleFailure::failed);
        if (e->childrenFailure)
            return unexpected(*e->childrenFailure);
        // The list is cut to the maximum: five children with a maximum of 2 give the first two.
        const auto end = e->children.begin() + std::min<qsizetype>(maximum, e->children.size());
        return std::vector<AccessibleRef>(e->children.begin(), end);
    }

    std::optional<QRectF> frame(const AccessibleRef& element) override
    {
        const auto* e = m_graph.receive({u"frame"_s, element}, &m_unanswered, m_timeout);
        return e ? e->frame : std::nullopt;
    }

    std::optional<AccessibleRef> elementAtMiddle(const AccessibleRef&, const AccessibleRef& element) override
    {
        const auto* e = m_graph.receive({u"elementAtMiddle"_s, element}, &m_unanswered, m_timeout);
        return e ? e->atMiddle : std::nullopt;
    }

    std::optional<QString> title(const AccessibleRef& element) override
    {
        const auto* e = m_graph.receive({u"title"_s, element}, &m_unanswered, m_timeout);
        return e ? e->title : std::nullopt;
    }

    std::optional<AccessibleCaret> caret(const AccessibleRef& element) override
    {
        const auto* e = m_graph.receive({u"caret"_s, element}, &m_unanswered, m_timeout);
        return e ? e->caret : std::nullopt;
    }

    bool setCaretOffset(const AccessibleRef& element, int offset) override
    {
        // The caret moves only when the request was answered, and moveCaret still rejects an
        // unknown element or an offset out of range.
        return answered({u"setCaretOffset"_s, element, offset}) && m_graph.moveCaret(element, offset);
    }

    bool hadUnsettledAnswer() const override { return m_unanswered; }

private:
    // Sends a request whose answer is not about an element's fields; false when it went unanswered.
    bool answered(const FakeAccessibilityGraph::Request& request)
    {
        // The flag is sticky: once any call of this session was missed, it stays true.
        bool missed = false;
        m_graph.receive(request, &missed, m_timeout);
        m_unanswered = m_unanswered || missed;
        return !missed;
    }

    FakeAccessibilityGraph& m_graph;
    const Duration m_timeout;
    bool m_unanswered = false;
};

// The origin is fixed once; now() adds the accumulated virtual time to it.
FakeAccessibilityGraph::FakeAccessibilityGraph() : m_origin(MonotonicClock::now()) {}

AccessibleRef FakeAccessibilityGraph::add()
{
    return add(Element{});
}

AccessibleRef FakeAccessibilityGraph::add(Element element)
{
    const std::lock_guard lock(m_mutex);
    // Every reference shares one bus name and gets the path /fake/N with a rising N, so the first
    // add gives /fake/1 and no two references collide.
    const AccessibleRef ref{u":1.7"_s, u"/fake/%1"_s.arg(m_nextId++)};
    m_elements.insert(ref, std::move(element));
    return ref;
}

FakeAccessibilityGraph::Element& FakeAccessibilityGraph::element(const AccessibleRef& ref)
{
    const std::lock_guard lock(m_mutex);
    // An unknown ref inserts a default Element. The reference is used after the lock is released,
    // so edits through it belong before a walk runs.
    return m_elements[ref];
}

void FakeAccessibilityGraph::setFocusedWindow(qint32 pid, const AccessibleRef& window)
{
    const std::lock_guard lock(m_mutex);
    m_focusedWindows.insert(pid, window);
}

void FakeAccessibilityGraph::setRequestCost(Duration cost)
{
    const std::lock_guard lock(m_mutex);
    m_requestCost = cost;
}

MonotonicClock::time_point FakeAccessibilityGraph::now() const
{
    const std::lock_guard lock(m_mutex);
    return m_origin + std::chrono::duration_cast<MonotonicClock::duration>(m_elapsed);
}

std::function<MonotonicClock::time_point()> FakeAccessibilityGraph::clock() const
{
    // The clock captures this, so it must not be called after the graph is gone.
    return [this] { return now(); };
}

std::vector<FakeAccessibilityGraph::Request> FakeAccessibilityGraph::requests() const
{
    const std::lock_guard lock(m_mutex);
    return m_requests;
}

std::vector<Duration> FakeAccessibilityGraph::openedTimeouts() const
{
    const std::lock_guard lock(m_mutex);
    return m_openedTimeouts;
}

std::unique_ptr<AccessibilitySession> FakeAccessibilityGraph::openSession(Duration perCallTimeout)
{
    const std::lock_guard lock(m_mutex);
    m_openedTimeouts.push_back(perCallTimeout);
    return std::make_unique<FakeAccessibilitySession>(*this, perCallTimeout);
}

bool FakeAccessibilityGraph::moveCaret(const AccessibleRef& element, int offset)
{
    const std::lock_guard lock(m_mutex);
    const auto it = m_elements.find(element);
    // The offset may equal the character count: with 5 characters, 5 is accepted and 6 is
    // rejected.
    if (it == m_elements.end() || !it->caret || offset < 0 || offset > it->caret->characterCount)
        return false;
    it->caret->offset = offset;
    // Focus moves to the element only when its window is itself an element of the graph.
    if (it->window && m_elements.contains(*it->window))
        m_elements[*it->window].focusedElement = element;
    return true;
}

void FakeAccessibilityGraph::leaveUnanswered(int count)
{
    const std::lock_guard lock(m_mutex);
    m_unansweredRequests = count;
}

const FakeAccessibilityGraph::Element* FakeAccessibilityGraph::receive(const Request& request, bool* unanswered,
                                                                      Duration timeout)
{
    // The hook runs before the lock is taken, so it can call back into the graph without
    // deadlocking.
    if (onRequest)
        onRequest(request);
    const std::lock_guard lock(m_mutex);
    m_requests.push_back(request);
    // The request cost is charged on every request, including unanswered ones and ones about
    // unknown elements.
    m_elapsed += m_requestCost;
    // Pending unanswered requests take precedence over the element lookup.
    if (m_unansweredRequests > 0) {
        --m_unansweredRequests;
        if (unanswered)
            *unanswered = true;
        return nullptr;
    }
    const auto it = m_elements.constFind(request.element);
    if (it == m_elements.cend())
        return nullptr;
    // A delay over the time-out charges only the time-out. For example, cost 1 ms, delay 50 ms and
    // time-out 20 ms advance the clock by 21 ms. A delay equal to the time-out is still answered.
    if (it->answerDelay > timeout) {
        m_elapsed += timeout;
        if (unanswered)
            *unanswered = true;
        return nullptr;
    }
    m_elapsed += it->answerDelay;
    return &*it;
}

}  // namespace corvalume
