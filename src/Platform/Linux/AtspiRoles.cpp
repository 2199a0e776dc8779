/*
 * Translates AT-SPI2 role numbers and state sets into the AX-style names and flags used elsewhere.
 * axRole maps roles through a switch and refines some of them by state, for text lines, buttons
 * with pop-ups and editable combo boxes. Roles the switch does not name fall back to "AX" followed
 * by the table's role name. visibility decides how much of an element is seen, and accessibleKind
 * gathers both with document and on-screen flags. isValueSettable and toggleValue read further
 * states for value and on/off controls.
 */
#include "Platform/Linux/AtspiRoles.h"

#include <array>

namespace corvalume::atspi {

using namespace Qt::StringLiterals;

namespace {

// AT-SPI2 role names in UpperCamelCase, indexed by role number (AT-SPI2 2.46).
constexpr std::array<const char16_t*, 130> roleNames = {
    u"Invalid", u"AcceleratorLabel", u"Alert", u"Animation", u"Arrow", u"Calendar", u"Canvas", u"CheckBox",
    u"CheckMenuItem", u"ColorChooser", u"ColumnHeader", u"ComboBox", u"DateEditor", u"DesktopIcon",
    u"DesktopFrame", u"Dial", u"Dialog", u"DirectoryPane", u"DrawingArea", u"FileChooser", u"Filler",
    u"FocusTraversable", u"FontChooser", u"Frame", u"GlassPane", u"HtmlContainer", u"Icon", u"Image",
    u"InternalFrame", u"Label", u"LayeredPane", u"List", u"ListItem", u"Menu", u"MenuBar", u"MenuItem",
    u"OptionPane", u"PageTab", u"PageTabList", u"Panel", u"PasswordText", u"PopupMenu", u"ProgressBar",
    u"PushButton", u"RadioButton", u"RadioMenuItem", u"RootPane", u"RowHeader", u"ScrollBar", u"ScrollPane",
    u"Separator", u"Slider", u"SpinButton", u"SplitPane", u"StatusBar", u"Table", u"TableCell",
    u"TableColumnHeader", u"TableRowHeader", u"TearoffMenuItem", u"Terminal", u"Text", u"ToggleButton",
    u"ToolBar", u"ToolTip", u"Tree", u"TreeTable", u"Unknown", u"Viewport", u"Window", u"Extended", u"Header",
    u"Footer", u"Paragraph", u"Ruler", u"Application", u"Autocomplete", u"Editbar", u"Embedded", u"Entry",
    u"Chart", u"Caption", u"DocumentFrame", u"Heading", u"Page", u"Section", u"RedundantObject", u"Form",
    u"Link", u"InputMethodWindow", u"TableRow", u"TreeItem", u"DocumentSpreadsheet", u"DocumentPresentation",
    u"DocumentText", u"DocumentWeb", u"DocumentEmail", u"Comment", u"ListBox", u"Grouping", u"ImageMap",
    u"Notification", u"InfoBar", u"LevelBar", u"TitleBar", u"BlockQuote", u"Audio", u"Video", u"Definition",
    u"Article", u"Landmark", u"Log", u"Marquee", u"Math", u"Rating", u"Timer", u"Static", u"MathFraction",
    u"MathRoot", u"Subscript", u"Superscript", u"DescriptionList", u"DescriptionTerm", u"DescriptionValue",
    u"Footnote", u"ContentDeletion", u"ContentInsertion", u"Mark", u"Suggestion", u"PushButtonMenu",
};

// HAS_POPUP is tested first, so a button that is both pop-up and expandable becomes AXMenuButton.
QString buttonRole(StateSet states, const QString& plain)
{
    if (states.has(StateHasPopup))
        return u"AXMenuButton"_s;
    if (states.has(StateExpandable))
        return u"AXDisclosureTriangle"_s;
    return plain;
}

QString axRole(quint32 role, StateSet states)
{
    switch (role) {
    case RoleInvalid:
    case RoleUnknown:
        return u"AXUnknown"_s;
    case RolePasswordText:
        return u"AXTextField"_s;
    // MULTI_LINE wins for both roles. An Entry is otherwise always a text field, while a Text is
    // one only with SINGLE_LINE or EDITABLE; a Text with neither reads AXStaticText.
    case RoleText:
    case RoleEntry:
        if (states.has(StateMultiLine))
            return u"AXTextArea"_s;
        if (role == RoleEntry || states.has(StateSingleLine) || states.has(StateEditable))
            return u"AXTextField"_s;
        return u"AXStaticText"_s;
    case RoleDocumentWeb:
    case RoleDocumentFrame:
        return u"AXWebArea"_s;
    case RolePushButton:
        return buttonRole(states, u"AXButton"_s);
    case RoleToggleButton:
        return buttonRole(states, u"AXCheckBox"_s);
    case RolePushButtonMenu:
        return u"AXMenuButton"_s;
    case RoleCheckBox:
        return u"AXCheckBox"_s;
    case RoleRadioButton:
        return u"AXRadioButton"_s;
    case RoleLink:
        return u"AXLink"_s;
    case RoleComboBox:
        // A combo box the user can type into reads AXComboBox; any other reads AXPopUpButton.
        return states.has(StateEditable) ? u"AXComboBox"_s : u"AXPopUpButton"_s;
    case RoleSlider:
        return u"AXSlider"_s;
    case RolePageTab:
        return u"AXTab"_s;
    case RolePageTabList:
        return u"AXTabGroup"_s;
    case RoleFrame:
    case RoleWindow:
    case RoleDialog:
        return u"AXWindow"_s;
    case RoleLabel:
    case RoleStatic:
        return u"AXStaticText"_s;
    case RolePanel:
    case RoleFiller:
    case RoleSection:
        return u"AXGroup"_s;
    case RoleTable:
        return u"AXTable"_s;
    case RoleTableCell:
        return u"AXCell"_s;
    case RoleList:
        return u"AXList"_s;
    case RoleMenuBar:
        return u"AXMenuBar"_s;
    case RoleMenu:
        return u"AXMenu"_s;
    case RoleMenuItem:
    case RoleCheckMenuItem:
    case RoleRadioMenuItem:
        return u"AXMenuItem"_s;
    case RoleToolBar:
        return u"AXToolbar"_s;
    case RoleScrollPane:
        return u"AXScrollArea"_s;
    case RoleScrollBar:
        return u"AXScrollBar"_s;
    case RoleImage:
        return u"AXImage"_s;
    case RoleHeading:
        return u"AXHeading"_s;
    case RoleSpinButton:
        return u"AXIncrementor"_s;
    case RoleProgressBar:
        return u"AXProgressIndicator"_s;
    case RoleTree:
    case RoleTreeTable:
        return u"AXOutline"_s;
    default:
        // Role numbers index the table directly; for example ListBox (98) gives "AXListBox".
        // Numbers at or past the table's 130 entries give AXUnknown.
        if (role < roleNames.size())
            return u"AX"_s + QString::fromUtf16(roleNames[role]);
        return u"AXUnknown"_s;
    }
}

}  // namespace

Visibility visibility(quint32 role, StateSet states)
{
    if (states.isEmpty())
        return Visibility::shown;
    if (!states.has(StateVisible))
        return Visibility::hidden;
    const bool inMenu = role == RoleMenu || role == RoleMenuItem || role == RoleCheckMenuItem
        || role == RoleRadioMenuItem || role == RoleTearoffMenuItem;
    if (inMenu && !states.has(StateShowing))
        return Visibility::hidden;
    // childrenHidden arises only for menus and page tabs that already passed the VISIBLE and
    // SHOWING tests.
    const bool closedMenu = role == RoleMenu && !states.has(StateExpanded) && !states.has(StateSelected);
    const bool unselectedPage = role == RolePageTab && !states.has(StateSelected);
    return closedMenu || unselectedPage ? Visibility::childrenHidden : Visibility::shown;
}

bool isDocument(quint32 role)
{
    return role == RoleDocumentFrame || role == RoleDocumentSpreadsheet || role == RoleDocumentPresentation
        || role == RoleDocumentText || role == RoleDocumentWeb || role == RoleDocumentEmail;
}

bool isUnshownDocument(quint32 role, StateSet states)
{
    // An empty state set gives false, so states that could not be read never mark a document
    // unshown.
    return isDocument(role) && !states.isEmpty() && !states.has(StateShowing);
}

AccessibleKind accessibleKind(quint32 role, StateSet states)
{
    const Visibility seen = visibility(role, states);
    // editable and onScreen come straight from the states. With an empty set both are false, while
    // visibility still reports shown.
    AccessibleKind kind{.role = axRole(role, states),
                        .editable = states.has(StateEditable),
                        .hidden = seen == Visibility::hidden,
                        .childrenHidden = seen == Visibility::childrenHidden,
                        .onScreen = states.has(StateShowing),
                        .document = isDocument(role),
                        .documentUnshown = isUnshownDocument(role, states)};
    if (role == RolePasswordText)
        kind.subrole = QString::fromUtf16(secureTextFieldRole);
    return kind;
}

bool isValueSettable(quint32 role, StateSet states, bool hasValueInterface)
{
    // EDITABLE is enough for any role. Otherwise the element needs a value-control role, a Value
    // interface, ENABLED or SENSITIVE, and no READ_ONLY; an ENABLED but READ_ONLY slider gives
    // false.
    if (states.has(StateEditable))
        return true;
    const bool isValueControl =
        role == RoleSlider || role == RoleSpinButton || role == RoleScrollBar || role == RoleDial;
    const bool isEnabled = states.has(StateEnabled) || states.has(StateSensitive);
    return isValueControl && hasValueInterface && isEnabled && !states.has(StateReadOnly);
}

std::optional<QString> toggleValue(quint32 role, StateSet states)
{
    if (role != RoleCheckBox && role != RoleRadioButton && role != RoleToggleButton)
        return std::nullopt;
    // Reads CHECKED only, so a checked radio button gives "1" and an unchecked toggle button gives
    // "0".
    return states.has(StateChecked) ? u"1"_s : u"0"_s;
}

}  // namespace corvalume::atspi
