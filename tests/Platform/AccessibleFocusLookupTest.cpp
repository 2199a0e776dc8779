/*
 * Tests AccessibleFocusLookup. From a process's focused accessible element, it decides whether
 * there is a field a paste can go to, and keeps an AccessibleFocusIdentity inside an
 * AssistedPasteTarget. FakeFocusReader answers the AccessibleFocusReading calls from a map of
 * elements by path. DocumentFocus builds a document tree on that map to test how parts of one
 * document share a destination, when and where the caret goes back after a pasted picture is
 * selected, and how fieldChange compares identities taken before and after a paste. The last tests
 * use FakeAccessibilityGraph to check session timeouts, retries of unanswered requests within a
 * budget, and returning the caret.
 */
#include "Platform/AccessibleFocusLookup.h"

#include "Fakes/FakeAccessibilityGraph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

using namespace corvalume;
using namespace Qt::StringLiterals;

namespace {

// One application's focus as the accessibility interface would report it.
class FakeFocusReader final : public AccessibleFocusReading {
public:
    // An attribute left empty reads as the interface giving no answer for it.
    struct Element {
        std::optional<AccessibleRef> window;
        std::optional<bool> editable;
        std::optional<QString> role;
        std::optional<bool> valueSettable;
        std::optional<QString> subrole;
        std::optional<bool> protectedContent;
        std::optional<AccessibleRef> parent;
        std::optional<AccessibleCaret> caret;
    };

    std::optional<AccessibleRef> focusedElement(qint32 pid) override
    {
        // Only the configured process has a focused element; any other pid gets none.
        return pid == this->pid ? focused : std::nullopt;
    }
    std::optional<AccessibleRef> window(const AccessibleRef& element) override { return find(element).window; }
    std::optional<AccessibleRef> focusedWindow(qint32 pid) override
    {
        return pid == this->pid ? applicationWindow : std::nullopt;
    }
    std::optional<AccessibleRef> parent(const AccessibleRef& element) override { return find(element).parent; }
    // Scans every element for those whose parent is the given one, keeps at most `maximum`, and
    // gives each the service of the element asked about.
    std::optional<std::vector<AccessibleRef>> children(const AccessibleRef& element, int maximum) override
    {
        std::vector<AccessibleRef> found;
        for (const auto& [path, e] : elements) {
            if (e.parent == element && int(found.size()) < maximum)
                found.push_back({element.service, path});
        }
        // In the order the application lists them: by their number.
        std::sort(found.begin(), found.end(), [](const AccessibleRef& a, const AccessibleRef& b) {
            // Sorts by the number after the last slash, so ".../9" comes before ".../18", which
            // plain string order would reverse.
            return a.path.section(u'/', -1).toInt() < b.path.section(u'/', -1).toInt();
        });
        return found;
    }
    std::optional<bool> isEditable(const AccessibleRef& element) override { return find(element).editable; }
    std::optional<QString> role(const AccessibleRef& element) override { return find(element).role; }
    std::optional<bool> isValueSettable(const AccessibleRef& element) override { return find(element).valueSettable; }
    std::optional<QString> subrole(const AccessibleRef& element) override { return find(element).subrole; }
    std::optional<bool> containsProtectedContent(const AccessibleRef& element) override
    {
        return find(element).protectedContent;
    }
    std::optional<AccessibleCaret> caret(const AccessibleRef& element) override
    {
        // An element in `gone` gives no caret, while its other attributes still read from the map.
        return gone.contains(element.path) ? std::nullopt : find(element).caret;
    }
    bool setCaretOffset(const AccessibleRef& element, int offset) override
    {
        // Every call is recorded, even when the application refuses the move; the return value
        // comes from movesCaret.
        caretMoves.emplace_back(element, offset);
        return movesCaret;
    }

