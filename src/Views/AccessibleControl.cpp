/*
 * Gives every widget that derives from AccessibleControl one Qt accessible interface,
 * ControlAccessible, through a factory installed with the first control. The interface holds no
 * state of its own: each query asks the widget's AccessibleControl for role, value text, selection
 * and popup, and falls back to QAccessibleWidget's answers when the widget no longer is a control.
 * Clickable roles act through QAbstractButton::click, and a slider's value is exposed in percent
 * of its range. The control's setters store the new value and send change events only while
 * accessibility is active.
 */
#include "Views/AccessibleControl.h"

#include "Views/SafeText.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAccessible>
#include <QAccessibleWidget>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace corvalume {

namespace {

// AccessibleControl is a side base, not a QObject, so only dynamic_cast reaches it from a QWidget
// pointer; every caller treats null as "use Qt's defaults".
AccessibleControl* controlOf(QWidget* widget)
{
    // Also asked while the widget is being destroyed, when it is no longer one.
    return dynamic_cast<AccessibleControl*>(widget);
}

// A widget that is not a control is never ignored here.
bool isIgnored(QWidget* widget)
{
    const AccessibleControl* control = controlOf(widget);
    return control && control->accessibleRole() == AccessibleRole::ignored;
}

// The roles whose widget must be a QAbstractButton, as the constructor asserts; only these get the
// click action and the pressed state.
bool isClickable(AccessibleRole role)
{
    return role == AccessibleRole::button || role == AccessibleRole::checkBox || role == AccessibleRole::radioButton
        || role == AccessibleRole::pageTab;
}

// The ignored role gives NoRole, and so does any value outside the enum, since both reach the
// final return.
QAccessible::Role qtRole(AccessibleRole role)
{
    switch (role) {
    case AccessibleRole::button:
        return QAccessible::Button;
    case AccessibleRole::checkBox:
        return QAccessible::CheckBox;
    case AccessibleRole::radioButton:
        return QAccessible::RadioButton;
    case AccessibleRole::pageTab:
        return QAccessible::PageTab;
    case AccessibleRole::slider:
        return QAccessible::Slider;
    case AccessibleRole::label:
        return QAccessible::StaticText;
    case AccessibleRole::image:
        return QAccessible::Graphic;
    case AccessibleRole::group:
        return QAccessible::Grouping;
    case AccessibleRole::ignored:
        break;
    }
    return QAccessible::NoRole;
}

// The one interface of the views' own widgets; see AccessibleControl.
class ControlAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    // The role given here is only the starting point: role() asks the control again on every call.
    ControlAccessible(QWidget* widget, AccessibleRole role) : QAccessibleWidget(widget, qtRole(role)) {}

    // ^QAccessibleInterface
    QAccessible::Role role() const override
    {
        // While the widget is being destroyed, this falls back to the role passed at construction.
        const AccessibleControl* control = controlOf(widget());
        return control ? qtRole(control->accessibleRole()) : QAccessibleWidget::role();
    }

    QString text(QAccessible::Text kind) const override
    {
        switch (kind) {
        case QAccessible::Name:
            // An explicit accessibleName wins; otherwise a button is named by its own text, so a
            // button labelled "Save" with no accessible name reads "Save".
            if (const auto* button = qobject_cast<QAbstractButton*>(widget()); button && widget()->accessibleName().isEmpty())
                return button->text();
            break;
        case QAccessible::Value:
            return value();
        // The hint is the accessibleDescription, else the tool tip passed through
        // SafeText::toolTipText, and the value goes in front of it: value "65 percent" with tool
        // tip "Volume" gives "65 percent. Volume".
        case QAccessible::Description: {
            QString hint = widget()->accessibleDescription();
            if (hint.isEmpty())
                hint = SafeText::toolTipText(widget()->toolTip());
            return AccessibleControl::description(value(), hint);
        }
        default:
            break;
        }
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        const AccessibleControl* control = controlOf(widget());
        if (!control)
            return state;
        const AccessibleRole role = control->accessibleRole();
        // Marked invisible as well as left out of its parent's children() list.
        if (role == AccessibleRole::ignored)
            state.invisible = true;
        // For all four clickable roles, pressed follows isDown(); check boxes and radio buttons
        // report checked, and radio buttons and page tabs report selected while checked.
        if (const auto* button = qobject_cast<QAbstractButton*>(widget()); button && isClickable(role)) {
            state.pressed = button->isDown();
            if (role == AccessibleRole::checkBox || role == AccessibleRole::radioButton) {
                state.checkable = true;
                state.checked = button->isChecked();
            }
            if (role == AccessibleRole::radioButton || role == AccessibleRole::pageTab) {
                state.selectable = true;
                state.selected = button->isChecked();
            }
        }
        // A selection set through setAccessiblySelected overrides the one taken from the checked
        // state, whatever the role.
        if (const std::optional<bool> selected = control->accessiblySelected()) {
            state.selectable = true;
            state.selected = *selected;
        }
        return state;
    }

