// What the accessibility walk keeps of a window against an in-memory element graph: each string the
// window shows once (elements whose text their runs of text make up), nothing it does not show (no
// size, outside the window, under another page laid over it), and a document's children read again
// when its application did not answer in time.
#include "Services/AccessibilityReader.h"

#include "Fakes/FakeAccessibilityGraph.h"

#include <gtest/gtest.h>

using namespace corvalume;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

using Element = FakeAccessibilityGraph::Element;

const QString partialChildListsNote = u"Some accessibility child lists could not be read; the tree is partial."_s;

Element elementOf(const QString& role, const QString& title, const QString& value = {},
                std::vector<AccessibleRef> children = {})
{
    return Element{.kind = AccessibleKind{.role = role},
                   .texts = AccessibleTexts{.title = title, .value = value, .ownText = value},
                   .children = std::move(children)};
}

// A run of a browser's text: a child of its own whose name and text are that run.
Element runOfText(const QString& text)
{
    return elementOf(u"AXStaticText"_s, text, text);
}

Element framed(Element e, const QRectF& frame)
{
    e.frame = frame;
    return e;
}

AccessibilityReadResult walkWindow(FakeAccessibilityGraph& graph, const AccessibleRef& window)
{
    const AccessibilityBudgets budgets;
    const std::atomic<bool> cancelled{false};
    const auto session = graph.open(budgets.perCallTimeout);
    return AccessibilityReader::walk(*session, window, budgets, graph.clock(), cancelled);
}

void collectNodes(const AXNode& node, std::vector<const AXNode*>& nodes)
{
    nodes.push_back(&node);
    for (const AXNode& child : node.children)
        collectNodes(child, nodes);
}

// Role and value of every node in pre-order, and whether the ids are 1, 2, 3...
QStringList outline(const AccessibilityReadResult& result, bool* preOrderIds = nullptr)
{
    std::vector<const AXNode*> nodes;
    for (const AXNode& root : result.tree)
        collectNodes(root, nodes);
    QStringList lines;
    bool inOrder = true;
    for (size_t i = 0; i < nodes.size(); ++i) {
        lines << nodes[i]->role.mid(2) + u' ' + nodes[i]->value;
        inOrder = inOrder && nodes[i]->id == qint64(i) + 1;
    }
    if (preOrderIds)
        *preOrderIds = inOrder;
    return lines;
}

}  // namespace