    // The process the tests look up; any other pid has no focus.
    qint32 pid = 300;
    std::optional<AccessibleRef> focused;
    std::optional<AccessibleRef> applicationWindow;
    std::map<QString, Element> elements;  // by path
    bool movesCaret = true;
    std::vector<std::pair<AccessibleRef, int>> caretMoves;
    std::set<QString> gone;  // elements that no longer answer

private:
    Element find(const AccessibleRef& element) const
    {
        auto it = elements.find(element.path);
        // An unknown path gives an Element with every attribute absent.
        return it == elements.end() ? Element{} : it->second;
    }
};

// All these references share one service and differ only in the number of their path.
const AccessibleRef field{u":1.5"_s, u"/org/a11y/atspi/accessible/12"_s};
const AccessibleRef otherField{u":1.5"_s, u"/org/a11y/atspi/accessible/13"_s};
const AccessibleRef frame{u":1.5"_s, u"/org/a11y/atspi/accessible/2"_s};
const AccessibleRef dialog{u":1.5"_s, u"/org/a11y/atspi/accessible/3"_s};

// Builds the expected target for an element that is its own destination, in the given window, with
// no caret.
AssistedPasteTarget targetOf(const AccessibleRef& element, const AccessibleRef& window, qint32 pid = 300)
{
    return {pid, QVariant::fromValue(AccessibleFocusIdentity{element, window, element})};
}

AccessibleFocusIdentity identityOf(const std::optional<AssistedPasteTarget>& target)
{
    // With no target, a default identity is returned so that its fields can be read without a
    // check.
    return target ? target->focusIdentity.value<AccessibleFocusIdentity>() : AccessibleFocusIdentity{};
}

TEST(AccessibleFocusLookup, FindsOnlyEditableFieldsThatAreNotSecret)
{
    using Element = FakeFocusReader::Element;
    struct Case {
        const char* name;
        Element element;
        bool isTarget;
        bool textOnly = false;  // a field that holds text alone, never a picture
    };
    // The fields in order are window, editable, role, valueSettable, subrole and protectedContent.
    // Text roles pass with no editable flag and hold text only. Other roles need an editable flag
    // or a settable value. A secure subrole or protected content rejects the field, but unreadable
    // protection does not.
    const std::vector<Case> cases = {
        {"an editable text field", {frame, true, u"AXTextField"_s}, true, true},
        {"a text field that says it is not editable", {frame, false, u"AXTextField"_s}, false},
        {"a text field without an editable flag", {frame, std::nullopt, u"AXTextField"_s}, true, true},
        {"a text area without an editable flag", {frame, std::nullopt, u"AXTextArea"_s}, true, true},
        {"a combo box without an editable flag", {frame, std::nullopt, u"AXComboBox"_s}, true, true},
        {"another role with a settable value", {frame, std::nullopt, u"AXGroup"_s, true}, true},
        {"an editable part of a web page", {frame, true, u"AXGroup"_s}, true},
        {"another role with a fixed value", {frame, std::nullopt, u"AXGroup"_s, false}, false},
        {"another role whose value cannot be asked about", {frame, std::nullopt, u"AXGroup"_s, std::nullopt}, false},
        {"no role and no editable flag", {frame, std::nullopt, std::nullopt, true}, false},
        {"a password field", {frame, true, u"AXTextField"_s, true, u"AXSecureTextField"_s}, false},
        {"a field showing protected content", {frame, true, u"AXTextField"_s, true, std::nullopt, true}, false},
        {"a field whose protection cannot be read", {frame, true, u"AXTextField"_s, true, std::nullopt, std::nullopt},
         true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeFocusReader reader;
        reader.focused = field;
        reader.elements[field.path] = c.element;
        const auto found = AccessibleFocusLookup::target(reader, 300);
        EXPECT_EQ(found.has_value(), c.isTarget);
        if (found) {
            // The target names the field itself, in its own window frame.
            EXPECT_EQ(*found, targetOf(field, frame));
            EXPECT_EQ(identityOf(found).textOnly, c.textOnly);
        }
    }
}

// The element reports no window, so the lookup must take the application's focused window instead.
TEST(AccessibleFocusLookup, FallsBackToTheApplicationsFocusedWindow)
{
    FakeFocusReader reader;
    reader.focused = field;
    reader.elements[field.path] = {std::nullopt, true, u"AXTextField"_s};
    EXPECT_EQ(AccessibleFocusLookup::target(reader, 300), std::nullopt) << "no window at all";

    reader.applicationWindow = dialog;
    EXPECT_EQ(AccessibleFocusLookup::target(reader, 300), targetOf(field, dialog));

    // A window alone is not enough: without a focused element there is no target.
    reader.focused.reset();
    EXPECT_EQ(AccessibleFocusLookup::target(reader, 300), std::nullopt) << "no focused element";
}

// Repeating a lookup on the same field in the same window gives an equal target.
TEST(AccessibleFocusLookup, TargetsAreEqualForTheSameFieldInTheSameWindow)
{
    FakeFocusReader reader;
    reader.focused = field;
    reader.elements[field.path] = {frame, true, u"AXTextField"_s};
    reader.elements[otherField.path] = {frame, true, u"AXTextField"_s};
    const auto first = AccessibleFocusLookup::target(reader, 300);
    ASSERT_TRUE(first);
    EXPECT_EQ(AccessibleFocusLookup::target(reader, 300), first);

    reader.focused = otherField;
    EXPECT_NE(AccessibleFocusLookup::target(reader, 300), first) << "focus moved to another field";

    reader.focused = field;
    reader.elements[field.path].window = dialog;
    EXPECT_NE(AccessibleFocusLookup::target(reader, 300), first) << "the field is in another window";

    EXPECT_NE(targetOf(field, frame, 301), targetOf(field, frame)) << "another process";
    // An identity held as a string rather than an AccessibleFocusIdentity never equals one that
    // is.
    EXPECT_NE((AssistedPasteTarget{300, u"field"_s}), targetOf(field, frame)) << "identities of another kind";
}

// A word processor's window as it shows over the accessibility interface: an editable document in a
// scroll pane holds a paragraph with the caret and, once pasted, a picture that the application selects
// and focuses; a find field sits in a tool bar beside it, and a dialog has a field of its own.
class DocumentFocus : public ::testing::Test {
protected:
    // Tree: pane 20 holds document 21, which holds paragraph 22 (caret 5 of 11) and picture 23.
    // Toolbar 24 holds find field 25 and button 26, and dialog field 27 sits in the dialog.
    // Neither the pane nor the toolbar has a parent set.
    DocumentFocus()
    {
        using Element = FakeFocusReader::Element;
        reader.elements[pane.path] = Element{.window = frame, .editable = false, .role = u"AXScrollArea"_s};
        reader.elements[document.path] =
            Element{.window = frame, .editable = true, .role = u"AXTextArea"_s, .parent = pane};
        reader.elements[paragraph.path] = Element{.window = frame, .editable = true, .role = u"AXTextArea"_s,
                                                  .parent = document, .caret = AccessibleCaret{5, 11}};
        reader.elements[picture.path] =
            Element{.window = frame, .editable = true, .role = u"AXImage"_s, .parent = document};
        reader.elements[toolBar.path] = Element{.window = frame, .editable = false, .role = u"AXToolbar"_s};
        reader.elements[findField.path] = Element{.window = frame, .editable = true, .role = u"AXTextField"_s,
                                                  .parent = toolBar, .caret = AccessibleCaret{0, 0}};
        reader.elements[button.path] =
            Element{.window = frame, .editable = false, .role = u"AXButton"_s, .parent = toolBar};
        reader.elements[dialogField.path] = Element{.window = dialog, .editable = true, .role = u"AXTextField"_s,
                                                    .parent = dialog, .caret = AccessibleCaret{0, 0}};
    }

    // Moves the focus to the element and looks up process 300.
    std::optional<AssistedPasteTarget> focusOn(const AccessibleRef& element)
    {
        reader.focused = element;
        return AccessibleFocusLookup::target(reader, 300);
    }

    // The numbers give the order in which children sort, since the reader orders children by this
    // number.
    static AccessibleRef ref(int n) { return {u":1.5"_s, u"/org/a11y/atspi/accessible/%1"_s.arg(n)}; }
    const AccessibleRef pane = ref(20), document = ref(21), paragraph = ref(22), picture = ref(23), toolBar = ref(24),
                        findField = ref(25), button = ref(26), dialogField = ref(27);
    FakeFocusReader reader;
};

TEST_F(DocumentFocus, TheFocusMovingBetweenThePartsOfOneDocumentStaysWithTheDestination)
{
    // The paragraph's destination is the editable document around it, while the element and the
    // caret stay the paragraph's own.
    const std::optional<AssistedPasteTarget> pasted = focusOn(paragraph);
    ASSERT_TRUE(pasted);
    EXPECT_EQ(identityOf(pasted).destination, document);
    EXPECT_EQ(identityOf(pasted).element, paragraph);
    EXPECT_EQ(identityOf(pasted).caret, (AccessibleCaret{5, 11}));

    struct Case {
        const char* name;
        AccessibleRef focus;
        std::optional<bool> pictureEditable;  // when set, what the picture says of itself
        bool sameDestination;
    };
    const std::vector<Case> cases = {
        {"the picture the application selected after pasting it", picture, std::nullopt, true},
        {"a picture that says it is not editable", picture, false, true},
        {"a field beside the document", findField, std::nullopt, false},
        {"a field of a dialog", dialogField, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The picture's editable flag stays changed for later cases, but none of those focuses the
        // picture.
        if (c.pictureEditable)
            reader.elements[picture.path].editable = *c.pictureEditable;
        const std::optional<AssistedPasteTarget> found = focusOn(c.focus);
        ASSERT_TRUE(found);
        // Targets compare by destination, not by the focused element: the picture inside the
        // document equals the paragraph's target.
        EXPECT_EQ(found == pasted, c.sameDestination);
        EXPECT_EQ(identityOf(found).element, c.focus);
    }
    // The find field's toolbar is not editable, so the field is its own destination.
    EXPECT_EQ(identityOf(focusOn(findField)).destination, findField) << "a field outside any document is its own";
    // Neither the button nor the toolbar above it is editable, so there is no target.
    EXPECT_EQ(focusOn(button), std::nullopt) << "nothing editable in or around the button";
}

TEST_F(DocumentFocus, TheCaretGoesBackAfterWhatWasPasted)
{
    const AccessibleFocusIdentity pasted = identityOf(focusOn(paragraph));
    // The same identity before and after means the focus stayed, so there is nothing to put back.
    EXPECT_FALSE(AccessibleFocusLookup::needsCaretReturn(pasted, pasted)) << "the focus stayed in the text";
    // The focus moved from the paragraph, which had a caret, to the picture, so the caret should
    // go back.
    EXPECT_TRUE(AccessibleFocusLookup::needsCaretReturn(pasted, identityOf(focusOn(picture))));
    reader.elements[document.path].caret = AccessibleCaret{3, 9};
    // The document now shows a caret of its own, 3 of 9, so the application has already placed the
    // caret in text and no return is needed.
    EXPECT_FALSE(AccessibleFocusLookup::needsCaretReturn(pasted, identityOf(focusOn(document))))
        << "the application put its caret into other text of the document";
    // At paste time the paragraph showed an offset of -1, so there is no position to return to.
    reader.elements[paragraph.path].caret = AccessibleCaret{-1, 11};
    EXPECT_FALSE(AccessibleFocusLookup::needsCaretReturn(identityOf(focusOn(paragraph)), identityOf(focusOn(picture))))
        << "no caret to go back to";

    // The picture's identity is taken once and reused, as it would be after the paste.
    const AccessibleFocusIdentity selected = identityOf(focusOn(picture));
    struct Case {
        const char* name;
        std::optional<AccessibleCaret> paragraphNow;
        bool applicationMovesIt;
        std::optional<int> offset;  // where the caret goes; none: nowhere
    };
    // The offset is the old caret plus the change in length, never below 0. For 11 to 11 that is
    // 5; for 11 to 12 it is 5+1=6; for 11 to 2 it is 5-9=-4, which becomes 0.
    const std::vector<Case> cases = {
        {"a picture beside the text", AccessibleCaret{-1, 11}, true, 5},
        {"a picture in the line, as one character", AccessibleCaret{-1, 12}, true, 6},
        {"text gone meanwhile", AccessibleCaret{-1, 2}, true, 0},
        {"the paragraph no longer answers, and the document has no other text", std::nullopt, true, std::nullopt},
        {"the application does not move it", AccessibleCaret{-1, 11}, false, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reader.elements[paragraph.path].caret = c.paragraphNow;
        reader.movesCaret = c.applicationMovesIt;
        reader.caretMoves.clear();
        // The move is still attempted when the application refuses it, but the result is true only
        // when it is accepted.
        EXPECT_EQ(AccessibleFocusLookup::returnCaret(reader, pasted, selected), c.offset && c.applicationMovesIt);
        const std::vector<std::pair<AccessibleRef, int>> moved =
            c.offset ? std::vector{std::pair(paragraph, *c.offset)} : std::vector<std::pair<AccessibleRef, int>>{};
        EXPECT_EQ(reader.caretMoves, moved);
    }
}

// A picture pasted in place of selected text: the application makes the document's text anew around it, and
// the paragraph the caret was in no longer answers. The caret goes to the end of the nearest text before the
// picture, where the picture is anchored, else after it.
TEST_F(DocumentFocus, TheCaretIsFoundAgainInTextMadeAnewAroundThePicture)
{
    const AccessibleFocusIdentity pasted = identityOf(focusOn(paragraph));
    const AccessibleFocusIdentity selected = identityOf(focusOn(picture));
    // The paragraph stops giving a caret, as if the application had replaced it.
    reader.gone.insert(paragraph.path);
    using Element = FakeFocusReader::Element;
    // Listed in the document, as the application numbers them: the new text before the picture, the old
    // paragraph (gone), the picture, the new text after it.
    const AccessibleRef before = ref(18), after = ref(40);
    struct Case {
        const char* name;
        // In each case the move goes to the end of the chosen text, its length: 0 or 7 before the
        // picture, or 4 after it.
        std::optional<AccessibleCaret> textBefore, textAfter;  // what the new texts show; none: no such text
        std::optional<std::pair<AccessibleRef, int>> moved;
    };
    const std::vector<Case> cases = {
        {"the text the picture is anchored in", AccessibleCaret{-1, 0}, AccessibleCaret{-1, 4}, std::pair(before, 0)},
        {"a paragraph of text before it", AccessibleCaret{-1, 7}, std::nullopt, std::pair(before, 7)},
        {"only text after it", std::nullopt, AccessibleCaret{-1, 4}, std::pair(after, 4)},
        {"no text at all", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reader.caretMoves.clear();
        // Both new texts are removed each round, so no case inherits the previous one's texts.
        reader.elements.erase(before.path);
        reader.elements.erase(after.path);
        if (c.textBefore)
            reader.elements[before.path] = Element{.window = frame, .editable = true, .role = u"AXTextArea"_s,
                                                   .parent = document, .caret = c.textBefore};
        if (c.textAfter)
            reader.elements[after.path] = Element{.window = frame, .editable = true, .role = u"AXTextArea"_s,
                                                  .parent = document, .caret = c.textAfter};
        // returnCaret reports true exactly when it made a move.
        EXPECT_EQ(AccessibleFocusLookup::returnCaret(reader, pasted, selected), c.moved.has_value());
        using Moves = std::vector<std::pair<AccessibleRef, int>>;
        EXPECT_EQ(reader.caretMoves, c.moved ? Moves{*c.moved} : Moves{});
    }
}

// What a look-up after a paste shows against one before it.
TEST_F(DocumentFocus, TellsWhatArrivedInTheField)
{
    using Change = AssistedPasteField::Change;
    const AccessibleFocusIdentity before = identityOf(focusOn(paragraph));  // caret 5 of 11
    struct Case {
        const char* name;
        AccessibleRef focus;
        std::optional<AccessibleCaret> caret;  // the focused element's, after
        Change change;
    };
    // Measured against 5 of 11: {9,15} and {6,12} grow the text and so count as content added.
    // {2,8} shrinks it and {9,11} keeps its length with the caret further on, and both count as a
    // moved caret. A different element of the same document counts as a selected part or new
    // content, while a field outside the document cannot be read.
    const std::vector<Case> cases = {
        {"nothing new", paragraph, AccessibleCaret{5, 11}, Change::unchanged},
        {"text inserted", paragraph, AccessibleCaret{9, 15}, Change::contentAdded},
        {"a picture as one character", paragraph, AccessibleCaret{6, 12}, Change::contentAdded},
        {"the selection taken away", paragraph, AccessibleCaret{2, 8}, Change::caretMoved},
        {"as much text in place of a selection", paragraph, AccessibleCaret{9, 11}, Change::caretMoved},
        {"the picture selected", picture, std::nullopt, Change::partSelected},
        {"a new paragraph a line break began", document, AccessibleCaret{0, 3}, Change::contentAdded},
        {"a field beside the document", findField, AccessibleCaret{0, 0}, Change::unreadable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the focused element's caret changes for the case; the paragraph is reset below, so
        // each case compares against 5 of 11 again.
        reader.elements[c.focus.path].caret = c.caret;
        const std::optional<AssistedPasteTarget> now = focusOn(c.focus);
        ASSERT_TRUE(now);
        EXPECT_EQ(AccessibleFocusLookup::fieldChange(before, identityOf(now)).change, c.change);
        // A caret counts as shown only when the element after the paste has one and the change
        // could be read.
        EXPECT_EQ(AccessibleFocusLookup::fieldChange(before, identityOf(now)).caretShown,
                  c.caret.has_value() && c.change != Change::unreadable);
        reader.elements[paragraph.path].caret = AccessibleCaret{5, 11};
    }
    // When no field is found after the paste, the change cannot be read.
    EXPECT_EQ(AccessibleFocusLookup::fieldChange(before, std::nullopt).change, Change::unreadable) << "no field found";
}

// An editable text field right inside `window`.
AccessibleRef addTextField(FakeAccessibilityGraph& graph, const AccessibleRef& window)
{
    // The window is both the field's window and its parent.
    return graph.add(
        {.kind = AccessibleKind{.role = u"AXTextField"_s, .editable = true}, .window = window, .parent = window});
}

// Here the focused element is stored on the window element, and the process's focused window leads
// to it.
TEST(AccessibleFocusLookup, ReadsThroughASessionOfTheAccessibilityClient)
{
    FakeAccessibilityGraph graph;
    const AccessibleRef window = graph.add();
    const AccessibleRef search = addTextField(graph, window);
    graph.element(window).focusedElement = search;
    graph.setFocusedWindow(300, window);

    EXPECT_EQ(AccessibleFocusLookup::target(graph, 300), targetOf(search, window));
    // Each lookup opens exactly one session, with the per-call timeout.
    EXPECT_EQ(graph.openedTimeouts(), std::vector<Duration>{AccessibleFocusLookup::perCallTimeout})
        << "one session per lookup";
    EXPECT_EQ(AccessibleFocusLookup::target(graph, 301), std::nullopt) << "another process has no focused window";

    // The subrole is set from the shared secure-field constant that the lookup checks.
    graph.element(search).kind->subrole = QString::fromUtf16(secureTextFieldRole);
    EXPECT_EQ(AccessibleFocusLookup::target(graph, 300), std::nullopt) << "a password field";
    graph.element(search).kind = AccessibleKind{.role = u"AXTextField"_s, .editable = false};
    EXPECT_EQ(AccessibleFocusLookup::target(graph, 300), std::nullopt) << "a field that is not editable";
}

TEST(AccessibleFocusLookup, AsksABusyApplicationAgainWithinABudget)
{
    // As a word processor shows it: the application lists its window under one reference, and the
    // focused element's ancestors lead to it under another.
    FakeAccessibilityGraph graph;
    // Every unanswered request moves the graph's clock on by one per-call timeout.
    graph.setRequestCost(AccessibleFocusLookup::perCallTimeout);  // an unanswered request waits this long
    const AccessibleRef listed = graph.add();
    const AccessibleRef window = graph.add();
    const AccessibleRef search = addTextField(graph, window);
    graph.element(listed).focusedElement = search;
    // The application lists `listed` as its focused window, but the field's own window is
    // `window`, and the target must use the latter.
    graph.setFocusedWindow(300, listed);

    // The first three requests go unanswered; the lookup must retry until one is answered.
    graph.leaveUnanswered(3);
    EXPECT_EQ(AccessibleFocusLookup::target(graph, 300, graph.clock()), targetOf(search, window))
        << "found once the application answers";
    EXPECT_GT(graph.openedTimeouts().size(), 1u) << "asked again, on a new session";

    bool firstClimb = true;
    // Only the first "window" request is left unanswered, so falling back to the listed window
    // would give the wrong target.
    graph.onRequest = [&](const FakeAccessibilityGraph::Request& request) {
        if (request.operation == u"window"_s && std::exchange(firstClimb, false))
            graph.leaveUnanswered(1);
    };
    EXPECT_EQ(AccessibleFocusLookup::target(graph, 300, graph.clock()), targetOf(search, window))
        << "not what was found while the element's own window went unanswered";
    graph.onRequest = nullptr;

    // In effect every request goes unanswered. The lookup gives up after at least the busy budget,
    // and no later than two per-call timeouts past it.
    graph.leaveUnanswered(1 << 20);
    const MonotonicClock::time_point busyFrom = graph.now();
    EXPECT_EQ(AccessibleFocusLookup::target(graph, 300, graph.clock()), std::nullopt);
    EXPECT_GE(graph.now() - busyFrom, AccessibleFocusLookup::busyApplicationBudget);
    EXPECT_LE(graph.now() - busyFrom, AccessibleFocusLookup::busyApplicationBudget + 2 * AccessibleFocusLookup::perCallTimeout);

    // The answers come back, but the field is no longer editable; an answered lookup with no
    // target opens only one session.
    graph.leaveUnanswered(0);
    graph.element(search).kind->editable = false;
    const size_t sessions = graph.openedTimeouts().size();
    EXPECT_EQ(AccessibleFocusLookup::target(graph, 300, graph.clock()), std::nullopt);
    EXPECT_EQ(graph.openedTimeouts().size(), sessions + 1) << "an answered lookup without a target is not repeated";
}

TEST(AccessibleFocusLookup, PutsTheCaretBackThroughASessionOfItsOwn)
{
    FakeAccessibilityGraph graph;
    const AccessibleRef window = graph.add();
    const AccessibleKind editable{.role = u"AXTextArea"_s, .editable = true};
    const AccessibleRef document = graph.add({.kind = editable, .window = window, .parent = window});
    const AccessibleRef paragraph = graph.add(
        {.kind = editable, .window = window, .parent = document, .caret = AccessibleCaret{0, 0}});
    const AccessibleRef picture = graph.add(
        {.kind = AccessibleKind{.role = u"AXImage"_s, .editable = true}, .window = window, .parent = document});
    graph.setFocusedWindow(300, window);
    graph.element(window).focusedElement = paragraph;
    const std::optional<AssistedPasteTarget> pasted = AccessibleFocusLookup::target(graph, 300);
    ASSERT_TRUE(pasted);

    graph.element(window).focusedElement = picture;
    // The focus is now on the picture and the paragraph shows no caret. The target still equals
    // the pasted one because the destination is the same document.
    graph.element(paragraph).caret = AccessibleCaret{-1, 0};
    const std::optional<AssistedPasteTarget> selected = AccessibleFocusLookup::target(graph, 300);
    ASSERT_EQ(selected, pasted);
    ASSERT_TRUE(AccessibleFocusLookup::needsCaretReturn(identityOf(pasted), identityOf(selected)));

    // The caret return opens its own session, with its own timeout rather than the per-call one.
    EXPECT_TRUE(AccessibleFocusLookup::returnCaret(graph, identityOf(pasted), identityOf(selected)));
    EXPECT_EQ(graph.openedTimeouts().back(), AccessibleFocusLookup::caretReturnTimeout);
    // After the return, the window's focus is the paragraph again and a new lookup reads its caret
    // as 0 of 0.
    EXPECT_EQ(graph.element(window).focusedElement, paragraph) << "the focus is back in the text";
    EXPECT_EQ(identityOf(AccessibleFocusLookup::target(graph, 300)).caret, (AccessibleCaret{0, 0}));
}

}  // namespace
