// AT-SPI2 roles and states in the AX vocabulary.
#include "Platform/Linux/AtspiRoles.h"

#include <gtest/gtest.h>

#include <initializer_list>

using namespace corvalume;
using namespace corvalume::atspi;
using namespace Qt::StringLiterals;

namespace {

// Each state number s sets bit s of a 64-bit mask. The low 32 bits become the first word and the
// high 32 bits the second, so a state numbered 40 sets bit 8 of the second word. States must stay
// below 64, or the shift is undefined.
StateSet states(std::initializer_list<State> set)
{
    quint64 bits = 0;
    for (State s : set)
        bits |= quint64(1) << s;
    return StateSet(quint32(bits), quint32(bits >> 32));
}

// One row of the parameterised role table. The expected subrole is empty for every role but
// password text.
struct RoleCase {
    const char* name;
    quint32 role;
    StateSet states;
    QString axRole;
    QString subrole;
};

// The states change the role for the same number. A push button with a popup becomes AXMenuButton,
// and an expandable toggle button becomes a disclosure triangle. Text that is editable or
// single-line is a text field, multi-line and editable is a text area, and text with no states is
// static text. An editable combo box is AXComboBox, and otherwise a pop-up button. RoleInvalid and
// a number past the table both give AXUnknown rather than an empty role.
const RoleCase roleCases[] = {
    {"PushButton", RolePushButton, {}, u"AXButton"_s, {}},
    {"PushButtonWithPopup", RolePushButton, states({StateHasPopup}), u"AXMenuButton"_s, {}},
    {"PushButtonMenu", RolePushButtonMenu, {}, u"AXMenuButton"_s, {}},
    {"ToggleButton", RoleToggleButton, {}, u"AXCheckBox"_s, {}},
    {"Expander", RoleToggleButton, states({StateExpandable}), u"AXDisclosureTriangle"_s, {}},
    {"CheckBox", RoleCheckBox, {}, u"AXCheckBox"_s, {}},
    {"RadioButton", RoleRadioButton, {}, u"AXRadioButton"_s, {}},
    {"SingleLineText", RoleText, states({StateSingleLine}), u"AXTextField"_s, {}},
    {"EditableText", RoleText, states({StateEditable}), u"AXTextField"_s, {}},
    {"MultiLineText", RoleText, states({StateMultiLine, StateEditable}), u"AXTextArea"_s, {}},
    {"ReadOnlyText", RoleText, {}, u"AXStaticText"_s, {}},
    {"Entry", RoleEntry, {}, u"AXTextField"_s, {}},
    {"MultiLineEntry", RoleEntry, states({StateMultiLine}), u"AXTextArea"_s, {}},
    {"PasswordText", RolePasswordText, states({StateEditable}), u"AXTextField"_s, u"AXSecureTextField"_s},
    {"EditableComboBox", RoleComboBox, states({StateEditable}), u"AXComboBox"_s, {}},
    {"ComboBox", RoleComboBox, {}, u"AXPopUpButton"_s, {}},
    {"WebDocument", RoleDocumentWeb, {}, u"AXWebArea"_s, {}},
    {"Frame", RoleFrame, {}, u"AXWindow"_s, {}},
    {"Dialog", RoleDialog, {}, u"AXWindow"_s, {}},
    {"Filler", RoleFiller, {}, u"AXGroup"_s, {}},
    {"Label", RoleLabel, {}, u"AXStaticText"_s, {}},
    {"Link", RoleLink, {}, u"AXLink"_s, {}},
    {"Slider", RoleSlider, {}, u"AXSlider"_s, {}},
    {"SpinButton", RoleSpinButton, {}, u"AXIncrementor"_s, {}},
    {"PageTab", RolePageTab, {}, u"AXTab"_s, {}},
    {"TableCell", RoleTableCell, {}, u"AXCell"_s, {}},
    {"TreeTable", RoleTreeTable, {}, u"AXOutline"_s, {}},
    {"TableRowHasNoAxRoleOfItsOwn", 90, {}, u"AXTableRow"_s, {}},
    {"Invalid", RoleInvalid, {}, u"AXUnknown"_s, {}},
    {"NumberBeyondTheTable", 500, {}, u"AXUnknown"_s, {}},
};

// TEST_P needs a fixture type. This one is empty; its parameters come from
// INSTANTIATE_TEST_SUITE_P below.
class AtspiRoleMapping : public ::testing::TestWithParam<RoleCase> {};

TEST_P(AtspiRoleMapping, GivesTheAxRole)
{
    const RoleCase& c = GetParam();
    // Beyond role and subrole, only password text counts as a protected field. editable is always
    // filled in, never nullopt, and it follows the Editable state alone.
    const AccessibleKind kind = accessibleKind(c.role, c.states);
    EXPECT_EQ(kind.role, c.axRole);
    EXPECT_EQ(kind.subrole, c.subrole);
    EXPECT_EQ(isProtectedField(kind), c.role == RolePasswordText);
    EXPECT_EQ(kind.editable, std::optional(c.states.has(StateEditable)));
}

// The generator names each test after its case, so the names must be unique and made only of
// letters, digits and underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(Roles, AtspiRoleMapping, ::testing::ValuesIn(roleCases),
                         [](const ::testing::TestParamInfo<RoleCase>& info) { return info.param.name; });

