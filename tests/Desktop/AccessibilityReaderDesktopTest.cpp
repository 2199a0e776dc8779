// The accessibility reader against real applications on the test desktop's accessibility bus: the Qt
// fixture application, gtk3-widget-factory and a LibreOffice Writer document.
#include "DesktopSupport.h"

#include "Platform/Linux/AtspiAccessibilityClient.h"
#include "Services/AccessibilityReader.h"
#include "Support/QtScheduler.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>

using namespace corvalume;
using namespace corvalume::desktop;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString protectedNote =
    u"Protected accessibility elements were omitted. Screenshots retain the pixels shown by the app."_s;
const QString noResponseNote =
    u"Some accessibility elements did not respond within the per-call timeout and were skipped."_s;
// What a walk says when it could not read all of the tree.
const QStringList partialTreeNotes{
    noResponseNote,
    u"Some accessibility attributes could not be read; the tree is partial."_s,
    u"Some accessibility child lists could not be read; the tree is partial."_s,
};

// A Writer document: a heading, a two-by-two table, a paragraph, and paragraphs that embed a comment's
// anchor and frames (each one U+FFFC in the paragraph's text).
const char writerDocument[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 xmlns:dc="http://purl.org/dc/elements/1.1/"
 office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
 <office:body><office:text>
  <text:h text:outline-level="1">Quarterly Harvest Report</text:h>
  <table:table table:name="Yields">
   <table:table-column table:number-columns-repeated="2"/>
   <table:table-row>
    <table:table-cell><text:p>Apples</text:p></table:table-cell>
    <table:table-cell><text:p>42 crates</text:p></table:table-cell>
   </table:table-row>
   <table:table-row>
    <table:table-cell><text:p>Pears</text:p></table:table-cell>
    <table:table-cell><text:p>17 crates</text:p></table:table-cell>
   </table:table-row>
  </table:table>
  <text:p>The orchard closes for pruning next week.</text:p>
  <text:p>Ask<office:annotation><dc:creator>Ann</dc:creator><text:p>Which one?</text:p></office:annotation> the gardener. Frame <draw:frame text:anchor-type="as-char" svg:width="2cm" svg:height="0.6cm"><draw:text-box><text:p>boxed</text:p></draw:text-box></draw:frame> here.</text:p>
  <text:p><draw:frame text:anchor-type="as-char" svg:width="3cm" svg:height="0.6cm"><draw:text-box><text:p>alone</text:p></draw:text-box></draw:frame></text:p>
 </office:text></office:body>
</office:document>
)";

// Appends node before its children, depth first, so nodes come out in pre-order, the order the
// tests match against ids 1, 2, 3 and on.
void collect(const AXNode& node, std::vector<const AXNode*>& nodes)
{
    nodes.push_back(&node);
    for (const AXNode& child : node.children)
        collect(child, nodes);
}

// Flattens every root of the result's tree. The pointers point into result and are valid only
// while it lives.
std::vector<const AXNode*> allNodes(const AccessibilityReadResult& result)
{
    std::vector<const AXNode*> nodes;
    for (const AXNode& root : result.tree)
        collect(root, nodes);
    return nodes;
}

// Returns the first match in pre-order, or nullptr. When several nodes match, the one visited
// first wins.
const AXNode* find(const AccessibilityReadResult& result, const std::function<bool(const AXNode&)>& matches)
{
    for (const AXNode* node : allNodes(result)) {
        if (matches(*node))
            return node;
    }
    return nullptr;
}

// Forwards to a real session and sends the target application `signal` (it stops, or dies) once the
// walk has reached its `atElement`th element.
class SignallingSession final : public AccessibilitySession {
public:
    // Holds references to session and target, so both must outlive this object. atElement counts
    // from 1, because kind() increments before comparing.
    SignallingSession(AccessibilitySession& session, const ProcessHandle& target, int atElement, int signal)
        : m_session(session), m_target(target), m_atElement(atElement), m_signal(signal)
    {
    }

    // True only if the signal was sent and ProcessHandle::signal reported success. It stays false
    // when the walk never makes atElement calls to kind().
    bool signalled() const { return m_signalled; }

