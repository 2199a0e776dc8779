// The accessibility walk against an in-memory element graph: budgets and their notes, protected
// elements, cycles, ids, the readable text, and how the reader reports.
#include "Services/AccessibilityReader.h"

#include "Fakes/FakeAccessibilityGraph.h"
#include "Fakes/HandOffScheduler.h"
#include "Fakes/ManualScheduler.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace corvalume;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

using Element = FakeAccessibilityGraph::Element;

// These strings are the exact notes the reader must produce, and the tests compare whole strings.
// Any change in wording, punctuation or the numbers inside them (6 seconds, 1500 elements, 250000
// characters, 40 levels) must be made here as well. The first one is the empty-tree warning; the
// rest are notes about budgets and skipped content.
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
const QString childLimitNote = u"Accessibility child lists were limited to fit the 1500-element budget."_s;
const QString cancelledNote = u"Accessibility capture was cancelled; the tree is partial."_s;
const QString timeNote = u"Accessibility tree truncated after 6 seconds to keep the app responsive."_s;
const QString nodesNote = u"Accessibility tree truncated at 1500 elements."_s;
const QString charactersNote = u"Accessibility text truncated at 250000 characters."_s;
const QString depthNote = u"Accessibility tree truncated beyond 40 nesting levels."_s;
const QString longValuesNote = u"Some long accessibility attributes were truncated."_s;

// Builds a kind from a role and an optional subrole only. Every other flag, such as hidden,
// document or protected content, keeps its default, so callers set those afterwards on the
// returned value.
AccessibleKind kindOf(const QString& role, const QString& subrole = {})
{
    return AccessibleKind{.role = role, .subrole = subrole};
}

// The role description is the role with its first two characters dropped and then lowercased:
// "AXButton" becomes "button". The children keep the order they are given in, which is the order
// the walk visits them.
Element withTitle(const QString& role, const QString& title, std::vector<AccessibleRef> children = {})
{
    return Element{.kind = kindOf(role),
                   .texts = AccessibleTexts{.roleDescription = role.mid(2).toLower(), .title = title},
                   .children = std::move(children)};
}

// Builds a straight line of `levels` elements: the leaf is added first and each loop step adds a
// parent over the previous top. The top is returned, so chain(g, 45) reaches from depth 0 down to
// depth 44. A value of 1 or less gives a single element.
AccessibleRef chain(FakeAccessibilityGraph& graph, int levels)
{
    AccessibleRef below = graph.add();
    for (int i = 1; i < levels; ++i)
        below = graph.add(Element{.children = {below}});
    return below;
}

// Opens a session with the budgets' per-call timeout and runs the static walk against the fake
// graph's clock. The cancellation flag is fixed at false, so only the budgets and the graph can
// end the walk early.
AccessibilityReadResult walk(FakeAccessibilityGraph& graph, const AccessibleRef& window,
                             const AccessibilityBudgets& budgets = {})
{
    const std::atomic<bool> cancelled{false};
    const auto session = graph.open(budgets.perCallTimeout);
    return AccessibilityReader::walk(*session, window, budgets, graph.clock(), cancelled);
}

// Sums descendantCount over the roots. The note cases show this includes each root itself: a
// window whose children are never read counts as 1.
qsizetype countNodes(const std::vector<AXNode>& tree)
{
    qsizetype n = 0;
    for (const AXNode& node : tree)
        n += node.descendantCount();
    return n;
}

// Collects ids in pre-order (the node, then each child subtree in turn), so comparing against a
// sorted list checks that ids follow visiting order.
void collectIds(const AXNode& node, std::vector<qint64>& ids)
{
    ids.push_back(node.id);
    for (const AXNode& child : node.children)
        collectIds(child, ids);
}

// Counts logged requests whose operation name matches exactly. Names such as "kind", "texts",
// "children" and "childCount" are the ones the fake records.
qsizetype requestsFor(const FakeAccessibilityGraph& graph, const QString& operation)
{
    const auto requests = graph.requests();
    return std::count_if(requests.begin(), requests.end(),
                         [&](const FakeAccessibilityGraph::Request& r) { return r.operation == operation; });
}

}  // namespace

// Builds a window holding a group (text field, button) and a label, then checks ids, the copied
// fields and the joined readable text.
TEST(AccessibilityWalk, ReadsTheWindowIntoATreeWithPreOrderIds)
{
    FakeAccessibilityGraph graph;
    const AccessibleRef entry = graph.add(Element{
        .kind = kindOf(u"AXTextField"_s),
        .texts = AccessibleTexts{.roleDescription = u"text"_s, .title = u"Search field"_s, .value = u"hello"_s,
                                 .elementDescription = u"Type a query here"_s, .placeholder = u"Search"_s},
        .settable = true});
    const AccessibleRef button = graph.add(withTitle(u"AXButton"_s, u"Run"_s));
    const AccessibleRef group = graph.add(withTitle(u"AXGroup"_s, u"Form"_s, {entry, button}));
    const AccessibleRef label = graph.add(withTitle(u"AXStaticText"_s, u"Status"_s));
    const AccessibleRef window = graph.add(withTitle(u"AXWindow"_s, u"Fixture"_s, {group, label}));

    const AccessibilityReadResult result = walk(graph, window);

    ASSERT_EQ(result.tree.size(), 1u);
    const AXNode& root = result.tree.front();
    std::vector<qint64> ids;
    collectIds(root, ids);
    // Pre-order numbering: window 1, group 2, field 3, button 4, label 5.
    EXPECT_EQ(ids, (std::vector<qint64>{1, 2, 3, 4, 5}));
    EXPECT_EQ(root.role, u"AXWindow"_s);
    EXPECT_EQ(root.title, u"Fixture"_s);
    ASSERT_EQ(root.children.size(), 2u);
    const AXNode& field = root.children[0].children[0];
    EXPECT_EQ(field.role, u"AXTextField"_s);
    EXPECT_EQ(field.roleDescription, u"text"_s);
    EXPECT_EQ(field.value, u"hello"_s);
    EXPECT_EQ(field.elementDescription, u"Type a query here"_s);
    EXPECT_EQ(field.placeholder, u"Search"_s);
    EXPECT_TRUE(field.isSettable);
    // The button comes from withTitle, which sets no settable value, so it reads as not settable.
    EXPECT_FALSE(root.children[0].children[1].isSettable);
    // For each node in pre-order, the text takes its title, then its description, then its value.
    // The placeholder "Search" and the role descriptions never appear.
    EXPECT_EQ(result.text, u"Fixture\nForm\nSearch field\nType a query here\nhello\nRun\nStatus"_s);
    EXPECT_TRUE(result.warnings.isEmpty());
}