TEST(AtspiRoleMapping, NoLiveElementGetsAnEmptyRole)
{
    // Sweeps role numbers 0 to 199, once with no states and once with a mix of states, so that no
    // number falls through to an empty role. The role number is streamed so a failure names it.
    for (quint32 role = 0; role < 200; ++role) {
        for (const StateSet& set : {StateSet(), states({StateEditable, StateMultiLine, StateHasPopup})})
            EXPECT_FALSE(accessibleKind(role, set).role.isEmpty()) << role;
    }
}

TEST(AtspiRoleMapping, SettableValues)
{
    struct Case {
        const char* name;
        quint32 role;
        StateSet states;
        bool hasValueInterface;
        bool settable;
    };
    // Editable text is settable without a value interface. A value-interface role needs Sensitive
    // and must not be ReadOnly: the enabled slider passes, but the read-only and stateless sliders
    // do not. A progress bar is never settable even with a value interface and Sensitive, and a
    // button without one is not settable either.
    const Case cases[] = {
        {"editable text", RoleText, states({StateEditable}), false, true},
        {"read-only text", RoleText, states({StateSensitive}), false, false},
        {"enabled slider", RoleSlider, states({StateSensitive, StateEnabled}), true, true},
        {"read-only slider", RoleSlider, states({StateSensitive, StateReadOnly}), true, false},
        {"insensitive slider", RoleSlider, {}, true, false},
        {"progress bar", RoleProgressBar, states({StateSensitive, StateEnabled}), true, false},
        {"button", RolePushButton, states({StateSensitive, StateEnabled}), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isValueSettable(c.role, c.states, c.hasValueInterface), c.settable);
    }
}

TEST(AtspiRoleMapping, OnOffControlsHaveANumericValue)
{
    // Check boxes, radio buttons and toggle buttons give "1" when Checked and "0" otherwise. Any
    // other role gives an empty result, even when Checked.
    EXPECT_EQ(toggleValue(RoleCheckBox, states({StateChecked})), u"1"_s);
    EXPECT_EQ(toggleValue(RoleRadioButton, {}), u"0"_s);
    EXPECT_EQ(toggleValue(RoleToggleButton, states({StateChecked})), u"1"_s);
    EXPECT_FALSE(toggleValue(RolePushButton, states({StateChecked})));
}