    // Every call except kind() goes to the wrapped session unchanged, so the walk sees the real
    // application's answers.
    std::optional<AccessibleRef> focusedWindow(qint32 pid, const std::optional<WindowListEntry>& active) override
    {
        return m_session.focusedWindow(pid, active);
    }
    std::optional<AccessibleRef> focusedElement(const AccessibleRef& window) override
    {
        return m_session.focusedElement(window);
    }
    std::optional<AccessibleRef> window(const AccessibleRef& element) override { return m_session.window(element); }
    std::optional<AccessibleRef> parent(const AccessibleRef& element) override { return m_session.parent(element); }
    std::optional<AccessibleKind> kind(const AccessibleRef& element) override
    {
        // kind() serves as the element counter. The count equals atElement only once, so the
        // signal goes out at most once. With atElement 40, the fortieth kind() call sends the
        // signal and still forwards the request.
        if (++m_elements == m_atElement)
            m_signalled = m_target.signal(m_signal);
        return m_session.kind(element);
    }
    std::optional<AccessibleTexts> texts(const AccessibleRef& element, qsizetype limit) override
    {
        return m_session.texts(element, limit);
    }
    AccessibleAnswer<bool> isValueSettable(const AccessibleRef& element) override
    {
        return m_session.isValueSettable(element);
    }
    AccessibleAnswer<int> childCount(const AccessibleRef& element) override { return m_session.childCount(element); }
    AccessibleAnswer<std::vector<AccessibleRef>> children(const AccessibleRef& element, int maximum) override
    {
        return m_session.children(element, maximum);
    }
    std::optional<QRectF> frame(const AccessibleRef& element) override { return m_session.frame(element); }
    std::optional<AccessibleRef> elementAtMiddle(const AccessibleRef& window, const AccessibleRef& element) override
    {
        return m_session.elementAtMiddle(window, element);
    }
    std::optional<QString> title(const AccessibleRef& element) override { return m_session.title(element); }
    std::optional<AccessibleCaret> caret(const AccessibleRef& element) override { return m_session.caret(element); }
    bool setCaretOffset(const AccessibleRef& element, int offset) override
    {
        return m_session.setCaretOffset(element, offset);
    }
    // Forwarded so that the reader still learns of answers the wrapped session left unsettled.
    bool hadUnsettledAnswer() const override { return m_session.hadUnsettledAnswer(); }

private:
    AccessibilitySession& m_session;
    const ProcessHandle& m_target;
    const int m_atElement;
    const int m_signal;
    // Number of kind() calls made so far through this session.
    int m_elements = 0;
    bool m_signalled = false;
};

// Each TEST_F gets a fresh fixture, so the client and scheduler below are new for every test and
// outlive the readers built inside it.
class AccessibilityReaderDesktop : public ::testing::Test {
protected:
    // Shows the application's window, activates it and waits until the reader sees it as focused.
    std::optional<AccessibilityWindowSnapshot> focusedWindowOf(PeerProcess& app, AccessibilityReader& reader)
    {
        // Returns nullopt at once when the window never shows or cannot be activated, instead of
        // polling for a focus that cannot come.
        const std::optional<quint32> window = app.waitForWindow();
        if (!window || !activateWindow(*window))
            return std::nullopt;
        std::optional<AccessibilityWindowSnapshot> snapshot;
        (void)waitFor(
            [&] {
                // Retried until a snapshot comes back or bound::accessibleAnswers runs out,
                // because focus lands some time after activation. On timeout the last, empty
                // answer is returned.
                snapshot = reader.snapshotFocusedWindow(static_cast<qint32>(app.pid()));
                return snapshot.has_value();
            }, bound::accessibleAnswers);
        return snapshot;
    }

    AccessibilityReadResult read(AccessibilityReader& reader, const AccessibilityWindowSnapshot& window)
    {
        std::optional<AccessibilityReadResult> result;
        // read() reports through its callback rather than a return value, so the result is filled
        // in later.
        reader.read(window, [&](AccessibilityReadResult r) { result = std::move(r); });
        EXPECT_TRUE(waitFor([&] { return result.has_value(); }, bound::accessibleAnswers));
        // On timeout the test is marked failed and an empty result comes back, so the callers'
        // ASSERTs on tree size stop the test instead of touching a missing value.
        return result.value_or(AccessibilityReadResult{});
    }

    // Borrowed by every reader built in a test. The reader is given the client and scheduler, not
    // copies of them.
    AtspiAccessibilityClient client;
    QtScheduler scheduler;
};

