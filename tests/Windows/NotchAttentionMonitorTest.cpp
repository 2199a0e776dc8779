/*
 * Drives NotchAttentionMonitor with every input faked. A ManualScheduler supplies time and the
 * polls, lambdas read the pointer and button state from fixture fields, and FakeGlobalInputMonitor
 * injects clicks made outside the application. The monitor watches the panel and its child windows
 * and reports each changed NotchAttentionSnapshot through a callback. A second callback counts
 * activity. The tests cover starting and stopping with generation counts, the pointer's four-point
 * margin and the 120 ms poll, keyboard focus through typing and clicks, responder kinds, menus,
 * and how the monitor ignores late deliveries or a hidden panel.
 */
#include "Windows/NotchAttentionMonitor.h"

#include "Fakes/FakeGlobalInputMonitor.h"
#include "Fakes/ManualScheduler.h"
#include "Support/ScreenSpace.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace corvalume;
using namespace std::chrono_literals;
using Kind = GlobalInputMonitor::Event::Kind;

namespace {

// The panel is a frameless tool window holding a line edit and a button. The monitor is built only
// after the panel is shown.
class NotchAttentionMonitorTest : public ::testing::Test {
protected:
    NotchAttentionMonitorTest()
    {
        panel.setGeometry(300, 0, 200, 40);
        auto* layout = new QVBoxLayout(&panel);
        layout->addWidget(field);
        layout->addWidget(button);
        panel.show();
        // Sources bundles the scheduler, the pointer getter, the button getter and the global
        // monitor. Each getter reads the fixture field at the moment of the call, so a test
        // changes the input just by assigning to the field.
        monitor = std::make_unique<NotchAttentionMonitor>(
            &panel,
            NotchAttentionMonitor::Sources{scheduler, [this] { return pointer; }, [this] { return buttonDown; },
                                           &global},
            [this](const NotchAttentionSnapshot& s) { snapshots.push_back(s); }, [this] { ++activity; });
    }

