#pragma once

#include "Platform/AccessibilityClient.h"

#include <QHash>

#include <functional>
#include <mutex>
#include <vector>

namespace corvalume {

// An in-memory graph of accessible elements that answers like the accessibility interface of another
// application, on virtual time: every request advances the graph's clock by the request cost. Set the
// graph up before a walk; the walk's thread only reads it.
class FakeAccessibilityGraph final : public AccessibilityClient {
public:
    struct Element {
        std::optional<AccessibleKind> kind = AccessibleKind{.role = QStringLiteral("AXGroup")};  // none: no answer
        std::optional<AccessibleTexts> texts = AccessibleTexts{};  // none: the batch fails
        AccessibleAnswer<bool> settable = false;
        std::optional<AccessibleAnswer<int>> childCount;  // none: the size of `children`
        std::optional<AccessibleFailure> childrenFailure;
        std::vector<AccessibleRef> children;
        std::optional<QRectF> frame;
        std::optional<AccessibleRef> atMiddle;  // the element the application finds at the middle of the frame
        std::optional<QString> title;
        std::optional<AccessibleRef> focusedElement;  // of a window: its element with the keyboard focus
        std::optional<AccessibleRef> window;          // the window the element belongs to
        std::optional<AccessibleRef> parent;
        std::optional<AccessibleCaret> caret;  // of an element that holds text
        // How long the application takes to answer a request about the element, on the graph's clock. One
        // slower than the session's per-call time-out goes unanswered once the time-out has passed, and
        // its session says it had an unsettled answer.
        Duration answerDelay{0};
    };

    // One request as the graph received it.
    struct Request {
        // "focusedWindow", "focusedElement", "window", "parent", "kind", "texts", "isValueSettable",
        // "childCount", "children", "frame", "elementAtMiddle", "title", "caret" or "setCaretOffset"
        QString operation;
        AccessibleRef element;
        // The character limit of "texts", the maximum of "children", the pid of "focusedWindow", the offset
        // of "setCaretOffset".
        qint64 argument = 0;
    };

    FakeAccessibilityGraph();

    // Adds an element (a group with no texts and no children by default) and returns its reference,
    // unique in this graph.
    AccessibleRef add();
    AccessibleRef add(Element element);
    Element& element(const AccessibleRef& ref);
    void setFocusedWindow(qint32 pid, const AccessibleRef& window);

    void setRequestCost(Duration cost);
    // The next `count` requests go unanswered, as to a busy application: each gives nothing, and its
    // session says it had an unsettled answer.
    void leaveUnanswered(int count);
    MonotonicClock::time_point now() const;
    // A clock for the reader that reads this graph's virtual time.
    std::function<MonotonicClock::time_point()> clock() const;

    std::vector<Request> requests() const;
    std::vector<Duration> openedTimeouts() const;
    // Runs on the requesting thread before each request is answered.
    std::function<void(const Request&)> onRequest;

protected:
    // ^AccessibilityClient
    std::unique_ptr<AccessibilitySession> openSession(Duration perCallTimeout) override;

private:
    friend class FakeAccessibilitySession;
    // The element the request is about, or none when it is not in the graph or goes unanswered, which
    // `unanswered` then tells.
    const Element* receive(const Request& request, bool* unanswered = nullptr, Duration timeout = Duration::max());
    // Moves the caret of a text element to an offset within its text, and its window's focus to it.
    bool moveCaret(const AccessibleRef& element, int offset);

    mutable std::mutex m_mutex;
    QHash<AccessibleRef, Element> m_elements;
    QHash<qint32, AccessibleRef> m_focusedWindows;
    std::vector<Request> m_requests;
    std::vector<Duration> m_openedTimeouts;
    Duration m_requestCost{0};
    int m_unansweredRequests = 0;
    Duration m_elapsed{0};
    const MonotonicClock::time_point m_origin;
    int m_nextId = 1;
};

}  // namespace corvalume
