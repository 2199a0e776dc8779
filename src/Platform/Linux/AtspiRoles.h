#pragma once

#include "Platform/AccessibleKind.h"

#include <QtGlobal>

#include <optional>

// AT-SPI2 roles and states as they travel on the accessibility bus, and their translation into the AX
// vocabulary of the rest of the system.
namespace corvalume::atspi {

// The AT-SPI2 role numbers this translation looks at (AtspiRole).
enum Role : quint32 {
    RoleInvalid = 0,
    RoleAlert = 2,
    RoleCheckBox = 7,
    RoleCheckMenuItem = 8,
    RoleComboBox = 11,
    RoleDial = 15,
    RoleDialog = 16,
    RoleFileChooser = 19,
    RoleFiller = 20,
    RoleFrame = 23,
    RoleImage = 27,
    RoleLabel = 29,
    RoleList = 31,
    RoleMenu = 33,
    RoleMenuBar = 34,
    RoleMenuItem = 35,
    RolePageTab = 37,
    RolePageTabList = 38,
    RolePanel = 39,
    RolePasswordText = 40,
    RoleProgressBar = 42,
    RolePushButton = 43,
    RoleRadioButton = 44,
    RoleRadioMenuItem = 45,
    RoleScrollBar = 48,
    RoleScrollPane = 49,
    RoleSlider = 51,
    RoleSpinButton = 52,
    RoleTable = 55,
    RoleTableCell = 56,
    RoleTearoffMenuItem = 59,
    RoleText = 61,
    RoleToggleButton = 62,
    RoleToolBar = 63,
    RoleTree = 65,
    RoleTreeTable = 66,
    RoleUnknown = 67,
    RoleViewport = 68,
    RoleWindow = 69,
    RoleApplication = 75,
    RoleEntry = 79,
    RoleDocumentFrame = 82,
    RoleHeading = 83,
    RoleSection = 85,
    RoleLink = 88,
    RoleDocumentSpreadsheet = 92,
    RoleDocumentPresentation = 93,
    RoleDocumentText = 94,
    RoleDocumentWeb = 95,
    RoleDocumentEmail = 96,
    RoleListBox = 98,
    RoleStatic = 116,
    RolePushButtonMenu = 129,
};

// The AT-SPI2 state numbers this translation looks at (AtspiStateType).
enum State : int {
    StateActive = 1,
    StateChecked = 4,
    StateEditable = 7,
    StateEnabled = 8,
    StateExpandable = 9,
    StateExpanded = 10,
    StateFocusable = 11,
    StateFocused = 12,
    StateMultiLine = 17,
    StateSelected = 23,
    StateSensitive = 24,
    StateShowing = 25,
    StateSingleLine = 26,
    StateVisible = 30,
    StateManagesDescendants = 31,
    StateHasPopup = 42,
    StateReadOnly = 43,
};

// A state set as GetState sends it: two 32-bit words, state n at bit n.
class StateSet {
public:
    StateSet() = default;
    StateSet(quint32 low, quint32 high) : m_bits(quint64(high) << 32 | low) {}
    bool has(State state) const { return (m_bits >> state) & 1u; }
    bool isEmpty() const { return m_bits == 0; }

private:
    quint64 m_bits = 0;
};

// What the user can see of an element.
enum class Visibility {
    shown,
    childrenHidden,  // the element is seen, what it holds is not
    hidden,          // neither the element nor anything it holds
};

// An element without VISIBLE is hidden: its toolkit does not show it (a closed combo box's menu, a
// popover, a widget hidden by its program). A menu or menu item without SHOWING is hidden too: only the
// items of an open menu are showing, wherever the closed menu hangs (a menu bar, a menu button). A menu
// that is neither EXPANDED nor SELECTED is closed: its label is seen, its items are not. A page tab that
// is not SELECTED shows its label, not its page. Elsewhere SHOWING decides nothing here: content
// scrolled out of view is not SHOWING, yet it is part of the window (for documents, see
// isUnshownDocument). Without any state at all (the states could not be read) nothing is known to be
// hidden.
Visibility visibility(quint32 role, StateSet states);

// A document: a web page, an office document, a mail.
bool isDocument(quint32 role);

// A document that its application does not show: not SHOWING, like the page of a browser's background
// tab (Firefox marks only the selected tab's document SHOWING). Everything scrolled out of view is not
// SHOWING either, a web page's inner frame included: only the caller knows whether the document sits
// inside another one.
bool isUnshownDocument(quint32 role, StateSet states);

// The element's AX role, subrole, editable flag and visibility: a password field is "AXTextField" with
// the subrole "AXSecureTextField". A live element never gets an empty role; roles without an AX
// counterpart read "AX" followed by the AT-SPI2 role name in UpperCamelCase ("AXTableRow").
AccessibleKind accessibleKind(quint32 role, StateSet states);

// Whether the element's value can be set: an editable element, or an enabled value control.
bool isValueSettable(quint32 role, StateSet states, bool hasValueInterface);

// The value of an on/off control ("1" or "0"); nothing for other roles.
std::optional<QString> toggleValue(quint32 role, StateSet states);

}  // namespace corvalume::atspi
