#pragma once

#include "Models/AXNode.h"
#include "Platform/AccessibleRef.h"
#include "Services/AccessibilityBudgets.h"
#include "Services/AccessibilityLayers.h"

#include <QRectF>
#include <QSet>
#include <QStringList>

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

namespace corvalume {

class AccessibilitySession;

// One walk of a window into an AXNode tree under the budgets: what the window shows of the elements its
// application reports, each string once. Made afresh for every walk and used by one thread.
class AccessibilityTraversal {
public:
    using Clock = std::function<MonotonicClock::time_point()>;

    AccessibilityTraversal(AccessibilitySession& session, const AccessibilityBudgets& budgets, const Clock& clock,
                           const std::atomic<bool>& cancelled);

    // The window's tree, its nodes numbered 1, 2, 3... in pre-order; nothing when the window itself is
    // dropped. Once only.
    std::optional<AXNode> walk(const AccessibleRef& window);

    // The walk's notes, each once, in the order first raised.
    const QStringList& notes() const { return m_notes; }
    // The text lacks the window's content: a document's children could not be read, or the walk ran out of
    // time or met requests unanswered in time before it read any text of a document, a text area or a
    // terminal.
    bool contentUnread() const;

private:
    // Where an element sits, as far as its ancestors tell.
    struct Place {
        bool inDocument = false;  // part of a document's content
        // Inside something that scrolls what it holds (a document, a scroll area, a pane larger than the
        // window): what lies outside the window there may be merely scrolled out of view.
        bool inScrolled = false;
    };

    // The element and its subtree, or nothing when the element is dropped with its subtree.
    std::optional<AXNode> visit(const AccessibleRef& element, int depth, Place place);
    void readChildren(const AccessibleRef& element, int depth, const Place& place, bool document, AXNode& node);
    // Whether the element, at `frame`, is part of what the window shows.
    bool isShown(const std::optional<QRectF>& frame, const Place& place) const;

    bool outOfTime() const;
    bool withinBudget();
    bool withinTimeBudget();  // also false when cancelled, with the time note
    void noteTime();
    QString timeNote() const;
    void noteUnansweredRequests();
    void note(const QString& text);
    qsizetype valueLimit() const;
    QString clipped(QString value);

    AccessibilitySession& m_session;
    const AccessibilityBudgets& m_budgets;
    const Clock& m_clock;
    const std::atomic<bool>& m_cancelled;
    const MonotonicClock::time_point m_started;
    qint64 m_nodeCount = 0;
    qsizetype m_characterCount = 0;
    QStringList m_notes;
    QSet<AccessibleRef> m_visited;
    std::optional<QRectF> m_window;          // the window's frame
    std::vector<AccessibleRef> m_ancestors;  // of the element being visited, the window first
    AccessibilityLayers m_layers;
    bool m_contentUnread = false;
    bool m_outOfTime = false;       // the time budget ended the walk, or a part of it
    bool m_contentReached = false;  // some text of what the window shows as its content was read
};

}  // namespace corvalume