TEST_F(AccessibilityReaderDesktop, FixtureWindowHasItsControlsAndKeepsThePasswordOut)
{
    // The title passed here is what both the snapshot and the root node are checked against.
    PeerProcess app(QStringLiteral(CORVALUME_FIXTURE_APP), {u"--title"_s, u"Reader Fixture"_s});
    AccessibilityReader reader(client, scheduler);
    const auto snapshot = focusedWindowOf(app, reader);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->title, u"Reader Fixture"_s);
    ASSERT_TRUE(snapshot->bounds);
    EXPECT_GT(snapshot->bounds->width(), 100);
    EXPECT_GT(snapshot->bounds->height(), 100);

    const AccessibilityReadResult result = read(reader, *snapshot);

    // A single root: the focused window itself.
    ASSERT_EQ(result.tree.size(), 1u);
    EXPECT_EQ(result.tree.front().title, u"Reader Fixture"_s);
    const auto nodes = allNodes(result);
    for (size_t i = 0; i < nodes.size(); ++i) {
        // Ids are 1-based and follow pre-order, so the i-th node of allNodes must carry id i + 1.
        EXPECT_EQ(nodes[i]->id, qint64(i + 1));  // pre-order
        EXPECT_FALSE(nodes[i]->role.isEmpty());
    }

    const AXNode* label = find(result, [](const AXNode& n) { return n.title == u"Search the fixture"_s; });
    ASSERT_TRUE(label);
    EXPECT_EQ(label->role, u"AXStaticText"_s);

    const AXNode* search = find(result, [](const AXNode& n) { return n.title == u"Search field"_s; });
    ASSERT_TRUE(search);
    EXPECT_EQ(search->role, u"AXTextField"_s);
    EXPECT_EQ(search->elementDescription, u"Type a query here"_s);
    EXPECT_EQ(search->value, u"initial line text"_s);
    EXPECT_TRUE(search->isSettable);

    // The protected field is found by its flag, since its title and value are left empty.
    const AXNode* password = find(result, [](const AXNode& n) { return n.isProtected; });
    ASSERT_TRUE(password);
    EXPECT_EQ(password->role, u"AXTextField"_s);
    EXPECT_EQ(password->roleDescription, u"protected field"_s);
    EXPECT_TRUE(password->title.isEmpty() && password->value.isEmpty());

    const AXNode* button = find(result, [](const AXNode& n) { return n.title == u"Run search"_s; });
    ASSERT_TRUE(button);
    EXPECT_EQ(button->role, u"AXButton"_s);
    EXPECT_FALSE(button->isSettable);

    const AXNode* notes = find(result, [](const AXNode& n) { return n.title == u"Notes"_s; });
    ASSERT_TRUE(notes);
    EXPECT_EQ(notes->role, u"AXTextArea"_s);
    EXPECT_EQ(notes->value, u"First line of the notes\nSecond line of the notes"_s);
    EXPECT_TRUE(notes->isSettable);

    EXPECT_TRUE(result.text.contains(u"initial line text"_s));
    // The password must stay out of the combined text as well as out of its node.
    EXPECT_FALSE(result.text.contains(u"hunter2"_s));
    // Exactly one warning, the protected note, so none of the partial-tree notes appear on a
    // complete read.
    EXPECT_EQ(result.warnings, QStringList{protectedNote});
}

TEST_F(AccessibilityReaderDesktop, WidgetFactoryWindowHasRolesNamesAndEntryTexts)
{
    PeerProcess app(u"gtk3-widget-factory"_s, {});
    AccessibilityReader reader(client, scheduler);
    const auto snapshot = focusedWindowOf(app, reader);
    ASSERT_TRUE(snapshot);
    ASSERT_TRUE(snapshot->bounds);

    const AccessibilityReadResult result = read(reader, *snapshot);

    ASSERT_EQ(result.tree.size(), 1u);
    EXPECT_EQ(result.tree.front().role, u"AXWindow"_s);
    const auto nodes = allNodes(result);
    // More than 100 nodes shows the walk went deep into the window rather than stopping near its
    // top.
    EXPECT_GT(nodes.size(), 100u);
    QSet<QString> roles;
    for (size_t i = 0; i < nodes.size(); ++i) {
        EXPECT_EQ(nodes[i]->id, qint64(i + 1));
        EXPECT_FALSE(nodes[i]->role.isEmpty());
        // Unlike in the fixture test, every node here must also carry a role description.
        EXPECT_FALSE(nodes[i]->roleDescription.isEmpty());
        roles.insert(nodes[i]->role);
    }
    // Each listed role must occur at least once somewhere in the tree.
    for (const QString& role : {u"AXButton"_s, u"AXCheckBox"_s, u"AXRadioButton"_s, u"AXTextField"_s, u"AXSlider"_s})
        EXPECT_TRUE(roles.contains(role)) << role.toStdString();

    const AXNode* close = find(result, [](const AXNode& n) { return n.title == u"Close"_s; });
    ASSERT_TRUE(close);
    EXPECT_EQ(close->role, u"AXButton"_s);
    EXPECT_EQ(close->roleDescription, u"push button"_s);

    const AXNode* entry =
        find(result, [](const AXNode& n) { return n.role == u"AXTextField"_s && n.value == u"entry"_s; });
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->isSettable);
    EXPECT_TRUE(result.text.contains(u"entry"_s));
    // A complete read of this window yields no warnings: nothing protected and nothing partial.
    EXPECT_TRUE(result.warnings.isEmpty()) << result.warnings.join(u' ').toStdString();
}