// Each case builds a graph, walks it with the default budgets and checks the notes (in their order,
// each once) and how many nodes remain.
struct NoteCase {
    // Becomes the generated test name, so it must be unique and contain only identifier
    // characters.
    const char* name;
    std::function<AccessibleRef(FakeAccessibilityGraph&)> build;
    QStringList warnings;
    // Expected total node count across all roots, including the window when it is kept.
    qsizetype nodes;
    // Time each fake request costs. It stays zero except in the case that tests the time budget.
    Duration requestCost = Duration::zero();
};

class AccessibilityWalkNotes : public ::testing::TestWithParam<NoteCase> {};

// Compares the warnings as a whole list, so a note raised twice or out of order fails the case.
TEST_P(AccessibilityWalkNotes, RaisesEachNoteOnceInOrder)
{
    const NoteCase& c = GetParam();
    FakeAccessibilityGraph graph;
    graph.setRequestCost(c.requestCost);
    const AccessibleRef window = c.build(graph);
    const AccessibilityReadResult result = walk(graph, window);
    EXPECT_EQ(result.warnings, c.warnings);
    EXPECT_EQ(countNodes(result.tree), c.nodes);
}

// Each case uses the default budgets; the comments inside each builder trace how its expected
// count comes about.
const NoteCase noteCases[] = {
    {"DeeperThanFortyLevelsKeepsDepthsZeroToForty",
     [](FakeAccessibilityGraph& g) { return chain(g, 45); }, {depthNote}, 41},
    {"SixtyLevelsStillOneDepthNote",
     [](FakeAccessibilityGraph& g) {
         // Two 50-deep chains under one root. Each branch keeps depths 1 to 40 (40 nodes) and the
         // root is depth 0, giving 81 nodes. Both branches cross the limit, yet the depth note
         // appears only once.
         const AccessibleRef deep1 = chain(g, 50);
         const AccessibleRef deep2 = chain(g, 50);
         return g.add(Element{.children = {deep1, deep2}});
     },
     {depthNote}, 1 + 40 + 40},
    {"ElementThatIsItsOwnChildIsDroppedSilently",
     [](FakeAccessibilityGraph& g) {
         // The window lists itself as its first child, plus one fresh child. The self reference is
         // dropped without a note, so the window and the fresh child make 2 nodes.
         const AccessibleRef window = g.add();
         g.element(window).children = {window, g.add()};
         return window;
     },
     {}, 2},
    {"ChildSharedByTwoParentsIsVisitedOnce",
     [](FakeAccessibilityGraph& g) {
         // Expected nodes: root, first, shared, shared's child, second = 5. Reaching shared again
         // through second adds nothing and raises no note.
         const AccessibleRef shared = g.add(Element{.children = {g.add()}});
         const AccessibleRef first = g.add(Element{.children = {shared}});
         const AccessibleRef second = g.add(Element{.children = {shared}});
         return g.add(Element{.children = {first, second}});
     },
     {}, 5},
    {"ThreeThousandChildrenStopAtFifteenHundredNodes",
     [](FakeAccessibilityGraph& g) {
         // The child list is cut to fit first, then the node budget is hit. This gives the window
         // plus 1499 children = 1500, with the child-limit note ahead of the node note.
         Element window;
         for (int i = 0; i < 3000; ++i)
             window.children.push_back(g.add());
         return g.add(std::move(window));
     },
     {childLimitNote, nodesNote}, 1500},
    {"UnansweredElementIsDroppedWithItsSubtree",
     [](FakeAccessibilityGraph& g) {
         // A nullopt kind means the element never answers its kind request. It and its child are
         // dropped with the no-response note, leaving the window and the sibling.
         const AccessibleRef silent = g.add(Element{.kind = std::nullopt, .children = {g.add()}});
         return g.add(Element{.children = {silent, g.add()}});
     },
     {noResponseNote}, 2},
    {"EmptyRoleIsDroppedWithoutNote",
     [](FakeAccessibilityGraph& g) {
         // An empty role drops the element and its child with no note, unlike an unanswered one.
         // The window and the sibling remain.
         const AccessibleRef blank = g.add(Element{.kind = kindOf(QString()), .children = {g.add()}});
         return g.add(Element{.children = {blank, g.add()}});
     },
     {}, 2},
    {"UnreadableProtectedStateDropsTheElement",
     [](FakeAccessibilityGraph& g) {
         // When the protected state cannot be read, the text field is dropped entirely with its
         // own note. The window and the plain sibling make 2.
         AccessibleKind kind = kindOf(u"AXTextField"_s);
         kind.protectedStateUnreadable = true;
         return g.add(Element{.children = {g.add(Element{.kind = kind}), g.add()}});
     },
     {unreadableProtectionNote}, 2},
    {"SecureTextFieldByRole",
     [](FakeAccessibilityGraph& g) {
         // Protection found by role: the field stays in the tree as a node and raises the
         // protected note, so the count is 2.
         return g.add(Element{.children = {g.add(Element{.kind = kindOf(u"AXSecureTextField"_s)})}});
     },
     {protectedNote}, 2},
    {"SecureTextFieldBySubroleKeepsNoChildren",
     [](FakeAccessibilityGraph& g) {
         // Protection found by subrole: the field's two children are never read, so only the
         // window and the field count.
         const AccessibleRef secure = g.add(Element{.kind = kindOf(u"AXTextField"_s, u"AXSecureTextField"_s),
                                                    .children = {g.add(), g.add()}});
         return g.add(Element{.children = {secure}});
     },
     {protectedNote}, 2},
    {"FailedTextBatchKeepsTheNode",
     [](FakeAccessibilityGraph& g) { return g.add(Element{.texts = std::nullopt, .children = {g.add()}}); },
     {attributesNote}, 2},
    {"UnreadableChildCountIsNoted",
     [](FakeAccessibilityGraph& g) {
         // A failed child count raises the child-lists note and the child is never reached, so
         // only the window counts.
         return g.add(Element{.childCount = unexpected(AccessibleFailure::failed), .children = {g.add()}});
     },
     {childListsNote}, 1},
    {"UnsupportedChildCountIsSilent",
     [](FakeAccessibilityGraph& g) {
         // An unsupported child count is treated as having no children: the count stays at 1 and
         // there is no note.
         return g.add(Element{.childCount = unexpected(AccessibleFailure::unsupported), .children = {g.add()}});
     },
     {}, 1},
    {"ChildCountWithoutValueIsSilent",
     [](FakeAccessibilityGraph& g) {
         // No value for the child count is handled like unsupported: silent, and the window has no
         // children.
         return g.add(Element{.childCount = unexpected(AccessibleFailure::noValue), .children = {g.add()}});
     },
     {}, 1},
    {"UnreadableChildListIsNoted",
     [](FakeAccessibilityGraph& g) {
         // The count succeeds but the child list itself fails, which gives the same note as a
         // failed count. The window stays alone.
         return g.add(Element{.childrenFailure = AccessibleFailure::failed, .children = {g.add()}});
     },
     {childListsNote}, 1},
    {"UnsupportedChildListIsSilent",
     [](FakeAccessibilityGraph& g) {
         // An unsupported child list is silent, like an unsupported count.
         return g.add(Element{.childrenFailure = AccessibleFailure::unsupported, .children = {g.add()}});
     },
     {}, 1},
    {"WindowThatDoesNotAnswerGivesTheEmptyTreeWarningLast",
     [](FakeAccessibilityGraph& g) { return g.add(Element{.kind = std::nullopt}); },
     {noResponseNote, emptyTreeWarning}, 0},
    {"WindowWithEmptyRoleGivesOnlyTheEmptyTreeWarning",
     [](FakeAccessibilityGraph& g) { return g.add(Element{.kind = kindOf(QString())}); },
     {emptyTreeWarning}, 0},
    {"TimeRunningOutStopsTheWalk",
     // Every request costs two seconds: the window's role, texts and settable check take the budget.
     [](FakeAccessibilityGraph& g) { return g.add(Element{.children = {g.add()}}); },
     {timeNote}, 1, 2s},
};

