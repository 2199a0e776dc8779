/*
 * Drives the real QMenu that AppMenu builds over a capture store: rows are flattened to strings
 * with their check marks, shortcuts and enabled states, triggered to act on the store, and sent
 * Ctrl+Q while open. It also checks that PanelContextMenu, as an application-wide event filter,
 * pops the menu up on a right-click inside the panel window only while no tray is shown. The tests
 * change the store and read the actions again without rebuilding the menu, so they show that the
 * menu follows the store.
 */
#include "App/AppMenu.h"
#include "App/PanelContextMenu.h"
#include "Views/SafeText.h"

#include "Stores/CaptureStoreFixture.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace corvalume::testing {
namespace {

class AppMenuTest : public CaptureStoreTest {
protected:
    AppMenuTest()
    {
        makeStore();
        // The quit callback only counts calls, so quitting can be seen without ending the test
        // process.
        menu = std::make_unique<AppMenu>(*store, [this] { ++quits; });
    }

    // The menu's rows as the user sees them: "-" for a separator, "[x] " or "[ ] " before a toggle, " (off)"
    // after a disabled row, and the key after a tab.
    QStringList shown() const
    {
        QStringList rows;
        for (const QAction* action : menu->menu().actions()) {
            if (action->isSeparator()) {
                rows << u"-"_s;
                continue;
            }
            QString row = action->isCheckable() ? (action->isChecked() ? u"[x] "_s : u"[ ] "_s) : QString();
            row += action->text();
            if (!action->shortcut().isEmpty())
                row += u"\t"_s + action->shortcut().toString();
            if (!action->isEnabled())
                row += u" (off)"_s;
            rows << row;
        }
        return rows;
    }

    // Indexes follow the model's order: 3 is the chord toggle, 7 screen recording settings, 12
    // quit.
    QAction* row(int index) const { return menu->menu().actions().at(index); }

    std::unique_ptr<AppMenu> menu;
    int quits = 0;
};

TEST_F(AppMenuTest, ShowsTheRowsAndFollowsTheStore)
{
    const QStringList fresh = {
        u"Capture app  Ctrl+Shift+2"_s, u"Capture shortcut…"_s, u"Show / hide notch"_s,
        u"[x] Both Shift keys to capture"_s, u"[x] Capture sound"_s, u"-"_s, u"Accessibility settings…"_s,
        u"Screen recording settings…"_s, u"Refresh permissions"_s, u"Reopen after permission change"_s, u"-"_s,
        u"Clear session captures (off)"_s, u"Quit Corvalume\tCtrl+Q"_s,
    };
    EXPECT_EQ(shown(), fresh);

    // These changes touch only rows 0, 4 and 11; every other row must read as before.
    store->refreshPermissions();
    store->setBothShiftAvailable(true);
    store->setCaptureSoundEnabled(false);
    addToShelf(shot(u"Editor"_s));
    QStringList changed = fresh;
    changed[0] = u"Capture app  Shift + Shift"_s;
    changed[4] = u"[ ] Capture sound"_s;
    changed[11] = u"Clear session captures"_s;
    EXPECT_EQ(shown(), changed);
}

// The chord the display cannot report: off and disabled, with why in the row's tool tip, and back once
// the store no longer holds a reason.
TEST_F(AppMenuTest, TheChordUnavailableOnThisDisplayShowsOffWithWhy)
{
    const QString reason = u"The X server cannot report keys system-wide (it has no RECORD <extension>)."_s;
    store->setBothShiftUnavailableReason(reason);
    EXPECT_EQ(shown().at(3), u"[ ] Both Shift keys to capture (unavailable on this display) (off)"_s);
    EXPECT_TRUE(menu->menu().toolTipsVisible());
    // The reason holds angle brackets; read back through SafeText::toolTipText it must come out
    // exactly as given.
    EXPECT_EQ(SafeText::toolTipText(row(3)->toolTip()), reason);

    store->setBothShiftUnavailableReason(QString());
    EXPECT_EQ(shown().at(3), u"[x] Both Shift keys to capture"_s);
    // With no reason the tool tip is either empty or the action's own text, which QAction returns
    // when no tool tip is set.
    EXPECT_TRUE(row(3)->toolTip().isEmpty() || row(3)->toolTip() == row(3)->text());
}

TEST_F(AppMenuTest, RowsActOnTheStore)
{
    row(3)->trigger();  // Both Shift keys to capture
    EXPECT_FALSE(store->bothShiftEnabled());
    // The check mark follows the store, which the trigger turned off.
    EXPECT_FALSE(row(3)->isChecked());
    row(3)->trigger();
    EXPECT_TRUE(store->bothShiftEnabled());

    row(7)->trigger();  // Screen recording settings…
    EXPECT_EQ(permissions.log, QStringList{u"open screen recording settings"_s});

    row(12)->trigger();
    EXPECT_EQ(quits, 1);
}

TEST_F(AppMenuTest, CtrlQQuitsWhileTheMenuIsOpen)
{
    menu->menu().popup(QPoint(10, 10));
    QTest::keyClick(&menu->menu(), Qt::Key_Q);  // a plain Q is the menu's own business
    EXPECT_EQ(quits, 0);
    QTest::keyClick(&menu->menu(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quits, 1);
    // Quitting also closes the open menu.
    EXPECT_FALSE(menu->menu().isVisible());
}

TEST_F(AppMenuTest, PanelRightClickOpensTheMenuOnlyWithoutATray)
{
    struct Case {
        const char* name;
        bool trayShown;
        bool onPanel;
        bool opens;
    };
    const Case cases[] = {
        {"no tray, on the panel", false, true, true},
        {"tray shown", true, true, false},
        {"another window", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget panel;
        auto* child = new QWidget(&panel);
        QWidget other;
        // The tray lambda captures by reference and is read when the event arrives, so each case
        // decides through its own flag.
        PanelContextMenu filter(menu->menu(), [&] { return c.trayShown; });
        filter.setPanelWindow(&panel);
        qApp->installEventFilter(&filter);

        // Sending to a child of the panel shows that the filter matches widgets inside the panel
        // window, not only the panel widget itself.
        QWidget* target = c.onPanel ? child : &other;
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(100, 10));
        QCoreApplication::sendEvent(target, &event);
        EXPECT_EQ(menu->menu().isVisible(), c.opens);
        // The event is accepted only when the menu opens; otherwise it goes on to the widget.
        EXPECT_EQ(event.isAccepted(), c.opens);
        // Closing the menu and removing the filter leaves the next case with a closed menu and
        // only its own filter installed.
        menu->menu().hide();
        qApp->removeEventFilter(&filter);
    }
}

}  // namespace
}  // namespace corvalume::testing
