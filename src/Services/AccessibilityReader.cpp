#include "Services/AccessibilityReader.h"

#include "Platform/AccessibilityClient.h"
#include "Platform/AccessibilitySession.h"
#include "Services/AccessibilityTraversal.h"
#include "Support/Logging.h"
#include "Support/Scheduler.h"
#include "Support/UnicodeText.h"

#include <algorithm>

namespace corvalume {

using namespace Qt::StringLiterals;

namespace {

// How long, and how many times at most, a process that named no focused window among several is asked again.
constexpr Duration focusSettleTime = std::chrono::milliseconds(500);
constexpr int maximumFocusTries = 25;

const QString emptyTreeWarning =
    u"The app did not expose a readable accessibility tree for the selected window. Try capturing again after its content finishes loading."_s;

void appendReadableLines(const AXNode& node, QStringList& lines)
{
    if (node.isProtected)
        return;
    // A string is the same as another apart from white space at its ends: a run of a browser's text
    // keeps the space that parted it from what went before.
    const auto same = [](const QString& a, const QString& b) { return text::equal(a.trimmed(), b.trimmed()); };
    QStringList taken;
    for (const QString* candidate : {&node.title, &node.elementDescription, &node.value, &node.url}) {
        const QString& line = *candidate;
        if (std::any_of(taken.cbegin(), taken.cend(), [&](const QString& t) { return same(t, line); }))
            continue;
        taken.append(line);
        const bool repeatsLastLine = !lines.isEmpty() && same(lines.constLast(), line);
        if (!line.trimmed().isEmpty() && !repeatsLastLine)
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
    AccessibilityTraversal traversal(session, budgets, clock, cancelled);
    AccessibilityReadResult result;
    if (std::optional<AXNode> root = traversal.walk(window))
        result.tree.push_back(std::move(*root));
    result.text = readableText(result.tree);
    result.warnings = traversal.notes();
    result.contentUnread = traversal.contentUnread();
    if (result.tree.empty())
        result.warnings.append(emptyTreeWarning);
    return result;
}

}  // namespace corvalume
