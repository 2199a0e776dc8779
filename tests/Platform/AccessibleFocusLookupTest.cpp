#include "Platform/AccessibleFocusLookup.h"

#include "Fakes/FakeAccessibilityGraph.h"

#include <gtest/gtest.h>

#include <map>

using namespace corvalume;
using namespace Qt::StringLiterals;

namespace {

// One application's focus as the accessibility interface would report it.
class FakeFocusReader final : public AccessibleFocusReading {
public:
    struct Element {
        std::optional<AccessibleRef> window;
        std::optional<bool> editable;
        std::optional<QString> role;
        std::optional<bool> valueSettable;
        std::optional<QString> subrole;
        std::optional<bool> protectedContent;
    };

    std::optional<AccessibleRef> focusedElement(qint32 pid) override
    {
        return pid == this->pid ? focused : std::nullopt;
    }
    std::optional<AccessibleRef> window(const AccessibleRef& element) override { return find(element).window; }
    std::optional<AccessibleRef> focusedWindow(qint32 pid) override
    {
        return pid == this->pid ? applicationWindow : std::nullopt;
    }
    std::optional<bool> isEditable(const AccessibleRef& element) override { return find(element).editable; }
    std::optional<QString> role(const AccessibleRef& element) override { return find(element).role; }
    std::optional<bool> isValueSettable(const AccessibleRef& element) override { return find(element).valueSettable; }
    std::optional<QString> subrole(const AccessibleRef& element) override { return find(element).subrole; }
    std::optional<bool> containsProtectedContent(const AccessibleRef& element) override
    {
        return find(element).protectedContent;
    }

    qint32 pid = 300;
    std::optional<AccessibleRef> focused;
    std::optional<AccessibleRef> applicationWindow;
    std::map<QString, Element> elements;  // by path

private:
    Element find(const AccessibleRef& element) const
    {
        auto it = elements.find(element.path);
        return it == elements.end() ? Element{} : it->second;
    }
};

const AccessibleRef field{u":1.5"_s, u"/org/a11y/atspi/accessible/12"_s};
const AccessibleRef otherField{u":1.5"_s, u"/org/a11y/atspi/accessible/13"_s};
const AccessibleRef frame{u":1.5"_s, u"/org/a11y/atspi/accessible/2"_s};
const AccessibleRef dialog{u":1.5"_s, u"/org/a11y/atspi/accessible/3"_s};

AssistedPasteTarget targetOf(const AccessibleRef& element, const AccessibleRef& window, qint32 pid = 300)
{
    return {pid, QVariant::fromValue(AccessibleFocusIdentity{element, window})};
}

TEST(AccessibleFocusLookup, FindsOnlyEditableFieldsThatAreNotSecret)
{
    using Element = FakeFocusReader::Element;
    struct Case {
        const char* name;
        Element element;
        bool isTarget;
    };
    const std::vector<Case> cases = {
        {"an editable text field", {frame, true, u"AXTextField"_s}, true},
        {"a text field that says it is not editable", {frame, false, u"AXTextField"_s}, false},
        {"a text field without an editable flag", {frame, std::nullopt, u"AXTextField"_s}, true},
        {"a text area without an editable flag", {frame, std::nullopt, u"AXTextArea"_s}, true},
        {"a combo box without an editable flag", {frame, std::nullopt, u"AXComboBox"_s}, true},
        {"another role with a settable value", {frame, std::nullopt, u"AXGroup"_s, true}, true},
        {"another role with a fixed value", {frame, std::nullopt, u"AXGroup"_s, false}, false},
        {"another role whose value cannot be asked about", {frame, std::nullopt, u"AXGroup"_s, std::nullopt}, false},
        {"no role and no editable flag", {frame, std::nullopt, std::nullopt, true}, false},
        {"a password field", {frame, true, u"AXTextField"_s, true, u"AXSecureTextField"_s}, false},
        {"a field showing protected content", {frame, true, u"AXTextField"_s, true, std::nullopt, true}, false},
        {"a field whose protection cannot be read", {frame, true, u"AXTextField"_s, true, std::nullopt, std::nullopt},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeFocusReader reader;
        reader.focused = field;
        reader.elements[field.path] = c.element;
        const auto found = AccessibleFocusLookup::target(reader, 300);
        EXPECT_EQ(found.has_value(), c.isTarget);
        if (found) {
            EXPECT_EQ(*found, targetOf(field, frame));
        }
    }
}

TEST(AccessibleFocusLookup, FallsBackToTheApplicationsFocusedWindow)
{
    FakeFocusReader reader;
    reader.focused = field;
    reader.elements[field.path] = {std::nullopt, true, u"AXTextField"_s};
    EXPECT_EQ(AccessibleFocusLookup::target(reader, 300), std::nullopt) << "no window at all";

    reader.applicationWindow = dialog;
    EXPECT_EQ(AccessibleFocusLookup::target(reader, 300), targetOf(field, dialog));

    reader.focused.reset();
    EXPECT_EQ(AccessibleFocusLookup::target(reader, 300), std::nullopt) << "no focused element";
}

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
    EXPECT_NE((AssistedPasteTarget{300, u"field"_s}), targetOf(field, frame)) << "identities of another kind";
}

TEST(AccessibleFocusLookup, ReadsThroughASessionOfTheAccessibilityClient)
{
    FakeAccessibilityGraph graph;
    const AccessibleRef window = graph.add();
    const AccessibleRef search = graph.add({.kind = AccessibleKind{.role = u"AXTextField"_s, .editable = true},
                                            .window = window});
    graph.element(window).focusedElement = search;
    graph.setFocusedWindow(300, window);

    EXPECT_EQ(AccessibleFocusLookup::target(graph, 300), targetOf(search, window));
    EXPECT_EQ(graph.openedTimeouts(), std::vector<Duration>{AccessibleFocusLookup::perCallTimeout})
        << "one session per lookup";
    EXPECT_EQ(AccessibleFocusLookup::target(graph, 301), std::nullopt) << "another process has no focused window";

    graph.element(search).kind->subrole = QString::fromUtf16(secureTextFieldRole);
    EXPECT_EQ(AccessibleFocusLookup::target(graph, 300), std::nullopt) << "a password field";
    graph.element(search).kind = AccessibleKind{.role = u"AXTextField"_s, .editable = false};
    EXPECT_EQ(AccessibleFocusLookup::target(graph, 300), std::nullopt) << "a field that is not editable";
}

}  // namespace