TEST_F(AccessibilityReaderDesktop, WidgetFactoryLeavesOutWhatIsNotShown)
{
    PeerProcess app(u"gtk3-widget-factory"_s, {});
    AccessibilityReader reader(client, scheduler);
    const auto snapshot = focusedWindowOf(app, reader);
    ASSERT_TRUE(snapshot);

    const AccessibilityReadResult result = read(reader, *snapshot);

    // Notebooks: only the selected page tab holds its page.
    int selectedPages = 0;
    int otherPages = 0;
    for (const AXNode* node : allNodes(result)) {
        // Only tabs are counted. The one titled page 1 is the selected tab and must hold its page,
        // while every other tab must have no children.
        if (node->role != u"AXTab"_s)
            continue;
        if (node->title == u"page 1"_s) {
            EXPECT_FALSE(node->children.empty());
            ++selectedPages;
        } else {
            EXPECT_TRUE(node->children.empty()) << node->title.toStdString();
            ++otherPages;
        }
    }
    EXPECT_GT(selectedPages, 0);
    // The check requires two unselected tabs for each selected one: with 3 selected tabs, 6
    // others.
    EXPECT_EQ(otherPages, 2 * selectedPages);
    // The items of closed combo box menus and the contents of hidden popovers are not there.
    for (const QString& unseen : {u"Donald Duck"_s, u"Get Busy"_s, u"Steak"_s, u"Keyboard Shortcuts"_s})
        EXPECT_FALSE(result.text.contains(unseen)) << unseen.toStdString();
    // What is shown still is.
    for (const QString& seen : {u"comboboxentry"_s, u"Cool"_s, u"Andrea"_s, u"Inset"_s})
        EXPECT_TRUE(result.text.contains(seen)) << seen.toStdString();
}