// Names each generated test after its case, so failures point to the scenario.
INSTANTIATE_TEST_SUITE_P(Budgets, AccessibilityWalkNotes, ::testing::ValuesIn(noteCases),
                         [](const ::testing::TestParamInfo<NoteCase>& info) { return info.param.name; });

// A window with 3000 direct children, used to check the argument passed to the children request.
TEST(AccessibilityWalk, ChildReadAsksOnlyForWhatTheNodeBudgetCanTake)
{
    FakeAccessibilityGraph graph;
    Element window;
    for (int i = 0; i < 3000; ++i)
        window.children.push_back(graph.add());
    const AccessibleRef ref = graph.add(std::move(window));

    const AccessibilityReadResult result = walk(graph, ref);

    const auto requests = graph.requests();
    const auto read = std::find_if(requests.begin(), requests.end(),
                                   [](const auto& r) { return r.operation == u"children"_s; });
    ASSERT_NE(read, requests.end());
    // The children request asks only for the room left: 1500 minus the window = 1499.
    EXPECT_EQ(read->argument, 1499);
    // Ids run from 1 for the window to 1500 for the last kept child.
    EXPECT_EQ(result.tree.front().children.back().id, 1500);
    // The 1,500th node's own budget test stops before its child count is asked for.
    EXPECT_EQ(requestsFor(graph, u"childCount"_s), 1500 - 1);
}