    // The list is rebuilt on each call, so a child's index shifts as siblings become ignored or
    // the popup shows or hides.
    int childCount() const override { return int(children().size()); }

    QAccessibleInterface* child(int index) const override
    {
        const QList<QWidget*> list = children();
        // An index out of range gives null.
        return index >= 0 && index < list.size() ? QAccessible::queryAccessibleInterface(list.at(index)) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child || !child->object())
            return -1;
        // -1 for a widget that is not listed, such as an ignored child or a hidden popup.
        return int(children().indexOf(qobject_cast<QWidget*>(child->object())));
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The value interface is handed out only while slider() is non-null; the value methods
        // below dereference slider() on that basis.
        if (type == QAccessible::ValueInterface && slider())
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // ^QAccessibleActionInterface
    QStringList actionNames() const override
    {
        QStringList names;
        // A disabled widget advertises no click action, although doAction would still pass the
        // click on and the button would ignore it.
        if (clickable() && widget()->isEnabled())
            names << clickAction();
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& name) override
    {
        // The name must match this control's own action (toggle for a check box, press otherwise);
        // clickable() has already checked the QAbstractButton cast that makes the static_cast
        // valid.
        if (name == clickAction() && clickable()) {
            // Exactly what a click does; a disabled button ignores it.
            static_cast<QAbstractButton*>(widget())->click();
            return;
        }
        QAccessibleWidget::doAction(name);
    }

    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    // ^QAccessibleValueInterface, in percent of the slider's range
    QVariant currentValue() const override
    {
        const QAbstractSlider* s = slider();
        const int range = s->maximum() - s->minimum();
        // Example: minimum 0, maximum 200, value 50 gives 25.0; an empty range (minimum equal to
        // maximum) reports 0 instead of dividing by zero.
        return range > 0 ? 100.0 * (s->value() - s->minimum()) / range : 0.0;
    }

    void setCurrentValue(const QVariant& value) override
    {
        // The slider's own setter, as keys and drags use it: its valueChanged reaches the owner.
        QAbstractSlider* s = slider();
        if (!s->isEnabled())
            return;
        // Percent maps back onto the integer range, rounded: 25 percent of 0..200 gives 0 +
        // lround(25 * 200 / 100) = 50.
        const double percent = std::clamp(value.toDouble(), 0.0, 100.0);
        s->setValue(s->minimum() + int(std::lround(percent * (s->maximum() - s->minimum()) / 100.0)));
    }

    QVariant maximumValue() const override { return 100.0; }
    QVariant minimumValue() const override { return 0.0; }

    QVariant minimumStepSize() const override
    {
        const QAbstractSlider* s = slider();
        const int range = s->maximum() - s->minimum();
        // One single step in percent: step 10 on a range of 200 is 5.0; an empty range reports 1.
        return range > 0 ? 100.0 * s->singleStep() / range : 1.0;
    }

private:
    // Empty once the widget no longer is a control.
    QString value() const
    {
        const AccessibleControl* control = controlOf(widget());
        return control ? control->accessibleValue() : QString();
    }

