// What the views tell assistive tools, read through Qt's accessible interfaces as the accessibility bus
// reads them (without the bus): roles, names, values and states, actions that do what a click does, and
// the keyboard: Tab through the settings page, arrows, Space and Enter on its choices.
#include "SettingsViewFixture.h"

#include "Presentation/NotchPresentation.h"
#include "Views/AccessibleControl.h"
#include "Views/NotchRootView.h"
#include "Views/PhotographerMascotView.h"
#include "Views/ShotShelfCellView.h"
#include "Views/ShotShelfView.h"

#include <QAccessible>
#include <QApplication>
#include <QSlider>

namespace corvalume::testing {
namespace {

using namespace Qt::StringLiterals;
using SettingsControls::WrappingLabel;

// EXPECT rather than ASSERT: a missing interface fails the test but still returns null, which
// callers check.
QAccessibleInterface* accessible(QWidget* widget)
{
    QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(widget);
    EXPECT_NE(interface, nullptr);
    return interface;
}

// Empty when the widget has no interface or no action interface.
QStringList actions(QWidget* widget)
{
    QAccessibleInterface* interface = accessible(widget);
    return interface && interface->actionInterface() ? interface->actionInterface()->actionNames() : QStringList();
}

// Runs the first action of `widget` (its click), as an assistive tool does.
void act(QWidget* widget)
{
    // ASSERT first, so doAction is never reached with no action to run.
    const QStringList names = actions(widget);
    ASSERT_FALSE(names.isEmpty()) << widget->objectName().toStdString();
    accessible(widget)->actionInterface()->doAction(names.constFirst());
}

// The children an assistive tool sees.
QList<QAccessibleInterface*> children(QWidget* widget)
{
    QList<QAccessibleInterface*> list;
    QAccessibleInterface* interface = accessible(widget);
    // Collects the child interfaces in index order, the order an assistive tool walks them.
    for (int i = 0; interface && i < interface->childCount(); ++i)
        list << interface->child(i);
    return list;
}

TEST(AccessibleControlDescriptionTest, CarriesTheValueThenTheHint)
{
    struct Case {
        const char* name;
        QString value, hint, description;
    };
    // Value and hint are joined by ". " only when both are present; either one alone passes
    // through unchanged.
    const Case cases[] = {
        {"both", u"65 percent"_s, u"Volume for capture shutters and copy confirmations."_s,
         u"65 percent. Volume for capture shutters and copy confirmations."_s},
        {"value only", u"Selected"_s, QString(), u"Selected"_s},
        {"hint only", QString(), u"Open notification details"_s, u"Open notification details"_s},
        {"neither", QString(), QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AccessibleControl::description(c.value, c.hint), c.description);
    }
}

class SettingsAccessibilityTest : public SettingsViewTest {
protected:
    QWidget* named(const QString& name) const { return child(*page, name); }
    // The index-th button of the named SegmentedControl.
    QAbstractButton* segment(const QString& picker, int index) const
    {
        return child<SegmentedControl>(*page, picker)->segment(index);
    }
    QAbstractButton* tile(const QString& id) const { return child<QAbstractButton>(*page, u"settings.shutter."_s + id); }