// Protection arrives in three ways: by role, by subrole, or by the containsProtectedContent flag
// on an ordinary group. Each must give the same masked node.
TEST(AccessibilityWalk, ProtectedElementGetsNoMoreRequestsAndNoText)
{
    for (const AccessibleKind& kind :
         {kindOf(u"AXSecureTextField"_s), kindOf(u"AXTextField"_s, u"AXSecureTextField"_s),
          AccessibleKind{.role = u"AXGroup"_s, .containsProtectedContent = true}}) {
        SCOPED_TRACE(kind.role.toStdString() + "/" + kind.subrole.toStdString());
        FakeAccessibilityGraph graph;
        const AccessibleRef secret = graph.add(Element{
            .kind = kind, .texts = AccessibleTexts{.title = u"Password"_s, .value = u"hunter2"_s}, .settable = true,
            .children = {graph.add(withTitle(u"AXStaticText"_s, u"inner"_s))}});
        const AccessibleRef window = graph.add(withTitle(u"AXWindow"_s, u"Login"_s, {secret}));

        const AccessibilityReadResult result = walk(graph, window);

        ASSERT_EQ(result.tree.front().children.size(), 1u);
        const AXNode& node = result.tree.front().children.front();
        // The protected node still takes the next id after the window.
        EXPECT_EQ(node.id, 2);
        EXPECT_EQ(node.role, kind.role);
        // The description is replaced by the same fixed wording whatever the role, even for the
        // group.
        EXPECT_EQ(node.roleDescription, u"protected field"_s);
        EXPECT_TRUE(node.isProtected);
        EXPECT_FALSE(node.isSettable);
        EXPECT_TRUE(node.title.isEmpty() && node.value.isEmpty() && node.children.empty());
        // Neither the protected title and value nor the child "inner" reaches the text; only the
        // window title remains.
        EXPECT_EQ(result.text, u"Login"_s);
        // What it is and where: nothing of what it holds.
        for (const auto& request : graph.requests()) {
            // Only kind and frame may be asked of the protected element. Any texts, settable or
            // children request would fail here.
            if (request.element == secret) {
                EXPECT_TRUE(request.operation == u"kind"_s || request.operation == u"frame"_s)
                    << request.operation.toStdString();
            }
        }
    }
}

// Checks what happens to elements marked hidden or with hidden children, and which requests the
// walk makes for them.
TEST(AccessibilityWalk, WhatTheUserCannotSeeIsLeftOut)
{
    FakeAccessibilityGraph graph;
    // Returns a copy of the kind with the two visibility flags set. It is applied to elements
    // built by withTitle, which always have a kind.
    const auto seen = [](AccessibleKind kind, bool hidden, bool childrenHidden) {
        kind.hidden = hidden;
        kind.childrenHidden = childrenHidden;
        return kind;
    };
    const AccessibleRef item = graph.add(withTitle(u"AXMenuItem"_s, u"Save"_s));
    Element menu = withTitle(u"AXMenu"_s, u"File"_s, {item});
    menu.kind = seen(*menu.kind, false, true);
    // The menu is marked as having hidden children: it stays as a node, but its item is never
    // read.
    const AccessibleRef closedMenu = graph.add(menu);
    Element popover = withTitle(u"AXGroup"_s, u"Popover"_s, {graph.add(withTitle(u"AXButton"_s, u"Inside"_s))});
    popover.kind = seen(*popover.kind, true, false);
    // The popover is marked hidden: it and its button are dropped entirely.
    const AccessibleRef hidden = graph.add(popover);
    const AccessibleRef page = graph.add(withTitle(u"AXStaticText"_s, u"Scrolled away"_s));
    Element window = withTitle(u"AXWindow"_s, u"Editor"_s, {closedMenu, hidden, page});
    window.kind = seen(*window.kind, true, true);  // the window itself is read whatever it says
    const AccessibleRef root = graph.add(window);

    const AccessibilityReadResult result = walk(graph, root);

    ASSERT_EQ(result.tree.size(), 1u);
    const AXNode& top = result.tree.front();
    ASSERT_EQ(top.children.size(), 2u);
    EXPECT_EQ(top.children[0].title, u"File"_s);
    EXPECT_TRUE(top.children[0].children.empty());
    EXPECT_EQ(top.children[1].title, u"Scrolled away"_s);
    EXPECT_EQ(top.children[1].id, 3);  // the hidden element used no id
    EXPECT_EQ(result.text, u"Editor\nFile\nScrolled away"_s);
    EXPECT_TRUE(result.warnings.isEmpty());
    // Nothing is asked of what is left out beyond what tells it is hidden.
    for (const auto& request : graph.requests()) {
        SCOPED_TRACE(request.operation.toStdString());
        // The menu item under the closed menu must never be asked anything.
        EXPECT_NE(request.element, item);
        if (request.element == hidden) {
            EXPECT_EQ(request.operation, u"kind"_s);
        }
        if (request.element == closedMenu) {
            EXPECT_FALSE(request.operation == u"children"_s || request.operation == u"childCount"_s);
        }
    }
}

TEST(AccessibilityWalk, DocumentsTheWindowDoesNotShowAreLeftOutButNotTheirScrolledContent)
{
    // A browser window: the selected tab's page, with an inner frame's page and a paragraph scrolled out of
    // view (neither shown), and a background tab's page (not shown).
    FakeAccessibilityGraph graph;
    // Makes a web-area page flagged as a document. The shown flag decides the documentUnshown
    // mark, and the page is added to the graph.
    const auto document = [&](const QString& title, std::vector<AccessibleRef> children, bool shown) {
        Element page = withTitle(u"AXWebArea"_s, title, std::move(children));
        page.kind->document = true;
        page.kind->documentUnshown = !shown;
        return graph.add(page);
    };
    const AccessibleRef framed = graph.add(withTitle(u"AXStaticText"_s, u"Framed"_s));
    const AccessibleRef inner = document(u"Inner frame"_s, {framed}, false);
    const AccessibleRef scrolled = graph.add(withTitle(u"AXStaticText"_s, u"Far below"_s));
    const AccessibleRef visible = document(u"Visible tab"_s, {scrolled, inner}, true);
    const AccessibleRef backgroundText = graph.add(withTitle(u"AXStaticText"_s, u"Typed in the background"_s));
    // A second top-level page marked unshown stands for a background tab.
    const AccessibleRef background = document(u"Background tab"_s, {backgroundText}, false);
    const AccessibleRef root = graph.add(withTitle(u"AXWindow"_s, u"Browser"_s,
                                                   {graph.add(withTitle(u"AXGroup"_s, QString(), {background})),
                                                    graph.add(withTitle(u"AXGroup"_s, QString(), {visible}))}));

    const AccessibilityReadResult result = walk(graph, root);

    // The inner frame is marked unshown like the background tab, yet it is expected here because
    // it lies inside the shown page. The groups have empty titles and add no lines.
    EXPECT_EQ(result.text, u"Browser\nVisible tab\nFar below\nInner frame\nFramed"_s);
    EXPECT_TRUE(result.warnings.isEmpty());
    for (const auto& request : graph.requests()) {
        // The background tab gets only its kind request, and its text is never touched.
        if (request.element == background) {
            EXPECT_EQ(request.operation, u"kind"_s);
        }
        EXPECT_NE(request.element, backgroundText);
    }
}

