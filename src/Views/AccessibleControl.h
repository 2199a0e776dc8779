#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace corvalume {

// The part a widget of the views plays for assistive tools (screen readers, switch access).
enum class AccessibleRole {
    button,       // a push button
    checkBox,     // a checkable button, checked or not
    radioButton,  // one choice of a group, checked (and selected) while it is the chosen one
    pageTab,      // one tab of a tab bar, selected while its page shows
    slider,       // a QAbstractSlider, its value in percent of its range
    label,        // text that names something; its name is the text
    image,        // a picture, named by what it shows
    group,        // a container holding its children, named and described as one
    ignored,      // not an element at all: drawing only
};

// What a widget the views draw themselves is to assistive tools. Every such control, label and container
// derives from it beside its Qt class and says its role once, in its constructor; what Qt's widget state
// does not say (a value's text, being the selected one of a group) it sets here as it changes. The views'
// one accessible interface is given to every widget that derives from this, whatever its class name, and
// reads the rest from the widget: its name and hint (accessibleName, accessibleDescription or tool tip),
// its enabled, focus and checked states. Its action is the widget's own click, so an assistive tool does
// exactly what a click does; the roles button, checkBox, radioButton and pageTab therefore belong to
// QAbstractButton subclasses. A container leaves its ignored children out.
//
// A plain push button needs none of this: deriving from QAbstractButton gives it Qt's own interface,
// whose press action is its click too.
class AccessibleControl {
public:
    AccessibleControl(QWidget* self, AccessibleRole role);
    virtual ~AccessibleControl() = default;
    AccessibleControl(const AccessibleControl&) = delete;
    AccessibleControl& operator=(const AccessibleControl&) = delete;

    AccessibleRole accessibleRole() const { return m_role; }

    // The value a screen reader reads after the name and role ("65 percent", "Selected shot 2");
    // empty for none.
    const QString& accessibleValue() const { return m_value; }
    void setAccessibleValue(const QString& value);

    // Whether this is the selected one of its group; nothing while the control is not selectable at all.
    // Radio buttons and page tabs are selected while checked without this.
    std::optional<bool> accessiblySelected() const { return m_selected; }
    void setAccessiblySelected(bool selected);

    // A popup window this control opens, such as its menu: Qt lists no popup among the application's
    // windows, so while it is shown assistive tools find it here, as this control's last child.
    void setAccessiblePopup(QWidget* popup) { m_popup = popup; }
    QWidget* accessiblePopup() const { return m_popup; }

    // What AT-SPI receives as the description, as Qt 6.4 speaks it: that bridge carries no value text
    // (a slider's number goes out alone), so the value goes first, then the hint, in one sentence each.
    static QString description(const QString& value, const QString& hint);

private:
    QWidget* m_self;
    AccessibleRole m_role;
    QString m_value;
    std::optional<bool> m_selected;
    QPointer<QWidget> m_popup;
};

}  // namespace corvalume