    // Where the keyboard focus is: the widget's name, or its picker's with its own title.
    static QString focusName()
    {
        // Segments have no object name, so they are named "picker:segment text", e.g.
        // "settings.autoCollapse.delay:3s".
        const QWidget* focus = QApplication::focusWidget();
        if (!focus)
            return u"(none)"_s;
        if (!focus->objectName().isEmpty())
            return focus->objectName();
        const auto* button = qobject_cast<const QAbstractButton*>(focus);
        return focus->parentWidget()->objectName() + u':' + (button ? button->text() : QString());
    }
};

TEST_F(SettingsAccessibilityTest, ControlsHaveTheirRolesNamesValuesAndHints)
{
    showPage();
    struct Case {
        const char* objectName;
        QAccessible::Role role;
        QString name, value, description;
    };
    // An empty name is checked only for static text, where it must equal the label's own text.
    // Value and description are always compared, even when empty.
    const Case cases[] = {
        {"settings.autoCollapse", QAccessible::Grouping, QString(), QString(), QString()},
        {"settings.autoCollapse.enabled", QAccessible::CheckBox, u"Collapse when away"_s, QString(),
         u"Automatically collapse after moving away. Stays open while you interact or a capture arrives."_s},
        {"settings.autoCollapse.delay", QAccessible::Grouping, u"Auto-collapse delay"_s, u"3 seconds"_s,
         u"3 seconds"_s},
        {"settings.shortcuts", QAccessible::Grouping, u"Capture shortcuts"_s, QString(), QString()},
        {"settings.shortcuts.recorder", QAccessible::Button, u"Change capture shortcut"_s, u"Ctrl+Shift+2"_s,
         u"Ctrl+Shift+2. Click to record a keyboard shortcut with Ctrl, Alt, or Super. Escape cancels."_s},
        {"settings.shortcuts.reset", QAccessible::Button, u"Reset capture shortcut"_s, QString(),
         u"Restore the alternative shortcut to Ctrl+Shift+2."_s},
        {"settings.shortcuts.feedback", QAccessible::StaticText, QString(), QString(), QString()},
        {"settings.behavior.pasteImageThenText", QAccessible::CheckBox, u"Paste image, then text"_s, QString(),
         u"After copying a shot, your next Ctrl+V pastes both in two steps. Wait a moment before typing. Uses "
         u"Accessibility; ready for 2 minutes."_s},
        {"settings.batch.style", QAccessible::Grouping, u"Context included when copying multiple shots"_s, QString(),
         QString()},
        {"settings.batch.help", QAccessible::StaticText, help(BatchContextStyle::compact), QString(), QString()},
        {"settings.shutter.fujifilm-xt3", QAccessible::RadioButton, u"Select and preview Fujifilm X-T3 shutter"_s,
         u"Selected"_s,
         u"Selected. Fujifilm X-T3. Click to select and hear the shutter at your chosen volume."_s},
        {"settings.shutter.fujifilm-x100s", QAccessible::RadioButton, u"Select and preview Fujifilm X100S shutter"_s,
         QString(), u"Fujifilm X100S. Click to select and hear the shutter at your chosen volume."_s},
        {"settings.sounds.volume", QAccessible::Slider, u"Sound volume"_s, u"65 percent"_s,
         u"65 percent. Volume for capture shutters and copy confirmations."_s},
        {"settings.permissions.refresh", QAccessible::Button, u"Refresh"_s, QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.objectName);
        QWidget* widget = named(QString::fromLatin1(c.objectName));
        ASSERT_NE(widget, nullptr);
        QAccessibleInterface* interface = accessible(widget);
        EXPECT_EQ(interface->role(), c.role);
        if (!c.name.isEmpty()) {
            EXPECT_EQ(interface->text(QAccessible::Name), c.name);
        } else if (c.role == QAccessible::StaticText) {
            // Static-text rows here are expected to be WrappingLabels; the cast relies on that.
            EXPECT_EQ(interface->text(QAccessible::Name), static_cast<WrappingLabel*>(widget)->text());
        }
        EXPECT_EQ(interface->text(QAccessible::Value), c.value);
        EXPECT_EQ(interface->text(QAccessible::Description), c.description);
    }

    // The volume's number is its percentage, not the slider's raw position.
    QAccessibleValueInterface* volume = accessible(named(u"settings.sounds.volume"_s))->valueInterface();
    ASSERT_NE(volume, nullptr);
    // The interface speaks percent, 0 to 100 in steps of 1, while the store keeps a fraction (40
    // percent is 0.4 below).
    EXPECT_DOUBLE_EQ(volume->currentValue().toDouble(), 65.0);
    EXPECT_DOUBLE_EQ(volume->minimumValue().toDouble(), 0.0);
    EXPECT_DOUBLE_EQ(volume->maximumValue().toDouble(), 100.0);
    EXPECT_DOUBLE_EQ(volume->minimumStepSize().toDouble(), 1.0);
    // The percentage beside it is drawing only: the slider's value says it.
    EXPECT_TRUE(accessible(named(u"settings.sounds.percent"_s))->state().invisible);
}

TEST_F(SettingsAccessibilityTest, APickerIsAGroupOfRadioButtonsTheSelectedOneChecked)
{
    showPage();
    const QList<QAccessibleInterface*> segments = children(named(u"settings.autoCollapse.delay"_s));
    QStringList names;
    for (QAccessibleInterface* segment : segments) {
        names << segment->text(QAccessible::Name);
        EXPECT_EQ(segment->role(), QAccessible::RadioButton);
        // 3s is the delay the page starts with; it must be both checked and selected, and all
        // segments selectable.
        const bool chosen = segment->text(QAccessible::Name) == u"3s"_s;
        EXPECT_EQ(segment->state().checked, chosen) << segment->text(QAccessible::Name).toStdString();
        EXPECT_EQ(segment->state().selected, chosen);
        EXPECT_TRUE(segment->state().selectable);
        EXPECT_EQ(segment->actionInterface()->actionNames().value(0), QAccessibleActionInterface::pressAction());
    }
    EXPECT_EQ(names, (QStringList{u"2s"_s, u"3s"_s, u"5s"_s, u"10s"_s}));

    // Off, the picker takes no action; its checked segment still shows the delay.
    click(child<QAbstractButton>(*page, u"settings.autoCollapse.enabled"_s));
    // Segment 2 (5s) loses its action once auto-collapse is off, but segment 1 (3s) stays checked.
    EXPECT_TRUE(actions(segment(u"settings.autoCollapse.delay"_s, 2)).isEmpty());
    EXPECT_TRUE(accessible(segment(u"settings.autoCollapse.delay"_s, 1))->state().checked);
}

TEST_F(SettingsAccessibilityTest, EveryActionDoesWhatAClickDoes)
{
    showPage();
    // A checkbox toggles through the store.
    QWidget* collapse = named(u"settings.autoCollapse.enabled"_s);
    // The checkbox's first action is toggle, not press; acting twice restores the store for the
    // later steps.
    EXPECT_EQ(actions(collapse).value(0), QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(accessible(collapse)->state().checkable);
    EXPECT_TRUE(accessible(collapse)->state().checked);
    act(collapse);
    EXPECT_FALSE(store->autoCollapseEnabled());
    EXPECT_FALSE(accessible(collapse)->state().checked);
    act(collapse);
    EXPECT_TRUE(store->autoCollapseEnabled());

    // A segment chooses its delay and style.
    act(segment(u"settings.autoCollapse.delay"_s, 2));
    // Segment 2 is 5s. The store, the saved preference and the picker's spoken value all follow.
    EXPECT_EQ(store->autoCollapseDelay(), 5.0);
    EXPECT_EQ(preferences.numberValue(u"autoCollapseDelay"_s), 5.0);
    EXPECT_EQ(accessibleText(named(u"settings.autoCollapse.delay"_s), QAccessible::Value), u"5 seconds"_s);
    EXPECT_TRUE(accessible(segment(u"settings.autoCollapse.delay"_s, 2))->state().checked);
    EXPECT_FALSE(accessible(segment(u"settings.autoCollapse.delay"_s, 1))->state().checked);
    // Segment 1 of the batch picker is the full style, and the help label's text changes with it.
    act(segment(u"settings.batch.style"_s, 1));
    EXPECT_EQ(store->batchContextStyle(), BatchContextStyle::full);
    EXPECT_EQ(accessibleText(named(u"settings.batch.help"_s), QAccessible::Name), help(BatchContextStyle::full));

    // A tile selects and plays its sound; the selected tile again stays selected and plays again.
    captureSound->calls.clear();
    act(tile(u"fujifilm-x100s"_s));
    EXPECT_EQ(store->captureShutterSound(), CaptureShutterSound::x100s);
    EXPECT_EQ(captureSound->calls, (QStringList{u"select fujifilm-x100s"_s, u"play"_s}));
    act(tile(u"fujifilm-x100s"_s));
    EXPECT_EQ(captureSound->playCount, 2);
    // Exactly one tile is checked and selected, with "Selected" as its value.
    for (const auto& [id, selected] : {std::pair{u"fujifilm-xt3"_s, false}, std::pair{u"fujifilm-x100s"_s, true}}) {
        SCOPED_TRACE(id.toStdString());
        const QAccessible::State state = accessible(tile(id))->state();
        EXPECT_EQ(state.checked, selected);
        EXPECT_EQ(state.selected, selected);
        EXPECT_EQ(accessibleText(tile(id), QAccessible::Value), selected ? u"Selected"_s : QString());
    }

    // The slider is set in percent, as its keys and drags set it.
    QAccessibleValueInterface* volume = accessible(named(u"settings.sounds.volume"_s))->valueInterface();
    // Setting 40 through the interface stores 0.4, as a drag or key would.
    volume->setCurrentValue(40.0);
    EXPECT_DOUBLE_EQ(store->captureSoundVolume(), 0.4);
    EXPECT_EQ(accessibleText(named(u"settings.sounds.volume"_s), QAccessible::Value), u"40 percent"_s);

    // The recorder starts and ends a recording like a click.
    QWidget* recorderButton = recorder();
    EXPECT_EQ(actions(recorderButton).value(0), QAccessibleActionInterface::pressAction());
    // Acting once starts recording and renames the button; acting again stops it.
    act(recorderButton);
    EXPECT_TRUE(store->isRecordingShortcut());
    EXPECT_EQ(accessibleText(recorderButton, QAccessible::Name), u"Recording capture shortcut"_s);
    EXPECT_EQ(accessibleText(recorderButton, QAccessible::Value), u"Waiting for shortcut keys"_s);
    act(recorderButton);
    EXPECT_FALSE(store->isRecordingShortcut());
}

TEST_F(SettingsAccessibilityTest, TabReachesEachSettingsControlInOrder)
{
    // With both permissions off, the two enable buttons are expected in the Tab chain.
    permissions.current = {.accessibility = false, .screenRecording = false};
    store->refreshPermissions();
    showPage();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    const QStringList expected{
        u"settings.autoCollapse.enabled"_s,
        u"settings.autoCollapse.delay:3s"_s,
        u"settings.shortcuts.bothShift"_s,
        u"settings.shortcuts.recorder"_s,  // Reset is disabled with the default shortcut
        u"settings.behavior.autoCopyCapture"_s,
        u"settings.behavior.pasteImageThenText"_s,
        u"settings.behavior.openShelfAfterCapture"_s,
        u"settings.behavior.collapseAfterCopy"_s,
        u"settings.batch.style:Compact"_s,
        u"settings.sounds.capture"_s,
        u"settings.sounds.copy"_s,
        u"settings.shutter.fujifilm-xt3"_s,
        u"settings.sounds.volume"_s,
        u"settings.permissions.accessibility.enable"_s,
        u"settings.permissions.screenRecording.enable"_s,
        u"settings.permissions.refresh"_s,
        u"settings.permissions.reopen"_s,
    };
    // Activating the window may already have focused its first control: start from none.
    if (QWidget* focus = QApplication::focusWidget())
        focus->clearFocus();
    // One press more than there are controls, so the last press must wrap round to the first.
    QStringList reached;
    for (qsizetype i = 0; i <= expected.size(); ++i) {
        key(Qt::Key_Tab, {}, 23);
        reached << focusName();
    }
    EXPECT_EQ(reached.mid(0, expected.size()), expected);
    EXPECT_EQ(reached.last(), expected.first()) << "Tab goes round";

    // Shift+Tab goes back the same way.
    key(Qt::Key_Backtab, Qt::ShiftModifier, 23);
    EXPECT_EQ(focusName(), expected.last());
    // The focused control shows its ring and scrolls into view.
    const QWidget* focus = QApplication::focusWidget();
    // The focused widget's rectangle, mapped into the viewport, lies wholly inside it.
    EXPECT_TRUE(page->viewport()->rect().contains(
        QRect(focus->mapTo(page->viewport(), QPoint(0, 0)), focus->size())));
}

TEST_F(SettingsAccessibilityTest, ArrowsSpaceAndEnterChooseLikeAClick)
{
    showPage();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    constexpr quint32 left = 113, right = 114, down = 116, space = 65, enter = 36;
    // Segment 1 is 3s, the starting delay.
    QAbstractButton* selected = segment(u"settings.autoCollapse.delay"_s, 1);
    selected->setFocus(Qt::TabFocusReason);

    // The arrows choose the segment beside the focused one and follow it, and stop at the ends.
    key(Qt::Key_Right, {}, right);
    // Right from 3s chooses 5s, and the focus moves with it.
    EXPECT_EQ(store->autoCollapseDelay(), 5.0);
    EXPECT_EQ(focusName(), u"settings.autoCollapse.delay:5s"_s);
    key(Qt::Key_Down, {}, down);
    key(Qt::Key_Right, {}, right);
    // Whatever Down does, Right then ends on 10s, the last segment.
    EXPECT_EQ(store->autoCollapseDelay(), 10.0);
    EXPECT_EQ(focusName(), u"settings.autoCollapse.delay:10s"_s);
    for (int i = 0; i < 4; ++i)
        key(Qt::Key_Left, {}, left);
    // Four Lefts from 10s pass 5s, 3s and 2s; the fourth stays at the first segment.
    EXPECT_EQ(store->autoCollapseDelay(), 2.0);
    EXPECT_EQ(preferences.numberValue(u"autoCollapseDelay"_s), 2.0);
    // Only the chosen segment is on the Tab chain.
    EXPECT_EQ(segment(u"settings.autoCollapse.delay"_s, 0)->focusPolicy(), Qt::TabFocus);
    EXPECT_EQ(segment(u"settings.autoCollapse.delay"_s, 3)->focusPolicy(), Qt::NoFocus);

    // The batch style's picker the same way.
    segment(u"settings.batch.style"_s, 0)->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Right, {}, right);
    EXPECT_EQ(store->batchContextStyle(), BatchContextStyle::full);

    // A tile: the arrows choose and play the next one; Space and Enter the focused one again.
    captureSound->calls.clear();
    tile(u"fujifilm-xt3"_s)->setFocus(Qt::TabFocusReason);
    // Right selects and plays the next tile. Space and Enter each replay the focused one, so three
    // plays in all and the choice is unchanged.
    key(Qt::Key_Right, {}, right);
    EXPECT_EQ(store->captureShutterSound(), CaptureShutterSound::x100s);
    EXPECT_EQ(focusName(), u"settings.shutter.fujifilm-x100s"_s);
    EXPECT_EQ(captureSound->calls, (QStringList{u"select fujifilm-x100s"_s, u"play"_s}));
    key(Qt::Key_Space, {}, space);
    key(Qt::Key_Return, {}, enter);
    EXPECT_EQ(captureSound->playCount, 3);
    EXPECT_TRUE(tile(u"fujifilm-x100s"_s)->isChecked());
    EXPECT_EQ(store->captureShutterSound(), CaptureShutterSound::x100s);

    // Space on a checkbox toggles it.
    named(u"settings.sounds.copy"_s)->setFocus(Qt::TabFocusReason);
    // The copy sound starts on, so one Space turns it off.
    key(Qt::Key_Space, {}, space);
    EXPECT_FALSE(store->copySoundEnabled());
}

// --- The shelf and the strip

class ShelfAccessibilityTest : public NotchViewTest {
protected:
    // Two shots are added and the shelf is shown before the view is built. The view is parented to
    // the window, which owns it.
    void SetUp() override
    {
        makeStore();
        for (const char16_t* app : {u"Gamma", u"Beta"})
            addToShelf(shot(QString::fromUtf16(app), png()));
        store->showShelf();
        window = std::make_unique<QWidget>();
        window->resize(440, 120);
        shelf = new ShotShelfView(*store, environment(), window.get());
        shelf->setGeometry(0, 20, 440, ShotShelfView::height);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // Destroying the window also destroys the shelf view inside it.
    void TearDown() override { window.reset(); }

    QAbstractButton* thumbnail(int index) const
    {
        // Looks up the cell by the index-th capture's id in the store, then takes its thumbnail
        // button.
        return shelf->cell(store->captures().at(std::size_t(index)).id)->thumbnailButton();
    }

    std::unique_ptr<QWidget> window;
    ShotShelfView* shelf = nullptr;
};

TEST_F(ShelfAccessibilityTest, ThumbnailsSayTheirSelectionAndTheirActionIsTheirClick)
{
    QAccessibleInterface* container = accessible(shelf);
    EXPECT_EQ(container->role(), QAccessible::Grouping);
    // The name carries the number of shots.
    EXPECT_EQ(container->text(QAccessible::Name), u"Shot shelf, 2 saved shots"_s);
    const QAccessibleInterface* cell = accessible(thumbnail(0)->parentWidget());
    EXPECT_EQ(cell->role(), QAccessible::Grouping);
    EXPECT_EQ(cell->childCount(), 2) << "the thumbnail and its remove control";

    // Outside selection mode the newest shot is the selected one, with no value.
    for (int i : {0, 1}) {
        SCOPED_TRACE(i);
        QAccessibleInterface* button = accessible(thumbnail(i));
        EXPECT_EQ(button->role(), QAccessible::Button);
        EXPECT_TRUE(button->state().selectable);
        EXPECT_EQ(button->state().selected, i == 0);
        EXPECT_EQ(button->text(QAccessible::Value), QString());
        EXPECT_EQ(button->actionInterface()->actionNames().value(0), QAccessibleActionInterface::pressAction());
    }

    // In selection mode nothing starts selected, so the first-selected flag clears and the value
    // reads "Not selected".
    store->beginShelfSelection();
    EXPECT_EQ(accessibleText(thumbnail(1), QAccessible::Value), u"Not selected"_s);
    EXPECT_FALSE(accessible(thumbnail(0))->state().selected);
    act(thumbnail(1));
    EXPECT_EQ(store->selectedShotCount(), 1);
    EXPECT_EQ(accessibleText(thumbnail(1), QAccessible::Value), u"Selected shot 1"_s);
    EXPECT_TRUE(accessible(thumbnail(1))->state().selected);
    EXPECT_EQ(accessibleText(thumbnail(1), QAccessible::Description),
              u"Selected shot 1. Click to toggle selection; Shift-click to select a range"_s);
    act(thumbnail(0));
    // Numbers follow shelf order, not click order: thumbnail 0, clicked second, becomes 1 and
    // pushes thumbnail 1 to 2.
    EXPECT_EQ(accessibleText(thumbnail(0), QAccessible::Value), u"Selected shot 1"_s) << "numbered in shelf order";
    EXPECT_EQ(accessibleText(thumbnail(1), QAccessible::Value), u"Selected shot 2"_s);
}

TEST_F(NotchViewTest, TheStripIsAButtonThatTogglesThePanel)
{
    makeStore();
    NotchPresentation presentation(0, QSizeF(226, 32));
    ManualFrameTicker ticker;
    NotchRootView root(*store, presentation, frameClock, ticker, motion);
    root.resize(440, 200);
    // The same interface is read again after acting, so its name must follow the store's expanded
    // state.
    QAccessibleInterface* strip = accessible(root.strip());
    EXPECT_EQ(strip->role(), QAccessible::Button);
    EXPECT_EQ(strip->text(QAccessible::Name), u"Open Corvalume"_s);
    EXPECT_TRUE(strip->text(QAccessible::Description).startsWith(u"Open shot shelf \u00B7 "_s));
    // The mascot is hidden from tools, so the strip has no children.
    EXPECT_EQ(strip->childCount(), 0) << "the mascot is drawing only";
    EXPECT_TRUE(accessible(root.mascot())->state().invisible);

    act(root.strip());
    EXPECT_TRUE(store->isExpanded());
    EXPECT_EQ(strip->text(QAccessible::Name), u"Collapse Corvalume"_s);
    act(root.strip());
    EXPECT_FALSE(store->isExpanded());
}

}  // namespace
}  // namespace corvalume::testing