// Checks that an element dropped for an empty role does not use up an id.
TEST(AccessibilityWalk, EmptyRoleUsesNoId)
{
    FakeAccessibilityGraph graph;
    const AccessibleRef blank = graph.add(Element{.kind = kindOf(QString())});
    const AccessibleRef window = graph.add(Element{.children = {blank, graph.add()}});
    const AccessibilityReadResult result = walk(graph, window);
    ASSERT_EQ(result.tree.front().children.size(), 1u);
    // The blank element is dropped, so the next kept sibling gets id 2.
    EXPECT_EQ(result.tree.front().children.front().id, 2);
}

// Checks what is kept when time runs out after the first request.
TEST(AccessibilityWalk, TimeRunningOutBetweenTheTwoBatchesGivesABareNode)
{
    FakeAccessibilityGraph graph;
    // The first request alone uses the whole 6-second budget, so nothing after the kind request is
    // asked.
    graph.setRequestCost(6s);
    const AccessibleRef window = graph.add(Element{.kind = kindOf(u"AXWindow"_s),
                                                   .texts = AccessibleTexts{.title = u"Never read"_s},
                                                   .settable = true, .children = {graph.add()}});

    const AccessibilityReadResult result = walk(graph, window);

    ASSERT_EQ(result.tree.size(), 1u);
    const AXNode& node = result.tree.front();
    EXPECT_EQ(node.id, 1);
    // Without a texts read, the role itself fills the role description.
    EXPECT_EQ(node.roleDescription, u"AXWindow"_s);
    EXPECT_TRUE(node.title.isEmpty());
    EXPECT_FALSE(node.isSettable);
    EXPECT_TRUE(node.children.empty());
    EXPECT_EQ(result.warnings, QStringList{timeNote});
    // The time check comes before the texts request, so that request is never sent.
    EXPECT_EQ(requestsFor(graph, u"texts"_s), 0);
}

TEST(AccessibilityWalk, SettableCheckIsSkippedOnceTimeIsUp)
{
    FakeAccessibilityGraph graph;
    graph.setRequestCost(3s);  // role at 3 s, texts at 6 s: no time left for the settable check
    // Settable is true in the graph, but the check is never made.
    const AccessibleRef window = graph.add(Element{.settable = true});
    const AccessibilityReadResult result = walk(graph, window);
    EXPECT_FALSE(result.tree.front().isSettable);
    EXPECT_EQ(requestsFor(graph, u"isValueSettable"_s), 0);
    EXPECT_EQ(result.warnings, QStringList{timeNote});
}

TEST(AccessibilityWalk, FailedSettableCheckLeavesTheNodeUnsettable)
{
    FakeAccessibilityGraph graph;
    // A failed settable read counts as not settable and raises no note, unlike failed texts or
    // child lists.
    const AccessibleRef window = graph.add(Element{.settable = unexpected(AccessibleFailure::failed)});
    const AccessibilityReadResult result = walk(graph, window);
    EXPECT_FALSE(result.tree.front().isSettable);
    EXPECT_TRUE(result.warnings.isEmpty());
}

// Checks that two long values are each cut to 8192 characters and that the note appears once.
TEST(AccessibilityWalk, LongValuesAreClippedAndNotedOnce)
{
    FakeAccessibilityGraph graph;
    const QString long1(10000, u'a');
    const AccessibleRef first = graph.add(Element{.texts = AccessibleTexts{.value = long1}});
    const AccessibleRef second = graph.add(Element{.texts = AccessibleTexts{.title = QString(9000, u'b')}});
    const AccessibleRef window = graph.add(Element{.children = {first, second}});

    const AccessibilityReadResult result = walk(graph, window);

    const AXNode& root = result.tree.front();
    // 10000 characters cut to 8192.
    EXPECT_EQ(root.children[0].value, QString(8192, u'a'));
    // Titles are clipped like values: 9000 down to 8192, and the note still appears once.
    EXPECT_EQ(root.children[1].title, QString(8192, u'b'));
    EXPECT_EQ(result.warnings, QStringList{longValuesNote});
    // The reader tells the session how much of a text it can use.
    const auto requests = graph.requests();
    const auto texts = std::find_if(requests.begin(), requests.end(),
                                    [](const auto& r) { return r.operation == u"texts"_s; });
    // The limit is passed to the session with the texts request.
    EXPECT_EQ(texts->argument, 8192);
}

