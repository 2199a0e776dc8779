#include "Services/AccessibilityTraversal.h"

#include "Platform/AccessibilitySession.h"
#include "Support/Logging.h"
#include "Support/UnicodeText.h"

#include <algorithm>

namespace corvalume {

using namespace Qt::StringLiterals;

namespace {

// How many times at most a document's child list is asked for while the walk has time.
constexpr int maximumDocumentReads = 3;

const QString staticTextRole = u"AXStaticText"_s;
const QString linkRole = u"AXLink"_s;
const QString scrollAreaRole = u"AXScrollArea"_s;
const QString viewportRole = u"AXViewport"_s;
const QString textAreaRole = u"AXTextArea"_s;
const QString terminalRole = u"AXTerminal"_s;

const QString protectedRoleDescription = u"protected field"_s;
const QString noResponseNote =
    u"Some accessibility elements did not respond within the per-call timeout and were skipped."_s;
const QString unreadableProtectionNote =
    u"Some elements were skipped because their protected-content state could not be read."_s;
const QString protectedNote =
    u"Protected accessibility elements were omitted. Screenshots retain the pixels shown by the app."_s;
const QString attributesNote = u"Some accessibility attributes could not be read; the tree is partial."_s;
const QString childListsNote = u"Some accessibility child lists could not be read; the tree is partial."_s;
const QString cancelledNote = u"Accessibility capture was cancelled; the tree is partial."_s;
const QString longValuesNote = u"Some long accessibility attributes were truncated."_s;

// A frame of no size at all: what a toolkit reports for what it does not show (a page of a stack
// behind another, a bar slid shut).
bool hasNoArea(const QRectF& frame)
{
    return frame.width() == 0 && frame.height() == 0;
}

// A frame wholly outside `window`; one of negative size tells nothing of where the element is. A frame
// one pixel thin (a bar of no height with items on it) still lies somewhere.
bool liesOutside(const QRectF& frame, const QRectF& window)
{
    if (frame.width() < 0 || frame.height() < 0)
        return false;
    return frame.right() < window.left() || frame.left() > window.right() || frame.bottom() < window.top()
        || frame.top() > window.bottom();
}

bool reachesBeyond(const QRectF& frame, const QRectF& window)
{
    return frame.width() >= 0 && frame.height() >= 0 && !window.contains(frame);
}

bool isRunOfText(const AXNode& node)
{
    return node.role == staticTextRole && node.children.empty();
}

QString withoutSpaces(QString text)
{
    text.removeIf([](QChar c) { return c.isSpace(); });
    return text;
}

// Whether the element's own text is what its runs of text show, each a child of its own, as a browser
// builds a paragraph, a heading or a form's text. A child among them that is not a run of the text is an
// object embedded in it (a label in a form).
bool isMadeOfRuns(const AXNode& node, const QString& ownText)
{
    const QString own = withoutSpaces(ownText);
    qsizetype matched = 0;
    bool anyRun = false;
    for (const AXNode& child : node.children) {
        if (!isRunOfText(child))
            continue;
        const QString run = withoutSpaces(child.value);
        if (run.isEmpty() || !QStringView(own).sliced(matched).startsWith(run))
            continue;
        matched += run.size();
        anyRun = true;
    }
    return anyRun && matched == own.size();
}

// An element whose text its children make up, each showing its own part: where they are runs of text
// and links, the element is one line of text (a paragraph, a heading, a list item), read whole as they
// make it up (also when a link in it did not answer as part of the element's text), its runs and its
// links' words not again (a link stays for where it leads); where other children show theirs (a form's
// labels and fields), the element shows nothing of its own.
void settleTextOfRuns(AXNode& node, qsizetype valueLimit)
{
    QString line;
    for (const AXNode& child : node.children) {
        if (isRunOfText(child))
            line += child.value;
        else if (child.role == linkRole)
            line += child.value.isEmpty() ? child.title : child.value;
        else {
            node.value.clear();
            return;
        }
    }
    node.value = text::leftCharacters(line, valueLimit);
    std::erase_if(node.children, isRunOfText);
    for (AXNode& link : node.children) {
        link.title.clear();
        link.value.clear();
    }
}

void removeNodes(AXNode& node, const QSet<qint64>& ids)
{
    std::erase_if(node.children, [&](const AXNode& child) { return ids.contains(child.id); });
    for (AXNode& child : node.children)
        removeNodes(child, ids);
}

void numberInPreOrder(AXNode& node, qint64& next)
{
    node.id = next++;
    for (AXNode& child : node.children)
        numberInPreOrder(child, next);
}

}  // namespace

AccessibilityTraversal::AccessibilityTraversal(AccessibilitySession& session, const AccessibilityBudgets& budgets,
                                               const Clock& clock, const std::atomic<bool>& cancelled)
    : m_session(session), m_budgets(budgets), m_clock(clock), m_cancelled(cancelled), m_started(clock())
{
}

std::optional<AXNode> AccessibilityTraversal::walk(const AccessibleRef& window)
{
    std::optional<AXNode> root = visit(window, 0, Place{});
    noteUnansweredRequests();
    if (!root)
        return std::nullopt;
    removeNodes(*root, m_layers.underneath());
    // Runs of text and layers left out after they were read leave gaps in the numbers.
    qint64 next = 1;
    numberInPreOrder(*root, next);
    return root;
}

bool AccessibilityTraversal::contentUnread() const
{
    return m_contentUnread || (!m_contentReached && (m_outOfTime || m_session.hadUnsettledAnswer()));
}

void AccessibilityTraversal::noteUnansweredRequests()
{
    // A request that went unanswered in time leaves the tree partial, also where the walk went on with what
    // came (an element's text read in parts, its frame, whether it can be set): that is never silent.
    const bool toldPartial = std::any_of(m_notes.cbegin(), m_notes.cend(), [this](const QString& n) {
        return n == noResponseNote || n == attributesNote || n == childListsNote || n == cancelledNote
            || n == timeNote();
    });
    if (!toldPartial && m_session.hadUnsettledAnswer())
        note(attributesNote);
}

std::optional<AXNode> AccessibilityTraversal::visit(const AccessibleRef& element, int depth, Place place)
{
    if (!withinBudget())
        return std::nullopt;
    if (depth > m_budgets.maximumDepth) {
        note(u"Accessibility tree truncated beyond %1 nesting levels."_s.arg(m_budgets.maximumDepth));
        return std::nullopt;
    }
    // An element met before (a cycle, or a child shared by two parents) stays under the parent met first.
    if (m_visited.contains(element))
        return std::nullopt;
    m_visited.insert(element);

    const std::optional<AccessibleKind> kind = m_session.kind(element);
    if (!kind) {
        note(noResponseNote);
        return std::nullopt;
    }
    if (kind->role.isEmpty())
        return std::nullopt;
    // What the user cannot see is left out with all it holds, without a note. The window itself is
    // always read.
    const bool isWindow = depth == 0;
    if (kind->hidden && !isWindow)
        return std::nullopt;
    // A document the window does not show (a background tab's page) goes the same way. Inside a
    // document, one that is not shown is merely scrolled out of view, and stays.
    if (kind->documentUnshown && !place.inDocument && !isWindow)
        return std::nullopt;
    // So does what has no size or lies outside the window, unless a page's own layout places it (a box of
    // no size may show what it holds) or it may be scrolled out of view. Where the toolkit reports the
    // element on screen, that is taken as it is.
    std::optional<QRectF> frame;
    if (isWindow) {
        m_window = frame = m_session.frame(element);
    } else if (!place.inDocument && !kind->onScreen) {
        frame = m_session.frame(element);
    }
    if (!isWindow && !isShown(frame, place))
        return std::nullopt;
    // So does a page of a stack of tabs behind the one shown.
    const bool mayBeLayer = !isWindow && !place.inDocument && frame && AccessibilityLayers::mayBeLayer(*frame);
    if (mayBeLayer
        && m_layers.isUnderneath(m_session, element, *frame, m_ancestors, [this] { return withinTimeBudget(); }))
        return std::nullopt;
    if (kind->protectedStateUnreadable) {
        note(unreadableProtectionNote);
        return std::nullopt;
    }

    AXNode node{.id = ++m_nodeCount, .role = kind->role};
    if (mayBeLayer)
        m_layers.add(*frame, element, node.id);
    if (isProtectedField(*kind)) {
        // Nothing more is read from a protected element, and its children are not visited.
        note(protectedNote);
        node.roleDescription = protectedRoleDescription;
        node.isProtected = true;
        return node;
    }
    if (!withinTimeBudget()) {
        node.roleDescription = node.role;
        return node;
    }

    std::optional<AccessibleTexts> texts = m_session.texts(element, valueLimit());
    if (!texts) {
        note(attributesNote);
        texts.emplace();
    }
    node.roleDescription = clipped(std::move(texts->roleDescription));
    node.title = clipped(std::move(texts->title));
    node.value = clipped(std::move(texts->value));
    node.elementDescription = clipped(std::move(texts->elementDescription));
    node.help = clipped(std::move(texts->help));
    node.url = clipped(std::move(texts->url));
    node.placeholder = clipped(std::move(texts->placeholder));
    // What the window shows as its content: a text area's or a terminal's text, or any text inside a
    // document (a document's own title names it, and is not part of it).
    if ((node.role == textAreaRole || node.role == terminalRole || kind->document) && !node.value.isEmpty())
        m_contentReached = true;
    if (place.inDocument
        && !(node.title.isEmpty() && node.value.isEmpty() && node.elementDescription.isEmpty()))
        m_contentReached = true;

    if (withinTimeBudget()) {
        if (const AccessibleAnswer<bool> settable = m_session.isValueSettable(element))
            node.isSettable = *settable;
    }
    if (withinBudget() && (!kind->childrenHidden || isWindow)) {
        const bool scrolls = kind->document || node.role == scrollAreaRole || node.role == viewportRole
            || (frame && m_window && reachesBeyond(*frame, *m_window));
        const Place inner{.inDocument = place.inDocument || kind->document, .inScrolled = place.inScrolled || scrolls};
        m_ancestors.push_back(element);
        readChildren(element, depth, inner, kind->document, node);
        m_ancestors.pop_back();
    }
    if (!node.value.isEmpty() && isMadeOfRuns(node, texts->ownText))
        settleTextOfRuns(node, m_budgets.maximumValueCharacters);
    return node;
}

bool AccessibilityTraversal::isShown(const std::optional<QRectF>& frame, const Place& place) const
{
    if (place.inDocument || !frame)
        return true;
    if (hasNoArea(*frame))
        return false;
    return place.inScrolled || !m_window || hasNoArea(*m_window) || !liesOutside(*frame, *m_window);
}

void AccessibilityTraversal::readChildren(const AccessibleRef& element, int depth, const Place& place,
                                          bool document, AXNode& node)
{
    // A document's content is what the capture is for: a child list its application did not answer in
    // time, or answered with none of the children it counts (a browser still building a long page), is
    // asked for again while the walk has time.
    std::optional<AccessibleFailure> failure;
    std::vector<AccessibleRef> children;
    for (int reads = 1;; ++reads) {
        failure.reset();
        const AccessibleAnswer<int> count = m_session.childCount(element);
        if (!count) {
            failure = count.error();
        } else {
            if (*count <= 0 || !withinBudget())
                return;
            // The child read never asks for more children than the node budget can still take.
            const int limit = static_cast<int>(std::min<qint64>(*count, m_budgets.maximumNodes - m_nodeCount));
            if (limit < *count)
                note(u"Accessibility child lists were limited to fit the %1-element budget."_s.arg(
                    m_budgets.maximumNodes));
            AccessibleAnswer<std::vector<AccessibleRef>> read = m_session.children(element, limit);
            if (!read)
                failure = read.error();
            else if (document && read->empty() && limit > 0)
                failure = AccessibleFailure::failed;  // children counted, none given
            else
                children = std::move(*read);
        }
        if (!failure || *failure != AccessibleFailure::failed || !document || reads >= maximumDocumentReads
            || !withinTimeBudget())
            break;
        qCDebug(lcAccessibility) << "a document's child list went unanswered or came empty: asking again";
    }
    if (failure) {
        if (*failure == AccessibleFailure::failed) {
            note(childListsNote);
            m_contentUnread = m_contentUnread || document;
        }
        return;
    }
    for (const AccessibleRef& child : children) {
        if (!withinBudget())
            break;
        if (std::optional<AXNode> childNode = visit(child, depth + 1, place))
            node.children.push_back(std::move(*childNode));
    }
}

bool AccessibilityTraversal::outOfTime() const
{
    return m_clock() - m_started >= m_budgets.maximumTime;
}

bool AccessibilityTraversal::withinBudget()
{
    if (m_cancelled.load(std::memory_order_relaxed)) {
        note(cancelledNote);
        return false;
    }
    if (outOfTime()) {
        noteTime();
        return false;
    }
    if (m_nodeCount >= m_budgets.maximumNodes) {
        note(u"Accessibility tree truncated at %1 elements."_s.arg(m_budgets.maximumNodes));
        return false;
    }
    if (m_characterCount >= m_budgets.maximumCharacters) {
        note(u"Accessibility text truncated at %1 characters."_s.arg(m_budgets.maximumCharacters));
        return false;
    }
    return true;
}

bool AccessibilityTraversal::withinTimeBudget()
{
    if (!m_cancelled.load(std::memory_order_relaxed) && !outOfTime())
        return true;
    noteTime();
    return false;
}

void AccessibilityTraversal::noteTime()
{
    m_outOfTime = true;
    note(timeNote());
}

QString AccessibilityTraversal::timeNote() const
{
    return u"Accessibility tree truncated after %1 seconds to keep the app responsive."_s.arg(
        std::chrono::duration_cast<std::chrono::seconds>(m_budgets.maximumTime).count());
}

void AccessibilityTraversal::note(const QString& text)
{
    if (!m_notes.contains(text))
        m_notes.append(text);
}

qsizetype AccessibilityTraversal::valueLimit() const
{
    return std::max<qsizetype>(0, std::min(m_budgets.maximumValueCharacters,
                                           m_budgets.maximumCharacters - m_characterCount));
}

QString AccessibilityTraversal::clipped(QString value)
{
    value.remove(QChar(u'\0'));
    const QString kept = text::leftCharacters(value, valueLimit());
    m_characterCount += text::characterCount(kept);
    if (kept.size() < value.size())
        note(longValuesNote);
    return kept;
}

}  // namespace corvalume
