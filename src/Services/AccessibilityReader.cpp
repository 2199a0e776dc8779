#include "Services/AccessibilityReader.h"

#include "Platform/AccessibilityClient.h"
#include "Platform/AccessibilitySession.h"
#include "Support/Logging.h"
#include "Support/Scheduler.h"
#include "Support/UnicodeText.h"

#include <QSet>

#include <algorithm>

namespace corvalume {

using namespace Qt::StringLiterals;

namespace {

// How long, and how many times at most, a process that named no focused window among several is asked again.
constexpr Duration focusSettleTime = std::chrono::milliseconds(500);
constexpr int maximumFocusTries = 25;

const QString protectedRoleDescription = u"protected field"_s;
const QString emptyTreeWarning =
    u"The app did not expose a readable accessibility tree for the selected window. Try capturing again after its content finishes loading."_s;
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

// One walk: its budgets, counters and notes. Made afresh for every walk and used by one thread.
class Traversal {
public:
    Traversal(AccessibilitySession& session, const AccessibilityBudgets& budgets,
              const AccessibilityReader::Clock& clock, const std::atomic<bool>& cancelled)
        : m_session(session), m_budgets(budgets), m_clock(clock), m_cancelled(cancelled), m_started(clock())
    {
    }

    // The element and its subtree, or nothing when the element is dropped with its subtree.
    // `inDocument`: the element is part of a document's content.
    std::optional<AXNode> visit(const AccessibleRef& element, int depth, bool inDocument = false);

    const QStringList& notes() const { return m_notes; }

private:
    bool outOfTime() const { return m_clock() - m_started >= m_budgets.maximumTime; }
    bool withinBudget();
    bool withinTimeBudget();  // also false when cancelled, with the time note
    void noteTime();
    void note(const QString& text);
    qsizetype valueLimit() const;
    QString clipped(QString value);
    void readChildren(const AccessibleRef& element, int depth, bool inDocument, AXNode& node);

    AccessibilitySession& m_session;
    const AccessibilityBudgets& m_budgets;
    const AccessibilityReader::Clock& m_clock;
    const std::atomic<bool>& m_cancelled;
    const MonotonicClock::time_point m_started;
    qint64 m_nodeCount = 0;
    qsizetype m_characterCount = 0;
    QStringList m_notes;
    QSet<AccessibleRef> m_visited;
};

std::optional<AXNode> Traversal::visit(const AccessibleRef& element, int depth, bool inDocument)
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
    if (kind->documentUnshown && !inDocument && !isWindow)
        return std::nullopt;
    if (kind->protectedStateUnreadable) {
        note(unreadableProtectionNote);
        return std::nullopt;
    }

    AXNode node{.id = ++m_nodeCount, .role = kind->role};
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

    if (withinTimeBudget()) {
        if (const AccessibleAnswer<bool> settable = m_session.isValueSettable(element))
            node.isSettable = *settable;
    }
    if (withinBudget() && (!kind->childrenHidden || isWindow))
        readChildren(element, depth, inDocument || kind->document, node);
    return node;
}

void Traversal::readChildren(const AccessibleRef& element, int depth, bool inDocument, AXNode& node)
{
    const auto noteUnlessAbsent = [this](AccessibleFailure failure) {
        if (failure == AccessibleFailure::failed)
            note(childListsNote);
    };
    const AccessibleAnswer<int> count = m_session.childCount(element);
    if (!count) {
        noteUnlessAbsent(count.error());
        return;
    }
    if (*count <= 0 || !withinBudget())
        return;
    // The child read never asks for more children than the node budget can still take.
    const int limit = static_cast<int>(std::min<qint64>(*count, m_budgets.maximumNodes - m_nodeCount));
    if (limit < *count)
        note(u"Accessibility child lists were limited to fit the %1-element budget."_s.arg(m_budgets.maximumNodes));
    const AccessibleAnswer<std::vector<AccessibleRef>> children = m_session.children(element, limit);
    if (!children) {
        noteUnlessAbsent(children.error());
        return;
    }
    for (const AccessibleRef& child : *children) {
        if (!withinBudget())
            break;
        if (std::optional<AXNode> childNode = visit(child, depth + 1, inDocument))
            node.children.push_back(std::move(*childNode));
    }
}

bool Traversal::withinBudget()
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

bool Traversal::withinTimeBudget()
{
    if (!m_cancelled.load(std::memory_order_relaxed) && !outOfTime())
        return true;
    noteTime();
    return false;
}

void Traversal::noteTime()
{
    note(u"Accessibility tree truncated after %1 seconds to keep the app responsive."_s.arg(
        std::chrono::duration_cast<std::chrono::seconds>(m_budgets.maximumTime).count()));
}

void Traversal::note(const QString& text)
{
    if (!m_notes.contains(text))
        m_notes.append(text);
}

qsizetype Traversal::valueLimit() const
{
    return std::max<qsizetype>(0, std::min(m_budgets.maximumValueCharacters,
                                           m_budgets.maximumCharacters - m_characterCount));
}

QString Traversal::clipped(QString value)
{
    value.remove(QChar(u'\0'));
    const QString kept = text::leftCharacters(value, valueLimit());
    m_characterCount += text::characterCount(kept);
    if (kept.size() < value.size())
        note(longValuesNote);
    return kept;
}

void appendReadableLines(const AXNode& node, QStringList& lines)
{
    if (node.isProtected)
        return;
    QStringList taken;
    for (const QString* candidate : {&node.title, &node.elementDescription, &node.value, &node.url}) {
        const QString& line = *candidate;
        if (std::any_of(taken.cbegin(), taken.cend(), [&](const QString& t) { return text::equal(t, line); }))
            continue;
        taken.append(line);
        const bool repeatsLastLine = !lines.isEmpty() && text::equal(lines.constLast(), line);
        if (!line.isEmpty() && !repeatsLastLine)
            lines.append(line);
    }
    for (const AXNode& child : node.children)
        appendReadableLines(child, lines);
}

}  // namespace