TEST(AccessibilityWalk, ClippingCountsUserPerceivedCharactersAfterRemovingNul)
{
    FakeAccessibilityGraph graph;
    // 8,192 characters once the NULs are gone: nothing is cut.
    QString withNul = QString(4096, u'x') + QChar(u'\0') + QString(4096, u'y') + QChar(u'\0');
    // 8,193 "é" written as e + combining acute: two code units each, one character.
    QString combining;
    for (int i = 0; i < 8193; ++i)
        combining += u"e\u0301"_s;
    const AccessibleRef a = graph.add(Element{.texts = AccessibleTexts{.value = withNul}});
    const AccessibleRef b = graph.add(Element{.texts = AccessibleTexts{.value = combining}});
    const AccessibleRef window = graph.add(Element{.children = {a}});
    const AccessibleRef window2 = graph.add(Element{.children = {b}});

    const AccessibilityReadResult first = walk(graph, window);
    // The NULs are removed from the stored value even though nothing had to be cut.
    EXPECT_EQ(first.tree.front().children.front().value, QString(4096, u'x') + QString(4096, u'y'));
    EXPECT_TRUE(first.warnings.isEmpty());

    const AccessibilityReadResult second = walk(graph, window2);
    // 8192 kept characters of two code units each give 16384 code units, so no accent is split
    // from its e.
    EXPECT_EQ(second.tree.front().children.front().value, combining.left(2 * 8192));
    EXPECT_EQ(second.warnings, QStringList{longValuesNote});
}

// Checks the character budget across many children and how far the walk gets.
TEST(AccessibilityWalk, CharacterBudgetEmptiesTheRemainingValuesAndStopsTheWalk)
{
    FakeAccessibilityGraph graph;
    Element window;
    // 30 elements of two 8,192-character values: 250,000 characters run out in the 16th element.
    for (int i = 0; i < 30; ++i)
        window.children.push_back(
            graph.add(Element{.texts = AccessibleTexts{.title = QString(8192, u't'), .value = QString(8192, u'v')}}));
    const AccessibleRef ref = graph.add(std::move(window));

    const AccessibilityReadResult result = walk(graph, ref);

    const auto& children = result.tree.front().children;
    ASSERT_EQ(children.size(), 16u);
    // 15 elements keep 245,760 characters; the 16th keeps 4,240 of its title and none of its value.
    EXPECT_EQ(children[15].title.size(), 250000 - 15 * 2 * 8192);
    EXPECT_TRUE(children[15].value.isEmpty());
    // The long-values note comes before the character note.
    EXPECT_EQ(result.warnings, (QStringList{longValuesNote, charactersNote}));
    // Kind is asked of the window and the first 16 children only; the 17th is never reached.
    EXPECT_EQ(requestsFor(graph, u"kind"_s), 1 + 16);
}

// Checks that raising the cancel flag in the middle of the walk stops it.
TEST(AccessibilityWalk, CancellationStopsBeforeTheNextRequest)
{
    FakeAccessibilityGraph graph;
    std::atomic<bool> cancelled{false};
    const AccessibleRef second = graph.add();
    const AccessibleRef first = graph.add();
    const AccessibleRef window = graph.add(Element{.children = {first, second}});
    // The flag is raised from inside the texts request on the first child, so the walk sees it
    // partway through that element.
    graph.onRequest = [&](const FakeAccessibilityGraph::Request& request) {
        if (request.element == first && request.operation == u"texts"_s)
            cancelled = true;
    };

    const auto session = graph.open(120ms);
    const AccessibilityReadResult result =
        AccessibilityReader::walk(*session, window, AccessibilityBudgets{}, graph.clock(), cancelled);

    // The first child's settable check is skipped with the time note; then the walk stops.
    EXPECT_EQ(result.warnings, (QStringList{timeNote, cancelledNote}));
    // The window and the first child remain.
    EXPECT_EQ(countNodes(result.tree), 2);
    // The second child is never asked for its kind.
    EXPECT_EQ(requestsFor(graph, u"kind"_s), 2);
}

// Checks that notes quote the budgets actually given rather than the defaults.
TEST(AccessibilityWalk, SmallerBudgetsSpeakOfThemselves)
{
    FakeAccessibilityGraph graph;
    graph.setRequestCost(1s);
    const AccessibleRef window = chain(graph, 10);
    AccessibilityBudgets budgets;
    // The note gives the time in whole seconds: 2500 ms shows as 2.
    budgets.maximumTime = 2500ms;
    budgets.maximumDepth = 3;
    budgets.maximumNodes = 2;

    const AccessibilityReadResult result = walk(graph, window, budgets);

    // At one second per request the time runs out first; no depth or node note appears.
    EXPECT_EQ(result.warnings,
              QStringList{u"Accessibility tree truncated after 2 seconds to keep the app responsive."_s});
    // The per-call timeout keeps its default of 120 ms because only the other budgets were
    // changed.
    EXPECT_EQ(graph.openedTimeouts(), std::vector<Duration>{120ms});
}

struct ReadableCase {
    const char* name;
    std::vector<AXNode> tree;
    QString text;
};

class ReadableText : public ::testing::TestWithParam<ReadableCase> {};

TEST_P(ReadableText, JoinsDistinctStringsInReadingOrder)
{
    // readableText works on a finished tree only, so these cases need no graph.
    EXPECT_EQ(AccessibilityReader::readableText(GetParam().tree), GetParam().text);
}

// Every node gets id 1. The expected texts show the order title, description, value, url,
// regardless of id.
AXNode textNode(QString title, QString description = {}, QString value = {}, QString url = {})
{
    return AXNode{.id = 1, .role = u"AXStaticText"_s, .roleDescription = u"text"_s, .title = std::move(title),
                  .value = std::move(value), .elementDescription = std::move(description), .url = std::move(url)};
}

// A group node built from textNode, so its optional title takes part in the text like any other.
// An empty title adds no line.
AXNode parentOf(std::vector<AXNode> children, QString title = {})
{
    AXNode node = textNode(std::move(title));
    node.role = u"AXGroup"_s;
    node.children = std::move(children);
    return node;
}