    // The panel's frame in the bottom-left, y-up space.
    QRectF panelFrame() const { return ScreenSpace::current().fromQt(QRectF(panel.frameGeometry())); }
    // Sends the press to the target's top-level QWindow, at (2, 2) inside the target, so it passes
    // through the window-level path a real click would take.
    void press(QWidget* target)
    {
        QMouseEvent event(QEvent::MouseButtonPress, QPointF(2, 2), target->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target->window()->windowHandle(), &event);
    }
    // Like press, this goes through the window handle so the monitor sees the typing.
    void type(QWidget* target)
    {
        QKeyEvent event(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(target->window()->windowHandle(), &event);
    }
    // lastSnapshot() is read straight from the monitor and does not depend on the snapshots the
    // callback collected.
    NotchAttentionSnapshot last() const { return monitor->lastSnapshot(); }

    ManualScheduler scheduler;
    FakeGlobalInputMonitor global;
    QWidget panel{nullptr, Qt::Tool | Qt::FramelessWindowHint};
    QLineEdit* field = new QLineEdit;
    QPushButton* button = new QPushButton(QStringLiteral("Go"));
    // The pointer is in the same y-up space as panelFrame(), and starts far from every window.
    QPointF pointer{-1000, -1000};
    bool buttonDown = false;
    std::vector<NotchAttentionSnapshot> snapshots;
    // Counts calls to the monitor's activity callback.
    int activity = 0;
    std::unique_ptr<NotchAttentionMonitor> monitor;
};

TEST_F(NotchAttentionMonitorTest, WatchingTwiceInstallsOnceAndStoppingReportsAllFalseOnce)
{
    // Stopping before any start changes no generation and reports nothing.
    monitor->setWatching(false);  // never watched: nothing
    EXPECT_EQ(monitor->generation(), 0u);
    EXPECT_TRUE(snapshots.empty());

    monitor->setWatching(true);
    // A second start is ignored, so the generation stays at 1 and only one snapshot is reported.
    monitor->setWatching(true);
    EXPECT_EQ(monitor->generation(), 1u);
    EXPECT_TRUE(global.isStarted());
    ASSERT_EQ(snapshots.size(), 1u);
    EXPECT_TRUE(snapshots[0].surfaceVisible);

    monitor->setWatching(false);
    EXPECT_EQ(monitor->generation(), 2u);
    EXPECT_FALSE(global.isStarted());
    ASSERT_EQ(snapshots.size(), 2u);
    EXPECT_EQ(snapshots[1], NotchAttentionSnapshot());
    // Stopping also cancels the pending poll, so the scheduler has nothing left to run.
    EXPECT_EQ(scheduler.pendingCount(), 0);  // no poll left behind
}

TEST_F(NotchAttentionMonitorTest, PointerCountsWithinFourPointsAndThePollNoticesItLeaving)
{
    const QRectF frame = panelFrame();
    // Three points left of the edge still counts as inside. The test moves to five points only
    // after the first snapshot.
    pointer = QPointF(frame.left() - 3, frame.center().y());
    monitor->setWatching(true);
    EXPECT_TRUE(last().pointerInside);
    pointer = QPointF(frame.left() - 5, frame.center().y());
    // At 119 ms no poll has run yet. The extra millisecond reaches the 120 ms poll, which sees the
    // pointer gone.
    scheduler.advance(119ms);
    EXPECT_TRUE(last().pointerInside);
    scheduler.advance(1ms);
    EXPECT_FALSE(last().pointerInside);
    const std::size_t reports = snapshots.size();
    scheduler.advance(1s);  // nothing changed: nothing reported
    EXPECT_EQ(snapshots.size(), reports);
}

TEST_F(NotchAttentionMonitorTest, ChildWindowIgnoringThePointerDropsOutWithItsChildren)
{
    QWidget popover(&panel, Qt::Tool | Qt::FramelessWindowHint);
    popover.setGeometry(600, 300, 100, 100);
    QWidget nested(&popover, Qt::Tool | Qt::FramelessWindowHint);
    nested.setGeometry(800, 500, 50, 50);
    popover.show();
    nested.show();
    // Child tool windows are listed after their parent, nested ones included, even though `nested`
    // lies nowhere near the panel.
    EXPECT_EQ(monitor->interactiveWindows(), (std::vector<QWidget*>{&panel, &popover, &nested}));
    pointer = ScreenSpace::current().fromQt(QRectF(nested.frameGeometry())).center();
    monitor->setWatching(true);
    EXPECT_TRUE(last().pointerInside);

    // Making the popover transparent for input drops both it and its child. refresh() then
    // re-reads the state at once, without waiting for a poll.
    popover.windowHandle()->setFlag(Qt::WindowTransparentForInput, true);
    EXPECT_EQ(monitor->interactiveWindows(), std::vector<QWidget*>{&panel});
    monitor->refresh();
    EXPECT_FALSE(last().pointerInside);
}

TEST_F(NotchAttentionMonitorTest, FieldKeepsTheKeyboardButtonOnlyAfterTyping)
{
    panel.activateWindow();
    QCoreApplication::processEvents();
    ASSERT_TRUE(panel.isActiveWindow());
    ASSERT_EQ(monitor->interactiveWindows(), std::vector<QWidget*>{&panel});
    field->setFocus();
    monitor->setWatching(true);
    EXPECT_TRUE(last().keyboardFocused);

    // A button holding focus is not keyboard attention until the user types into it. Typing also
    // counts as activity.
    button->setFocus();
    monitor->refresh();
    EXPECT_FALSE(last().keyboardFocused);
    type(button);
    EXPECT_TRUE(last().keyboardFocused);
    EXPECT_GE(activity, 1);
    press(button);  // any click forgets where the user typed
    EXPECT_FALSE(last().keyboardFocused);
}

TEST_F(NotchAttentionMonitorTest, ClickInAnotherApplicationReleasesKeyboardAttentionUntilThePanelIsUsed)
{
    panel.activateWindow();
    QCoreApplication::processEvents();
    field->setFocus();
    monitor->setWatching(true);
    ASSERT_TRUE(last().keyboardFocused);
    pointer = QPointF(5000, 5000);  // over no window of ours
    // With the pointer over none of our windows, a global button press counts as a click elsewhere
    // and drops keyboard attention. Later polls do not bring it back.
    global.send({Kind::buttonDown, std::nullopt, 1});
    EXPECT_FALSE(last().keyboardFocused);
    scheduler.advance(1s);
    EXPECT_FALSE(last().keyboardFocused);
    // A local click in the panel restores it.
    press(field);
    EXPECT_TRUE(last().keyboardFocused);

    // A global click over our own windows is the local click's echo, not a click elsewhere.
    pointer = panelFrame().center();
    global.send({Kind::buttonDown, std::nullopt, 1});
    EXPECT_TRUE(last().keyboardFocused);
}

TEST_F(NotchAttentionMonitorTest, ResponderKinds)
{
    using K = NotchResponderKind;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* line = new QLineEdit;
    auto* readOnlyLine = new QLineEdit;
    readOnlyLine->setReadOnly(true);
    auto* editor = new QTextEdit;
    auto* viewer = new QTextEdit;
    viewer->setReadOnly(true);
    viewer->setPlainText(QStringLiteral("selected words"));
    auto* push = new QPushButton;
    for (QWidget* w : std::initializer_list<QWidget*>{line, readOnlyLine, editor, viewer, push})
        layout->addWidget(w);
    window.show();
    window.activateWindow();
    // Before any widget is focused, the window reports no responder.
    EXPECT_EQ(NotchAttentionMonitor::responderKind(&window), K::none);
    const std::vector<std::pair<QWidget*, K>> cases{
        {line, K::editableText}, {readOnlyLine, K::control}, {editor, K::editableText}, {viewer, K::control},
        {push, K::control}};
    for (const auto& [widget, kind] : cases) {
        widget->setFocus();
        EXPECT_EQ(NotchAttentionMonitor::responderKind(&window), kind) << widget->metaObject()->className();
    }
    viewer->setFocus();
    viewer->selectAll();
    // A read-only viewer with a selection is reported as selected text instead of a control.
    EXPECT_EQ(NotchAttentionMonitor::responderKind(&window), K::selectedText);
}

TEST_F(NotchAttentionMonitorTest, AnyMenuOfTheApplicationIsActivityAndTracking)
{
    monitor->setWatching(true);
    const int before = activity;
    QMenu menu;
    menu.addAction(QStringLiteral("Item"));
    // Opening any QMenu of the application counts as menu tracking and as one activity, without a
    // poll.
    menu.popup(QPoint(50, 500));
    EXPECT_TRUE(last().menuTracking);
    EXPECT_EQ(activity, before + 1);
    menu.hide();
    EXPECT_FALSE(last().menuTracking);
}

TEST_F(NotchAttentionMonitorTest, HeldButtonIsSeenAtTheNextPollAtTheLatest)
{
    monitor->setWatching(true);
    buttonDown = true;
    // A button held without any event is picked up by the next 120 ms poll.
    scheduler.advance(120ms);
    EXPECT_TRUE(last().mouseButtonDown);
    buttonDown = false;
    scheduler.advance(120ms);
    EXPECT_FALSE(last().mouseButtonDown);
}

TEST_F(NotchAttentionMonitorTest, LateDeliveriesAfterStoppingChangeNothing)
{
    monitor->setWatching(true);
    type(field);  // schedules a second look
    monitor->setWatching(false);
    const std::size_t reports = snapshots.size();
    buttonDown = true;
    // After stopping, a global click, a held button and the pending look from typing must all
    // produce no snapshot.
    global.send({Kind::buttonDown, std::nullopt, 1});
    scheduler.advance(1s);
    EXPECT_EQ(snapshots.size(), reports);
}

TEST_F(NotchAttentionMonitorTest, HidingThePanelEndsWatchingAtTheNextLook)
{
    pointer = panelFrame().center();
    monitor->setWatching(true);
    ASSERT_TRUE(last().pointerInside);
    panel.hide();
    // The next poll after the panel hides stops watching and leaves the all-default snapshot as
    // the last one.
    scheduler.advance(120ms);
    EXPECT_FALSE(monitor->isWatching());
    EXPECT_EQ(last(), NotchAttentionSnapshot());
}

}  // namespace