TEST_F(AccessibilityReaderDesktop, WriterDocumentBeforeItsClosedMenus)
{
    // A fixed install path. The test fails with a message, rather than skipping, when Writer is
    // missing.
    const QString office = u"/usr/lib/libreoffice/program/soffice"_s;
    ASSERT_TRUE(QFile::exists(office)) << "libreoffice-writer is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString document = dir.filePath(u"harvest.fodt"_s);
    QFile file(document);
    // The char pointer overload writes up to the terminating NUL, and returns -1 on failure, which
    // the > 0 test rejects.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(writerDocument) > 0);
    file.close();

    // The launcher runs the office program as its child, and again after it made a new profile.
    PeerProcess launcher(office,
                         {u"-env:UserInstallation=file://"_s + dir.filePath(u"profile"_s), u"--norestore"_s,
                          u"--nologo"_s, u"--nolockcheck"_s, u"--writer"_s, document},
                         {u"SAL_USE_VCLPLUGIN=gtk3"_s});
    // The window belongs to a descendant of the launcher, so the search covers its whole process
    // tree. The 90 s allow for a first start that builds a new profile.
    const std::optional<quint32> window = windowOfDescendant(launcher.pid(), 90s);
    ASSERT_TRUE(window);
    // The reader works on the pid that owns the window, which is the office process rather than
    // the launcher.
    const qint64 officePid = windowPid(*window);
    const ProcessHandle officeProcess(officePid);
    // Kills the office process whenever the test leaves, a failed ASSERT included, so it does not
    // outlive the test.
    const auto stopOffice = qScopeGuard([&officeProcess] { officeProcess.signal(SIGKILL); });
    ASSERT_TRUE(activateWindow(*window));
    AccessibilityReader reader(client, scheduler);
    std::optional<AccessibilityWindowSnapshot> snapshot;
    (void)waitFor(
        [&] {
            snapshot = reader.snapshotFocusedWindow(static_cast<qint32>(officePid));
            return snapshot.has_value();
        }, bound::accessibleAnswers);
    ASSERT_TRUE(snapshot);

    // The document's content appears a moment after its window, and Writer, still laying it out, may
    // leave a request unanswered for a while: read until a read finds it and is whole.
    AccessibilityReadResult result;
    const auto hasHeading = [&] {
        return find(result, [](const AXNode& n) { return n.role == u"AXHeading"_s; }) != nullptr;
    };
    (void)waitFor(
        [&] {
            // Each attempt is a fresh read. The loop ends at the first read with a heading and no
            // warnings, or when the bound runs out, leaving the last read for the checks below.
            result = read(reader, *snapshot);
            return hasHeading() && result.warnings.isEmpty();
        }, bound::accessibleAnswers);

    const AXNode* heading = find(result, [](const AXNode& n) { return n.role == u"AXHeading"_s; });
    ASSERT_TRUE(heading);
    EXPECT_EQ(heading->value, u"Quarterly Harvest Report"_s);
    QStringList cells;
    for (const AXNode* node : allNodes(result)) {
        // Only cells with exactly one child are counted, and that child's value is the cell's
        // text. Pre-order then yields the table row by row.
        if (node->role == u"AXCell"_s && node->children.size() == 1)
            cells.append(node->children.front().value);
    }
    EXPECT_EQ(cells, (QStringList{u"Apples"_s, u"42 crates"_s, u"Pears"_s, u"17 crates"_s}));
    EXPECT_TRUE(find(result, [](const AXNode& n) { return n.value == u"The orchard closes for pruning next week."_s; }));
    // Within every budget: no truncation note, and no warning at all.
    EXPECT_TRUE(result.warnings.isEmpty()) << result.warnings.join(u' ').toStdString();
    // Closed menus are there with their names, without their items.
    const AXNode* fileMenu =
        find(result, [](const AXNode& n) { return n.role == u"AXMenu"_s && n.title == u"File"_s; });
    ASSERT_TRUE(fileMenu);
    // Closed menus are kept with their names but without children, and no menu item appears
    // anywhere in the tree.
    EXPECT_TRUE(fileMenu->children.empty());
    EXPECT_FALSE(find(result, [](const AXNode& n) { return n.role == u"AXMenuItem"_s; }));

    // Embedded objects leave no object replacement character behind, nor a line of their own, nor the
    // space they stood in.
    EXPECT_TRUE(find(result, [](const AXNode& n) { return n.value == u"Ask the gardener. Frame here."_s; }))
        << result.text.toStdString();
    // U+FFFC marks each embedded object in Writer's paragraph text, so finding it would mean one
    // was left unreplaced.
    EXPECT_FALSE(result.text.contains(QChar(0xFFFC)));
    // Each must be a whole line of the combined text, so the frames' texts, boxed and alone, come
    // out on lines of their own.
    for (const QString& line : {u"Quarterly Harvest Report"_s, u"42 crates"_s, u"boxed"_s, u"alone"_s})
        EXPECT_TRUE(result.text.split(u'\n').contains(line)) << line.toStdString();
}