// Strings repeated inside one node, or in two nodes in a row, appear once. A string seen again
// after a different one appears again. Canonically equal spellings count as equal, and the first
// spelling is kept.
const ReadableCase readableCases[] = {
    {"EmptyTree", {}, QString()},
    {"TitleDescriptionValueUrlInThatOrder",
     {textNode(u"T"_s, u"D"_s, u"V"_s, u"https://example.org"_s)}, u"T\nD\nV\nhttps://example.org"_s},
    {"RepeatedStringOfOneNodeOnce", {textNode(u"Save"_s, QString(), u"Save"_s)}, u"Save"_s},
    {"RepeatedStringOfOneNodeEvenWhenNotAdjacent", {textNode(u"Save"_s, u"Open"_s, u"Save"_s)}, u"Save\nOpen"_s},
    {"SameStringInTwoConsecutiveNodesOnce", {parentOf({textNode(u"Save"_s), textNode(u"Save"_s)})}, u"Save"_s},
    {"SameStringApartInThreeNodes",
     {parentOf({textNode(u"Save"_s), textNode(u"Open"_s), textNode(u"Save"_s)})}, u"Save\nOpen\nSave"_s},
    {"CanonicallyEquivalentStringsAreEqual",
     {parentOf({textNode(u"caf\u00e9"_s), textNode(u"cafe\u0301"_s)})}, u"caf\u00e9"_s},
    {"ProtectedSubtreeGivesNothing",
     {parentOf({[] {
                    // The protected group titled "Password" holds "inside". Neither string may
                    // reach the text.
                    AXNode secret = parentOf({textNode(u"inside"_s)}, u"Password"_s);
                    secret.isProtected = true;
                    return secret;
                }(),
                textNode(u"after"_s)},
               u"Window"_s)},
     u"Window\nafter"_s},
    {"ChildrenFollowTheirParentDepthFirst",
     {parentOf({parentOf({textNode(u"a1"_s)}, u"a"_s), textNode(u"b"_s)}, u"root"_s)}, u"root\na\na1\nb"_s},
};

// Names each generated test after its case.
INSTANTIATE_TEST_SUITE_P(Cases, ReadableText, ::testing::ValuesIn(readableCases),
                         [](const ::testing::TestParamInfo<ReadableCase>& info) { return info.param.name; });

class AccessibilityReaderTest : public ::testing::Test {
protected:
    // The fake graph serves as the element source for each reader built in these tests.
    FakeAccessibilityGraph graph;
    // Reports from read() appear only after runUntilIdle runs them, so each test controls when
    // callbacks fire.
    ManualScheduler scheduler;
};

// Checks that a read reports once, on the scheduler, and only after the call returns.
TEST_F(AccessibilityReaderTest, ReadReportsOnceOnTheSchedulerAfterTheCall)
{
    const AccessibleRef window = graph.add(withTitle(u"AXWindow"_s, u"Editor"_s, {graph.add()}));
    AccessibilityReader reader(graph, scheduler);
    int calls = 0;
    AccessibilityReadResult received;
    reader.read(AccessibilityWindowSnapshot{.element = window}, [&](AccessibilityReadResult r) {
        ++calls;
        received = std::move(r);
    });
    // read() returns without calling back; the report is posted as work.
    EXPECT_EQ(calls, 0);
    // waitForWork blocks until the walk has posted its report.
    ASSERT_TRUE(scheduler.waitForWork());
    scheduler.runUntilIdle();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(countNodes(received.tree), 2);
    EXPECT_EQ(received.text, u"Editor"_s);
    // One session was opened, with the default per-call timeout.
    EXPECT_EQ(graph.openedTimeouts(), std::vector<Duration>{120ms});
}

// Checks that budgets given to the constructor are used for the walk and quoted in the notes.
TEST_F(AccessibilityReaderTest, WalksWithTheBudgetsItWasGiven)
{
    AccessibilityBudgets budgets;
    budgets.maximumNodes = 3;
    budgets.perCallTimeout = 40ms;
    Element big;
    for (int i = 0; i < 5; ++i)
        big.children.push_back(graph.add());
    const AccessibleRef window = graph.add(std::move(big));
    // The budgets and the graph's clock are passed in here instead of the defaults.
    AccessibilityReader reader(graph, scheduler, budgets, graph.clock());
    std::optional<AccessibilityReadResult> received;
    reader.read(AccessibilityWindowSnapshot{.element = window}, [&](AccessibilityReadResult r) { received = r; });
    ASSERT_TRUE(scheduler.waitForWork());
    scheduler.runUntilIdle();
    ASSERT_TRUE(received);
    // Three nodes: the window and two of its five children.
    EXPECT_EQ(countNodes(received->tree), 3);
    EXPECT_EQ(received->warnings, (QStringList{u"Accessibility child lists were limited to fit the 3-element budget."_s,
                                               u"Accessibility tree truncated at 3 elements."_s}));
    EXPECT_EQ(graph.openedTimeouts(), std::vector<Duration>{40ms});
}

// Checks that each pending read still reports once when the reader is destroyed.
TEST_F(AccessibilityReaderTest, DestroyingTheReaderStillReportsEveryWalkOnce)
{
    // Whether the walks finish or are cancelled by the destruction, each reports exactly once.
    Element wide;
    for (int i = 0; i < 200; ++i)
        wide.children.push_back(graph.add());
    const AccessibleRef window = graph.add(std::move(wide));
    int reports = 0;
    {
        // Three reads of a 200-child window are queued, and the reader is destroyed while they may
        // still be running.
        AccessibilityReader reader(graph, scheduler);
        for (int i = 0; i < 3; ++i)
            reader.read(AccessibilityWindowSnapshot{.element = window}, [&](AccessibilityReadResult) { ++reports; });
    }
    // runUntilIdle returns 3, one report per read, with none lost or doubled.
    EXPECT_EQ(scheduler.runUntilIdle(), 3);
    EXPECT_EQ(reports, 3);
}