AccessibilityReader::AccessibilityReader(AccessibilityClient& client, Scheduler& scheduler,
                                         AccessibilityBudgets budgets, Clock clock)
    : m_client(client), m_scheduler(scheduler), m_budgets(budgets), m_clock(std::move(clock))
{
    m_pool.setObjectName(u"AccessibilityReader"_s);
}

AccessibilityReader::~AccessibilityReader()
{
    m_cancelled.store(true);
    m_pool.waitForDone();
}

std::optional<AccessibilityWindowSnapshot> AccessibilityReader::snapshotFocusedWindow(
    qint32 pid, const std::optional<WindowListEntry>& activeWindow)
{
    // An application between two focus changes (the capture's own key grab makes one) may name no
    // focused window among several, or leave a request unanswered: it is asked again, on a new session,
    // for a moment. An unanswered try has waited out a request's time-out; the count bounds the others.
    const MonotonicClock::time_point giveUp = m_clock() + focusSettleTime;
    std::unique_ptr<AccessibilitySession> session;
    std::optional<AccessibleRef> window;
    for (int tries = 1;; ++tries) {
        session = m_client.open(m_budgets.perCallTimeout);
        window = session->focusedWindow(pid, activeWindow);
        if (window || !session->hadUnsettledAnswer() || tries >= maximumFocusTries || m_clock() >= giveUp)
            break;
        qCDebug(lcAccessibility) << "process" << pid << "named no focused window: asking again";
    }
    if (!window)
        return std::nullopt;

    AccessibilityWindowSnapshot snapshot{.element = *window};
    // The title of a protected window, or of one whose protected state is unknown, stays hidden.
    const std::optional<AccessibleKind> kind = session->kind(*window);
    if (kind && !kind->protectedStateUnreadable && !isProtectedField(*kind))
        snapshot.title = session->title(*window).value_or(QString());
    const std::optional<QRectF> frame = session->frame(*window);
    if (frame && frame->width() > 0 && frame->height() > 0)
        snapshot.bounds = frame;
    return snapshot;
}

void AccessibilityReader::read(const AccessibilityWindowSnapshot& window,
                               std::function<void(AccessibilityReadResult)> done)
{
    m_pool.start([this, element = window.element, done = std::move(done)]() mutable {
        AccessibilityReadResult result;
        {
            const std::unique_ptr<AccessibilitySession> session = m_client.open(m_budgets.perCallTimeout);
            result = walk(*session, element, m_budgets, m_clock, m_cancelled);
        }
        qCDebug(lcAccessibility) << "walk finished:" << result.tree.size() << "roots," << result.warnings.size()
                                 << "warnings";
        // The callback goes along whole: what it holds belongs to the main thread and is let go there.
        m_scheduler.post([done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
    });
}

QString AccessibilityReader::readableText(const std::vector<AXNode>& tree)
{
    QStringList lines;
    for (const AXNode& root : tree)
        appendReadableLines(root, lines);
    return lines.join(u'\n');
}

AccessibilityReadResult AccessibilityReader::walk(AccessibilitySession& session, const AccessibleRef& window,
                                                  const AccessibilityBudgets& budgets, const Clock& clock,
                                                  const std::atomic<bool>& cancelled)
{
    Traversal traversal(session, budgets, clock, cancelled);
    AccessibilityReadResult result;
    if (std::optional<AXNode> root = traversal.visit(window, 0))
        result.tree.push_back(std::move(*root));
    result.text = readableText(result.tree);
    result.warnings = traversal.notes();
    if (result.tree.empty())
        result.warnings.append(emptyTreeWarning);
    return result;
}

}  // namespace corvalume