TEST(AtspiVisibility, StatesDecideWhatTheUserCanSee)
{
    struct Case {
        const char* name;
        quint32 role;
        StateSet states;
        Visibility visibility;
    };
    // Visible decides shown versus hidden, and Showing alone does not: a label scrolled out of
    // view is shown, while one showing but not Visible is hidden. A visible, showing menu that is
    // neither Selected nor Expanded is shown but hides its children. Menus and menu items that are
    // Visible but not Showing are hidden. An unselected page tab hides its children. An empty
    // state set counts as shown.
    const Case cases[] = {
        {"showing widget", RolePushButton, states({StateVisible, StateShowing}), Visibility::shown},
        {"scrolled out of view", RoleLabel, states({StateVisible}), Visibility::shown},
        {"marked invisible", RolePanel, states({StateEnabled, StateSensitive}), Visibility::hidden},
        {"invisible though showing", RoleLabel, states({StateShowing}), Visibility::hidden},
        {"closed menu", RoleMenu, states({StateVisible, StateShowing, StateEnabled}), Visibility::childrenHidden},
        {"selected menu", RoleMenu, states({StateVisible, StateShowing, StateSelected}), Visibility::shown},
        {"expanded menu", RoleMenu, states({StateVisible, StateShowing, StateExpanded}), Visibility::shown},
        {"closed combo box menu", RoleMenu, states({StateEnabled}), Visibility::hidden},
        {"submenu of a closed menu", RoleMenu, states({StateVisible, StateEnabled}), Visibility::hidden},
        {"item of a closed menu", RoleMenuItem, states({StateVisible, StateEnabled}), Visibility::hidden},
        {"check item of a closed menu", RoleCheckMenuItem, states({StateVisible}), Visibility::hidden},
        {"radio item of a closed menu", RoleRadioMenuItem, states({StateVisible}), Visibility::hidden},
        {"item of an open menu", RoleMenuItem, states({StateVisible, StateShowing}), Visibility::shown},
        {"selected page tab", RolePageTab, states({StateVisible, StateShowing, StateSelected}), Visibility::shown},
        {"other page tab", RolePageTab, states({StateVisible, StateShowing}), Visibility::childrenHidden},
        {"menu bar", RoleMenuBar, states({StateVisible, StateShowing}), Visibility::shown},
        {"states unknown", RoleMenu, {}, Visibility::shown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(visibility(c.role, c.states), c.visibility);
        const AccessibleKind kind = accessibleKind(c.role, c.states);
        // AccessibleKind's hidden and childrenHidden flags mirror the three outcomes of
        // visibility(), so at most one of them is set.
        EXPECT_EQ(kind.hidden, c.visibility == Visibility::hidden);
        EXPECT_EQ(kind.childrenHidden, c.visibility == Visibility::childrenHidden);
    }
}

TEST(AtspiVisibility, DocumentsNotShowingAreUnshown)
{
    struct Case {
        const char* name;
        quint32 role;
        StateSet states;
        bool document;
        bool unshown;
    };
    // Document roles that are Visible but not Showing are unshown. A showing document is not, and
    // neither is a non-document section scrolled out of view. A document with an empty state set
    // is not unshown.
    const Case cases[] = {
        {"selected tab's page", RoleDocumentWeb, states({StateVisible, StateShowing}), true, false},
        {"background tab's page", RoleDocumentWeb, states({StateVisible}), true, true},
        {"office document", RoleDocumentText, states({StateVisible, StateShowing}), true, false},
        {"document frame not showing", RoleDocumentFrame, states({StateVisible}), true, true},
        {"spreadsheet not showing", RoleDocumentSpreadsheet, states({StateVisible}), true, true},
        {"paragraph scrolled out of view", RoleSection, states({StateVisible}), false, false},
        {"document's states unknown", RoleDocumentWeb, {}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isUnshownDocument(c.role, c.states), c.unshown);
        const AccessibleKind kind = accessibleKind(c.role, c.states);
        EXPECT_EQ(kind.document, c.document);
        EXPECT_EQ(kind.documentUnshown, c.unshown);
        // An unshown document is flagged through documentUnshown, never through hidden.
        EXPECT_FALSE(kind.hidden) << "a visible element is not hidden as such";
    }
}

TEST(AtspiStateSet, ReadsBothWords)
{
    // A state of 32 or more lives in the second word at bit (state − 32), which the construction
    // assumes holds for StateHasPopup.
    const StateSet set(quint32(1) << StateEditable, quint32(1) << (StateHasPopup - 32));
    EXPECT_TRUE(set.has(StateEditable));
    EXPECT_TRUE(set.has(StateHasPopup));
    EXPECT_FALSE(set.has(StateReadOnly));
}

}  // namespace