// Checks which thread releases the callback's captured state.
TEST(AccessibilityReaderThreads, CallbackIsLetGoOnTheMainThread)
{
    // The callback may hold main-thread state (a capture in progress): no copy of it may die on the walk's
    // thread.
    FakeAccessibilityGraph graph;
    const AccessibleRef window = graph.add();
    HandOffScheduler scheduler;
    auto diedOn = std::make_shared<QThread*>(nullptr);
    int reports = 0;
    {
        AccessibilityReader reader(graph, scheduler);
        // The probe records in diedOn the thread it is destroyed on.
        auto probe = std::make_shared<ThreadProbe>(diedOn);
        reader.read(AccessibilityWindowSnapshot{.element = window}, [probe, &reports](AccessibilityReadResult) {
            ++reports;
        });
        // After the reset, the callback's copy is the only thing holding the probe, so the probe
        // dies wherever the reader releases that copy.
        probe.reset();
        ASSERT_TRUE(scheduler.manual.waitForWork());
        scheduler.manual.runUntilIdle();
    }  // waits for the walk's thread to let go of what it holds
    EXPECT_EQ(reports, 1);
    // The probe must die on the test's own thread, not on the walk's thread.
    EXPECT_EQ(*diedOn, QThread::currentThread());
}

// Checks that a snapshot of the focused window carries its element, title and frame.
TEST_F(AccessibilityReaderTest, SnapshotHasTheWindowTitleAndFrame)
{
    const AccessibleRef window = graph.add(Element{.kind = kindOf(u"AXWindow"_s), .frame = QRectF(10, 20, 640, 480),
                                                   .title = u"Fixture Window"_s});
    // 4242 is the key the fake uses to look up the focused window.
    graph.setFocusedWindow(4242, window);
    AccessibilityReader reader(graph, scheduler);

    const auto snapshot = reader.snapshotFocusedWindow(4242);

    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->element, window);
    EXPECT_EQ(snapshot->title, u"Fixture Window"_s);
    EXPECT_EQ(snapshot->bounds, QRectF(10, 20, 640, 480));
    // A key with no focused window yields no snapshot.
    EXPECT_FALSE(reader.snapshotFocusedWindow(4343));
}

// Checks that protected windows get no title and that unusable frames give no bounds.
TEST_F(AccessibilityReaderTest, SnapshotHidesTheTitleOfProtectedWindowsAndDropsEmptyFrames)
{
    // Each case gives the window's kind and frame, with the title and bounds the snapshot should
    // show.
    struct Case {
        const char* name;
        std::optional<AccessibleKind> kind;
        std::optional<QRectF> frame;
        QString title;
        std::optional<QRectF> bounds;
    };
    AccessibleKind unreadable = kindOf(u"AXWindow"_s);
    unreadable.protectedStateUnreadable = true;
    // Every window that is protected, has an unreadable protected state or gives no kind answer
    // shows an empty title. A zero-width, negative-height or missing frame gives no bounds; the
    // secure window still keeps its valid frame.
    const Case cases[] = {
        {"secure subrole", kindOf(u"AXWindow"_s, u"AXSecureTextField"_s), QRectF(0, 0, 10, 10), {},
         QRectF(0, 0, 10, 10)},
        {"protected content", AccessibleKind{.role = u"AXWindow"_s, .containsProtectedContent = true}, std::nullopt, {},
         std::nullopt},
        {"unreadable protected state", unreadable, QRectF(0, 0, 0, 10), {}, std::nullopt},
        {"kind not answered", std::nullopt, QRectF(0, 0, 10, -1), {}, std::nullopt},
        {"plain window", kindOf(u"AXWindow"_s), QRectF(5, 5, 1, 1), u"Secret Plans"_s, QRectF(5, 5, 1, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeAccessibilityGraph g;
        // Every case uses the same stored title, so only the kind decides whether it shows.
        g.setFocusedWindow(7, g.add(Element{.kind = c.kind, .frame = c.frame, .title = u"Secret Plans"_s}));
        AccessibilityReader reader(g, scheduler);
        const auto snapshot = reader.snapshotFocusedWindow(7);
        ASSERT_TRUE(snapshot);
        EXPECT_EQ(snapshot->title, c.title);
        EXPECT_EQ(snapshot->bounds, c.bounds);
    }
}

// Checks that the snapshot asks again when no focused window is named, and when it gives up.
TEST_F(AccessibilityReaderTest, SnapshotAsksAgainWhileTheApplicationNamesNoWindowForAMomentOnly)
{
    const AccessibleRef window = graph.add(Element{.kind = kindOf(u"AXWindow"_s), .title = u"Second"_s});
    graph.setFocusedWindow(7, window);
    // Each request costs 100 ms on the fake clock, which sets how many retries fit.
    graph.setRequestCost(std::chrono::milliseconds(100));
    AccessibilityReader reader(graph, scheduler, {}, graph.clock());

    // Between two focus changes: the answer comes on the third try.
    graph.leaveUnanswered(2);
    const auto snapshot = reader.snapshotFocusedWindow(7);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->element, window);
    EXPECT_EQ(requestsFor(graph, u"focusedWindow"_s), 3);

    // An application that stays unsettled is given up on after half a second of its time.
    graph.leaveUnanswered(1000);
    EXPECT_FALSE(reader.snapshotFocusedWindow(7));
    // 3 + 5 = 8: five more tries at 100 ms each fill the half second before the snapshot gives up.
    EXPECT_EQ(requestsFor(graph, u"focusedWindow"_s), 3 + 5);
}