// A browser builds an element's text of its children: its runs of text, each a child of its own, and
// objects embedded in it. Where they are runs and links, the element reads as one line and its runs and
// links' words not again (a link keeps where it leads); where other children show their own (a form's
// labels and fields), the element shows nothing of its own. Elements whose own text is theirs alone keep
// it, as do those whose runs could not be matched.
TEST(AccessibilityShownText, TextMadeOfRunsIsReadOnce)
{
    struct Case {
        const char* name;
        std::function<AccessibleRef(FakeAccessibilityGraph&)> build;  // the element under the window
        QStringList outline;
        QString text;
    };
    const std::vector<Case> cases = {
        {"a paragraph with a link",
         [](FakeAccessibilityGraph& g) {
             Element link = elementOf(u"AXLink"_s, u"a link"_s, u"a link"_s, {g.add(runOfText(u"a link"_s))});
             link.texts->url = u"https://example.org/a"_s;
             Element p = elementOf(u"AXGroup"_s, {}, u"Top words with a link here."_s,
                                 {g.add(runOfText(u"Top words with "_s)), g.add(link), g.add(runOfText(u" here."_s))});
             p.texts->ownText = u"Top words with  here."_s;
             return g.add(p);
         },
         {u"Group Top words with a link here."_s, u"Link "_s},
         u"Top words with a link here.\nhttps://example.org/a"_s},
        {"a paragraph whose link did not answer as part of its text",
         [](FakeAccessibilityGraph& g) {
             const AccessibleRef link = g.add(elementOf(u"AXLink"_s, u"a link"_s, u"a link"_s));
             Element p = elementOf(u"AXGroup"_s, {}, u"Top words with here."_s,
                                   {g.add(runOfText(u"Top words with "_s)), link, g.add(runOfText(u" here."_s))});
             p.texts->ownText = u"Top words with  here."_s;
             return g.add(p);
         },
         {u"Group Top words with a link here."_s, u"Link "_s},
         u"Top words with a link here."_s},
        {"a heading", [](FakeAccessibilityGraph& g) {
             return g.add(elementOf(u"AXHeading"_s, u"Alpha"_s, u"Alpha"_s, {g.add(runOfText(u"Alpha"_s))}));
         },
         {u"Heading Alpha"_s}, u"Alpha"_s},
        {"a list item of two runs", [](FakeAccessibilityGraph& g) {
             return g.add(elementOf(u"AXListItem"_s, {}, u"• Bravo"_s, {g.add(runOfText(u"• "_s)), g.add(runOfText(u"Bravo"_s))}));
         },
         {u"ListItem • Bravo"_s}, u"• Bravo"_s},
        {"a form: labels and fields embedded, one run",
         [](FakeAccessibilityGraph& g) {
             Element form = elementOf(u"AXForm"_s, {}, u"Your name Echo subscribe"_s,
                                    {g.add(runOfText(u"Your name"_s)), g.add(elementOf(u"AXTextField"_s, u"Your name"_s, u"Delta"_s)),
                                     g.add(elementOf(u"AXCheckBox"_s, u"Echo subscribe"_s)), g.add(runOfText(u" Echo subscribe"_s)),
                                     g.add(elementOf(u"AXButton"_s, u"Send"_s))});
             form.texts->ownText = u" Echo subscribe"_s;
             return g.add(form);
         },
         {u"Form "_s, u"StaticText Your name"_s, u"TextField Delta"_s, u"CheckBox "_s, u"StaticText  Echo subscribe"_s,
          u"Button "_s},
         u"Your name\nDelta\nEcho subscribe\nSend"_s},
        {"text of its own with a check box in it", [](FakeAccessibilityGraph& g) {
             Element label = elementOf(u"AXStaticText"_s, u"Echo subscribe"_s, u"Echo subscribe"_s,
                                     {g.add(elementOf(u"AXCheckBox"_s, u"Echo subscribe"_s))});
             label.texts->ownText = u" Echo subscribe"_s;
             return g.add(label);
         },
         {u"StaticText Echo subscribe"_s, u"CheckBox "_s}, u"Echo subscribe"_s},
        {"text of its own with a frame in it", [](FakeAccessibilityGraph& g) {
             return g.add(elementOf(u"AXParagraph"_s, {}, u"Ask the gardener."_s,
                                  {g.add(elementOf(u"AXTextFrame"_s, u"Frame1"_s, {}, {g.add(runOfText(u"boxed"_s))}))}));
         },
         {u"Paragraph Ask the gardener."_s, u"TextFrame "_s, u"StaticText boxed"_s}, u"Ask the gardener.\nFrame1\nboxed"_s},
        {"runs that do not make up the text", [](FakeAccessibilityGraph& g) {
             return g.add(elementOf(u"AXGroup"_s, {}, u"Alpha beta gamma"_s, {g.add(runOfText(u"Alpha beta"_s))}));
         },
         {u"Group Alpha beta gamma"_s, u"StaticText Alpha beta"_s}, u"Alpha beta gamma\nAlpha beta"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeAccessibilityGraph graph;
        const AccessibleRef window = graph.add(elementOf(u"AXWindow"_s, {}, {}, {c.build(graph)}));
        const AccessibilityReadResult result = walkWindow(graph, window);
        bool preOrderIds = false;
        EXPECT_EQ(outline(result, &preOrderIds), QStringList{u"Window "_s} + c.outline);
        EXPECT_TRUE(preOrderIds);
        EXPECT_EQ(result.text, c.text);
        EXPECT_TRUE(result.warnings.isEmpty());
    }
}

TEST(AccessibilityShownText, LinesRepeatedApartFromSpacesAtTheirEndsAreReadOnce)
{
    AXNode label{.id = 1, .role = u"AXStaticText"_s, .title = u"Echo subscribe"_s, .value = u" Echo subscribe "_s};
    AXNode runNode{.id = 2, .role = u"AXStaticText"_s, .value = u"Echo subscribe\t"_s};
    AXNode blank{.id = 3, .role = u"AXStaticText"_s, .value = u"  "_s};
    AXNode other{.id = 4, .role = u"AXStaticText"_s, .value = u"Echo  subscribe"_s};
    EXPECT_EQ(AccessibilityReader::readableText({label, runNode, blank, other}), u"Echo subscribe\nEcho  subscribe"_s);
}

// Elements of no size, and elements outside the window, are not shown: each goes with what it holds.
// Where a page's own layout places things (a document), or where they may be scrolled out of view (a
// scroll area, a pane larger than the window), they stay; so does what its toolkit reports on screen.
TEST(AccessibilityShownText, WhatHasNoSizeOrLiesOutsideTheWindowIsLeftOut)
{
    const QRectF window(100, 100, 800, 600);
    const QRectF below(100, 900, 200, 20);  // under the window's bottom edge
    struct Case {
        const char* name;
        std::function<Element(FakeAccessibilityGraph&, const AccessibleRef& label)> build;  // holds the label
        bool shown;
    };
    const auto holding = [](const QString& role, std::optional<QRectF> frame) {
        return [role, frame](FakeAccessibilityGraph&, const AccessibleRef& label) {
            Element e = elementOf(role, {}, {}, {label});
            e.frame = frame;
            return e;
        };
    };
    const auto inside = [](const QString& role, std::optional<QRectF> frame, bool document = false) {
        return [role, frame, document](FakeAccessibilityGraph& g, const AccessibleRef& label) {
            Element e = elementOf(role, {}, {}, {g.add(framed(elementOf(u"AXGroup"_s, {}, {}, {label}), QRectF(0, 0, 0, 0)))});
            e.kind->document = document;
            e.frame = frame;
            return e;
        };
    };
    const std::vector<Case> cases = {
        {"in the window", holding(u"AXGroup"_s, QRectF(120, 120, 300, 200)), true},
        {"no frame to tell", holding(u"AXGroup"_s, std::nullopt), true},
        {"a frame of negative size (none)", holding(u"AXGroup"_s, QRectF(-1, -1, -1, -1)), true},
        {"a bar of no height with items on it", holding(u"AXMenuBar"_s, QRectF(100, 119, 800, 0)), true},
        {"no size: a hidden page", holding(u"AXGroup"_s, QRectF(100, 192, 0, 0)), false},
        {"outside the window", holding(u"AXGroup"_s, below), false},
        {"far outside: a widget never placed", holding(u"AXGroup"_s, QRectF(-2147483648.0, -2147483648.0, 1, 1)), false},
        {"no size inside a document", inside(u"AXWebArea"_s, QRectF(100, 100, 800, 600), true), true},
        {"no size inside a scroll area", inside(u"AXScrollArea"_s, QRectF(100, 100, 800, 600)), false},
        {"no size, reported on screen", [](FakeAccessibilityGraph&, const AccessibleRef& label) {
             Element e = framed(elementOf(u"AXGroup"_s, {}, {}, {label}), QRectF(100, 192, 0, 0));
             e.kind->onScreen = true;
             return e;
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeAccessibilityGraph graph;
        const AccessibleRef label = graph.add(elementOf(u"AXStaticText"_s, u"Shown words"_s));
        const AccessibleRef window_ = graph.add(framed(elementOf(u"AXWindow"_s, u"Window"_s, {}, {graph.add(c.build(graph, label))}), window));
        const AccessibilityReadResult result = walkWindow(graph, window_);
        EXPECT_EQ(result.text.contains(u"Shown words"_s), c.shown) << result.text.toStdString();
        EXPECT_TRUE(result.warnings.isEmpty());
    }

    // Content scrolled out of view: below the window, inside a document, a scroll area or a pane larger
    // than the window.
    for (const QString& role : {u"AXWebArea"_s, u"AXScrollArea"_s, u"AXViewport"_s, u"AXGroup"_s}) {
        SCOPED_TRACE(role.toStdString());
        FakeAccessibilityGraph graph;
        const AccessibleRef label = graph.add(framed(elementOf(u"AXStaticText"_s, u"Scrolled words"_s), below));
        Element scroller = elementOf(role, {}, {}, {label});
        scroller.kind->document = role == u"AXWebArea"_s;
        scroller.frame = role == u"AXGroup"_s ? QRectF(110, 110, 300, 900) : QRectF(110, 110, 300, 300);
        const AccessibleRef root = graph.add(framed(elementOf(u"AXWindow"_s, u"Window"_s, {}, {graph.add(scroller)}), window));
        EXPECT_EQ(walkWindow(graph, root).text, u"Window\nScrolled words"_s);
    }
}

// Pages laid one over another at the same frame (a stack of tabs whose toolkit keeps the hidden ones in
// the tree as they were last shown): only the page the application finds at their middle is shown. It is
// asked once for the frame; where it cannot tell, or finds something else on top, every page stays.
TEST(AccessibilityShownText, OfPagesLaidOneOverAnotherOnlyTheOneOnTopIsRead)
{
    const QRectF window(0, 0, 700, 500);
    const QRectF page(0, 90, 700, 410);
    struct Case {
        const char* name;
        int onTop;  // the page, 0 or 1, inside which the application finds what is at the middle; -1: neither
        QString text;
    };
    const std::vector<Case> cases = {
        {"the first page read is hidden", 1, u"Second page words"_s},
        {"the second page read is hidden", 0, u"First page words"_s},
        {"something else on top", -1, u"First page words\nSecond page words"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeAccessibilityGraph graph;
        std::vector<AccessibleRef> views, pages, wrappers;
        for (const QString& words : {u"First page words"_s, u"Second page words"_s}) {
            views.push_back(graph.add(framed(elementOf(u"AXTextArea"_s, {}, words), page)));
            pages.push_back(graph.add(framed(elementOf(u"AXGroup"_s, {}, {}, {views.back()}), page)));
            wrappers.push_back(graph.add(elementOf(u"AXGroup"_s, {}, {}, {pages.back()})));  // a frameless stack page
        }
        const AccessibleRef stack = graph.add(framed(elementOf(u"AXGroup"_s, {}, {}, wrappers), page));
        const AccessibleRef root = graph.add(framed(elementOf(u"AXWindow"_s, {}, {}, {stack}), window));
        graph.element(views[0]).parent = pages[0];
        graph.element(views[1]).parent = pages[1];
        graph.element(pages[0]).parent = graph.element(pages[1]).parent = stack;
        for (const AccessibleRef& ref : {views[0], views[1], pages[0], pages[1]})
            graph.element(ref).atMiddle = c.onTop >= 0 ? views[c.onTop] : stack;

        const AccessibilityReadResult result = walkWindow(graph, root);
        EXPECT_EQ(result.text, c.text);
        bool preOrderIds = false;
        outline(result, &preOrderIds);
        EXPECT_TRUE(preOrderIds);
        const auto requests = graph.requests();
        EXPECT_EQ(std::count_if(requests.begin(), requests.end(),
                                [](const auto& r) { return r.operation == u"elementAtMiddle"_s; }),
                  1);
    }
}

// A document's child list its application did not answer in time, or answered with none of the children
// it counts, is asked for again while the walk has time; a document whose children still could not be
// read leaves the window's content unread. Other child lists are asked for once, and one that comes empty
// is taken as it is; one that went unanswered may have held the window's content, which then is unread too.
TEST(AccessibilityShownText, ADocumentsChildListIsAskedForAgain)
{
    struct Case {
        const char* name;
        bool document;
        int unanswered;  // how many of the element's child list requests go unanswered
        int empty;       // how many of the following ones are answered with no children
        Duration requestCost;
        int requests;
        bool read, noted, contentUnread;
    };
    const std::vector<Case> cases = {
        {"a document, answered the second time", true, 1, 0, 0ms, 2, true, false, false},
        {"a document, answered empty, then whole", true, 0, 2, 0ms, 3, true, false, false},
        {"a document, unanswered, then empty, then whole", true, 1, 1, 0ms, 3, true, false, false},
        {"a document, never answered", true, 99, 0, 0ms, 3, false, true, true},
        {"a document, always answered empty", true, 0, 99, 0ms, 3, false, true, true},
        // The first child list request takes all the walk's time.
        {"a document, answered empty with no time left", true, 0, 99, 6s, 1, false, true, true},
        {"a group, never answered", false, 99, 0, 0ms, 1, false, true, true},
        {"a group, answered empty", false, 0, 99, 0ms, 1, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeAccessibilityGraph graph;
        const AccessibleRef paragraph = graph.add(elementOf(u"AXStaticText"_s, u"Paragraph one"_s));
        Element holder = elementOf(c.document ? u"AXWebArea"_s : u"AXGroup"_s, {}, {}, {paragraph});
        holder.kind->document = c.document;
        holder.childCount = 1;
        const AccessibleRef content = graph.add(holder);
        const AccessibleRef root = graph.add(elementOf(u"AXWindow"_s, u"Window"_s, {}, {content}));
        int asked = 0;
        graph.onRequest = [&](const FakeAccessibilityGraph::Request& r) {
            if (r.operation != u"children"_s || r.element != content)
                return;
            ++asked;
            graph.element(content).children.clear();
            if (asked <= c.unanswered)
                graph.leaveUnanswered(1);
            else if (asked > c.unanswered + c.empty)
                graph.element(content).children = {paragraph};
            if (asked == 1)
                graph.setRequestCost(c.requestCost);
        };

        const AccessibilityReadResult result = walkWindow(graph, root);
        EXPECT_EQ(asked, c.requests);
        EXPECT_EQ(result.text.contains(u"Paragraph one"_s), c.read);
        EXPECT_EQ(result.warnings.contains(partialChildListsNote), c.noted);
        EXPECT_EQ(result.contentUnread, c.contentUnread);
    }
}

// A walk that ends, by its time budget or by requests unanswered in time, before it read any text of the
// window's content (a document, a text area) leaves that content unread, however much else it read: the
// capture then recognises the screenshot. One that read some of the content, or met nothing late, does not.
TEST(AccessibilityShownText, AWalkThatStopsBeforeTheContentLeavesItUnread)
{
    enum class Content { document, textArea, none };
    enum class Late { nothing, content, control };
    struct Case {
        const char* name;
        Content content;
        bool contentFirst;  // the content comes before the toolbar
        Late late;          // whose requests are answered after the time-out
        Duration requestCost;
        bool read, contentUnread;
        QString note;  // the partial tree's note
    };
    const QString noResponseNote =
        u"Some accessibility elements did not respond within the per-call timeout and were skipped."_s;
    const QString timeNote = u"Accessibility tree truncated after 6 seconds to keep the app responsive."_s;
    const std::vector<Case> cases = {
        {"a document that answers too late", Content::document, false, Late::content, 0ms, false, true,
         noResponseNote},
        {"a text area that answers too late", Content::textArea, false, Late::content, 0ms, false, true,
         noResponseNote},
        {"a late control after the document is read", Content::document, false, Late::control, 0ms, true, false,
         noResponseNote},
        {"a late control in a window without content", Content::none, false, Late::control, 0ms, false, true,
         noResponseNote},
        {"time runs out in the toolbar", Content::document, false, Late::nothing, 250ms, false, true, timeNote},
        {"time runs out after the document is read", Content::document, true, Late::nothing, 250ms, true, false,
         timeNote},
        {"time runs out after the text area is read", Content::textArea, true, Late::nothing, 250ms, true, false,
         timeNote},
        {"everything answers in time", Content::document, false, Late::nothing, 0ms, true, false, {}},
        {"a window without content, read whole", Content::none, false, Late::nothing, 0ms, false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeAccessibilityGraph graph;
        std::vector<AccessibleRef> controls;
        for (const QString& name : {u"Back"_s, u"Forward"_s, u"Reload"_s, u"Bold"_s, u"Italic"_s, u"Menu"_s,
                                    u"Zoom"_s, u"Share"_s})
            controls.push_back(graph.add(elementOf(u"AXButton"_s, name)));
        if (c.late == Late::control)
            graph.element(controls[2]).answerDelay = 1s;
        std::vector<AccessibleRef> children{graph.add(elementOf(u"AXToolbar"_s, {}, {}, controls))};
        if (c.content == Content::document) {
            Element document = elementOf(u"AXWebArea"_s, u"Long page"_s, {},
                                         {graph.add(elementOf(u"AXStaticText"_s, {}, u"Paragraph one"_s))});
            document.kind->document = true;
            children.push_back(graph.add(document));
        } else if (c.content == Content::textArea) {
            children.push_back(graph.add(elementOf(u"AXTextArea"_s, {}, u"Paragraph one"_s)));
        }
        if (c.content != Content::none && c.late == Late::content)
            graph.element(children.back()).answerDelay = 1s;
        if (c.contentFirst)
            std::reverse(children.begin(), children.end());
        const AccessibleRef window = graph.add(elementOf(u"AXWindow"_s, u"Window"_s, {}, children));
        graph.setRequestCost(c.requestCost);

        const AccessibilityReadResult result = walkWindow(graph, window);
        EXPECT_EQ(result.text.contains(u"Paragraph one"_s), c.read) << result.text.toStdString();
        EXPECT_EQ(result.contentUnread, c.contentUnread);
        if (c.note.isEmpty())
            EXPECT_TRUE(result.warnings.isEmpty()) << result.warnings.join(u' ').toStdString();
        else
            EXPECT_TRUE(result.warnings.contains(c.note)) << result.warnings.join(u' ').toStdString();
    }
}

// A request that went unanswered in time is never silent, also where the walk read on without missing it
// (an element's settable state, a part of its text): the tree is said to be partial.
TEST(AccessibilityShownText, ARequestUnansweredInTimeIsNeverSilent)
{
    FakeAccessibilityGraph graph;
    const AccessibleRef paragraph = graph.add(elementOf(u"AXStaticText"_s, {}, u"Paragraph one"_s));
    Element document = elementOf(u"AXWebArea"_s, u"Page"_s, {}, {paragraph});
    document.kind->document = true;
    const AccessibleRef window = graph.add(elementOf(u"AXWindow"_s, u"Window"_s, {}, {graph.add(document)}));
    graph.onRequest = [&](const FakeAccessibilityGraph::Request& r) {
        if (r.operation == u"isValueSettable"_s && r.element == paragraph)
            graph.leaveUnanswered(1);
    };

    const AccessibilityReadResult result = walkWindow(graph, window);
    EXPECT_TRUE(result.text.contains(u"Paragraph one"_s));
    EXPECT_FALSE(result.contentUnread) << "the content was read";
    EXPECT_EQ(result.warnings,
              QStringList{u"Some accessibility attributes could not be read; the tree is partial."_s});
}