TEST_F(AccessibilityReaderDesktop, StoppedApplicationCostsTheWalkNoMoreThanItsBudget)
{
    PeerProcess app(u"gtk3-widget-factory"_s, {});
    AccessibilityReader reader(client, scheduler);
    const auto snapshot = focusedWindowOf(app, reader);
    ASSERT_TRUE(snapshot);

    AccessibilityBudgets budgets;
    // A 1 s walk budget keeps the test short. The stop comes long before the walk could finish the
    // whole window.
    budgets.maximumTime = 1s;
    // Never set, so the walk ends only through its budgets, unanswered requests or the end of the
    // tree.
    const std::atomic<bool> cancelled{false};
    // A session of its own, so that SignallingSession can sit between the walk and the
    // application.
    const auto session = client.open(budgets.perCallTimeout);
    // Stops the application as the fortieth element's kind is asked.
    SignallingSession stopping(*session, app.handle(), 40, SIGSTOP);
    const auto started = MonotonicClock::now();
    const AccessibilityReadResult result =
        AccessibilityReader::walk(stopping, snapshot->element, budgets, &MonotonicClock::now, cancelled);
    const auto took = MonotonicClock::now() - started;
    // Resumes the application right away, before any assertion can end the test, so the later read
    // finds it running.
    app.signal(SIGCONT);

    ASSERT_TRUE(stopping.signalled());
    // The capture says its tree is partial, in the words of whichever limit the walk reached first: the
    // per-call time-out of the requests the stopped application left unanswered, or the walk's own time
    // budget, which a slow machine may reach before any request has timed out.
    QStringList limitNotes = partialTreeNotes;
    // The time-budget note, whose figure matches the 1 s set in maximumTime above.
    limitNotes << u"Accessibility tree truncated after 1 seconds to keep the app responsive."_s;
    const auto saysPartial = [&](const QString& note) { return result.warnings.contains(note); };
    EXPECT_TRUE(std::ranges::any_of(limitNotes, saysPartial)) << result.warnings.join(u' ').toStdString();
    ASSERT_EQ(result.tree.size(), 1u);
    // What answered before the application stopped stays. The walk asks ahead of where it is, so some of
    // the forty elements it had reached were still waiting for answers that never came: how many depends
    // on timing, never all.
    EXPECT_GE(result.tree.front().descendantCount(), 24);
    // Bounded by the budget plus the one request under way when it ran out, with room for a busy machine.
    EXPECT_LT(took, budgets.maximumTime + 1s)
        << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";

    // The application carries on once it runs again.
    const AccessibilityReadResult again = read(reader, *snapshot);
    ASSERT_EQ(again.tree.size(), 1u);
    // More than 100 nodes shows the application answers fully again after the stop.
    EXPECT_GT(again.tree.front().descendantCount(), 100);
}

TEST_F(AccessibilityReaderDesktop, ApplicationKilledMidWalkLeavesWhatWasReadAndSaysTheTreeIsPartial)
{
    PeerProcess app(u"gtk3-widget-factory"_s, {});
    AccessibilityReader reader(client, scheduler);
    const auto snapshot = focusedWindowOf(app, reader);
    ASSERT_TRUE(snapshot);
    // A whole read first, giving the full size that the interrupted walk must fall short of.
    const AccessibilityReadResult whole = read(reader, *snapshot);
    ASSERT_EQ(whole.tree.size(), 1u);

    // Default budgets, so the kill, not a tight time budget, is what cuts the walk short.
    const AccessibilityBudgets budgets;
    const std::atomic<bool> cancelled{false};
    const auto session = client.open(budgets.perCallTimeout);
    // Kills the application as the fortieth element's kind is asked.
    SignallingSession killing(*session, app.handle(), 40, SIGKILL);
    const AccessibilityReadResult result =
        AccessibilityReader::walk(killing, snapshot->element, budgets, &MonotonicClock::now, cancelled);

    // Far more of the tree is left than the walk asks for ahead of where it is: it cannot end whole.
    ASSERT_TRUE(killing.signalled());
    ASSERT_EQ(result.tree.size(), 1u);
    // At least 39 descendants: what was read before the kill stays in the tree.
    EXPECT_GE(result.tree.front().descendantCount(), 39);
    // Fewer than the whole read above, so the kill shows up as a cut-short tree rather than a
    // complete one.
    EXPECT_LT(result.tree.front().descendantCount(), whole.tree.front().descendantCount());
    const auto saysPartial = [&](const QString& note) { return result.warnings.contains(note); };
    EXPECT_TRUE(std::ranges::any_of(partialTreeNotes, saysPartial)) << result.warnings.join(u' ').toStdString();
}

TEST_F(AccessibilityReaderDesktop, ProcessWithoutAccessibleWindowHasNoSnapshot)
{
    // sleep opens no window, so the reader finds nothing focused for this process.
    PeerProcess sleeper(u"sleep"_s, {u"30"_s});
    AccessibilityReader reader(client, scheduler);
    // Asked once, with no wait loop, and expected to come back empty.
    EXPECT_FALSE(reader.snapshotFocusedWindow(static_cast<qint32>(sleeper.pid())));
}

}  // namespace