    bool clickable() const
    {
        const AccessibleControl* control = controlOf(widget());
        return control && isClickable(control->accessibleRole()) && qobject_cast<QAbstractButton*>(widget());
    }

    QString clickAction() const
    {
        const AccessibleControl* control = controlOf(widget());
        // Check boxes toggle; buttons, radio buttons and page tabs are pressed.
        return control && control->accessibleRole() == AccessibleRole::checkBox ? toggleAction() : pressAction();
    }

    QAbstractSlider* slider() const
    {
        const AccessibleControl* control = controlOf(widget());
        // Null for any other role, even when the widget is a QAbstractSlider.
        if (!control || control->accessibleRole() != AccessibleRole::slider)
            return nullptr;
        return qobject_cast<QAbstractSlider*>(widget());
    }

    // The child widgets as Qt lists them (windows aside), without the ignored ones; then the popup while
    // it is shown.
    QList<QWidget*> children() const
    {
        QList<QWidget*> list;
        for (QObject* object : widget()->children()) {
            auto* child = qobject_cast<QWidget*>(object);
            if (child && !child->isWindow() && !isIgnored(child))
                list << child;
        }
        const AccessibleControl* control = controlOf(widget());
        // The popup is held through a QPointer, so a destroyed popup is simply not listed.
        if (QWidget* popup = control ? control->accessiblePopup() : nullptr; popup && popup->isVisible())
            list << popup;
        return list;
    }
};

// The class name is not looked at; returning null for any other object lets Qt's remaining
// factories answer.
QAccessibleInterface* controlFactory(const QString&, QObject* object)
{
    // Answered at the first class name asked, before any factory that knows a Qt base class.
    auto* widget = qobject_cast<QWidget*>(object);
    const AccessibleControl* control = widget ? controlOf(widget) : nullptr;
    // The new interface is handed over to Qt's accessibility layer, which keeps it.
    return control ? new ControlAccessible(widget, control->accessibleRole()) : nullptr;
}

}  // namespace

AccessibleControl::AccessibleControl(QWidget* self, AccessibleRole role) : m_self(self), m_role(role)
{
    // Installed with the first control, so it is there before any control's interface is asked for;
    // after the application's own factory, so it is asked first.
    static const bool installed = [] {
        QAccessible::installFactory(controlFactory);
        return true;
    }();
    Q_UNUSED(installed);
    // These checks are what make the casts in clickable(), doAction() and slider() succeed for
    // every control of these roles.
    Q_ASSERT(!isClickable(role) || qobject_cast<QAbstractButton*>(self));
    Q_ASSERT(role != AccessibleRole::slider || qobject_cast<QAbstractSlider*>(self));
}

void AccessibleControl::setAccessibleValue(const QString& value)
{
    // An unchanged value sends no events.
    if (value == m_value)
        return;
    m_value = value;
    // With no assistive tool active the value is only stored; the interface reads it when it is
    // asked.
    if (!QAccessible::isActive())
        return;
    QAccessibleValueChangeEvent changed(m_self, value);
    QAccessible::updateAccessibility(&changed);
    // The description begins with the value, so it changes too and is announced as well.
    QAccessibleEvent described(m_self, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&described);
}

void AccessibleControl::setAccessiblySelected(bool selected)
{
    // m_selected starts empty, so a first call with false still differs, is stored and is
    // announced; after that it never becomes empty again.
    if (m_selected == selected)
        return;
    m_selected = selected;
    if (!QAccessible::isActive())
        return;
    // The event's flags say which part of the state changed, not its new value; a tool reads that
    // from state().
    QAccessible::State changed;
    changed.selected = true;
    QAccessibleStateChangeEvent event(m_self, changed);
    QAccessible::updateAccessibility(&event);
}

// Joins the parts as one sentence each: "65 percent" and "Volume" give "65 percent. Volume"; when
// one part is empty the other stands alone, and when both are empty the result is empty.
QString AccessibleControl::description(const QString& value, const QString& hint)
{
    if (value.isEmpty())
        return hint;
    if (hint.isEmpty())
        return value;
    return value + u". "_s + hint;
}

}  // namespace corvalume
