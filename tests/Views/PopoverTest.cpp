/*
 * Tests the popover's placement and how it behaves once open. The static `placement` is checked on
 * its own: it returns the rectangle beside an anchor, kept inside the screen, and reports which
 * edge it chose. The fixture opens the popover under an anchor in a small window, with a fake
 * watch of the desktop's input standing in for presses from other applications. The tests cover
 * opening without any grab, closing only on presses outside, Escape closing it before the window
 * sees the key, and the store's auto-collapse protection being held while it is open.
 */
#include "Views/Popover.h"

#include "Fakes/FakeGlobalInputMonitor.h"
#include "Stores/CaptureStoreFixture.h"

#include <QKeyEvent>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

using namespace corvalume;
using namespace corvalume::testing;
using namespace Qt::StringLiterals;

namespace {

TEST(PopoverPlacement, BesideTheAnchorAndInsideTheScreen)
{
    // The rows use a 1512×982 screen and a 310×120 popover. For "centred below" the anchor's
    // centre x is 700 + 116/2 = 758, so the left edge is 758 − 155 = 603, and the top at 62 lies 2
    // below the anchor's bottom at 60.
    const QRect screen(0, 0, 1512, 982);
    const QSize size(310, 120);
    struct Row {
        const char* name;
        QRect anchor;
        QRect expected;
        Popover::Edge edge;
    };
    // Centred on the left anchor, x would be 20 − 155 = −135 and is held at 8. On the right anchor
    // it would end at 1650, past 1512, so x becomes 1512 − 8 − 310 = 1194. Below the last anchor
    // 922 + 120 passes 982, so the popover sits above at 900 − 2 − 120 = 778.
    const std::vector<Row> rows = {
        {"centred below", {700, 40, 116, 20}, {603, 62, 310, 120}, Popover::Edge::below},
        {"kept off the left edge", {0, 40, 40, 20}, {8, 62, 310, 120}, Popover::Edge::below},
        {"kept off the right edge", {1480, 40, 30, 20}, {1194, 62, 310, 120}, Popover::Edge::below},
        {"above when no room below", {700, 900, 116, 20}, {603, 778, 310, 120}, Popover::Edge::above},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Popover::Edge edge{};
        EXPECT_EQ(Popover::placement(row.anchor, size, screen, &edge), row.expected);
        EXPECT_EQ(edge, row.edge);
    }
}

class PopoverTest : public CaptureStoreTest {
protected:
    void SetUp() override
    {
        window.resize(600, 300);
        anchor = new QWidget(&window);
        anchor->setGeometry(250, 10, 100, 24);
        other = new QWidget(&window);
        other->setGeometry(10, 200, 100, 50);
        other->setFocusPolicy(Qt::StrongFocus);
        window.show();
        popover.setContent(new QLabel(u"Details"_s));
        auto watch = std::make_unique<FakeGlobalInputMonitor>();
        // The pointer is taken before the move, because `watch` is empty afterwards.
        desktop = watch.get();
        popover.setPressWatch(std::move(watch));
    }

    // A button of the desktop's input going down (or up) at `global`, wherever it lands.
    void desktopButton(QPoint global, bool down = true) const
    {
        using Kind = GlobalInputMonitor::Event::Kind;
        desktop->send({down ? Kind::buttonDown : Kind::buttonUp, std::nullopt, 1, global});
    }
    // This point is 40 pixels right of and below the popover's bottom-right corner, so it is off
    // both the popover and the anchor above it.
    QPoint outside() const { return popover.geometry().bottomRight() + QPoint(40, 40); }

    QWidget window;
    QWidget* anchor = nullptr;
    QWidget* other = nullptr;
    Popover popover;
    FakeGlobalInputMonitor* desktop = nullptr;  // owned by the popover
};

TEST_F(PopoverTest, OpensBelowItsAnchorWithoutGrabbing)
{
    popover.open(anchor);
    ASSERT_TRUE(popover.isVisible());
    const QRect anchorRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    EXPECT_EQ(popover.geometry().top(), anchorRect.bottom() + 1 + Popover::gap);
    EXPECT_NEAR(popover.geometry().center().x(), anchorRect.center().x(), 1);
    EXPECT_NE(popover.windowType(), Qt::Popup);  // a Qt::Popup grabs pointer and keyboard
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
    EXPECT_FALSE(popover.isActiveWindow());
}

TEST_F(PopoverTest, ClosesOnPressesOutsideOnly)
{
    struct Row {
        const char* name;
        std::function<void()> press;
        bool closes;
    };
    const std::vector<Row> rows = {
        {"inside the popover", [&] { QTest::mousePress(popover.content(), Qt::LeftButton, {}, QPoint(2, 2)); }, false},
        {"on the anchor (it toggles)", [&] { QTest::mousePress(anchor, Qt::LeftButton, {}, QPoint(5, 5)); }, false},
        {"elsewhere in the window", [&] { QTest::mousePress(other, Qt::LeftButton, {}, QPoint(5, 5)); }, true},
        // The desktop's input carries every press of the session, this application's own included.
        {"seen on the desktop, inside", [&] { desktopButton(popover.geometry().center()); }, false},
        {"seen on the desktop, on the anchor", [&] { desktopButton(anchor->mapToGlobal(QPoint(5, 5))); }, false},
        {"seen on the desktop, a button let go outside", [&] { desktopButton(outside(), false); }, false},
        {"in another application", [&] { desktopButton(outside()); }, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from a freshly opened popover and a new spy, so a count of 1 means this
        // row's press closed it.
        popover.open(anchor);
        EXPECT_TRUE(desktop->isStarted()) << "the desktop is watched while the popover is open";
        QSignalSpy closed(&popover, &Popover::closed);
        row.press();
        EXPECT_EQ(popover.isVisible(), !row.closes);
        EXPECT_EQ(closed.count(), row.closes ? 1 : 0);
        if (popover.isVisible())
            popover.close();
        EXPECT_FALSE(desktop->isStarted()) << "and no longer once it is closed";
        // QTest::mousePress leaves the button down. This release lets the next row start with no
        // button held.
        QTest::mouseRelease(other, Qt::LeftButton, {}, QPoint(5, 5));
    }
}

// Records the keys a widget receives.
class KeyLog final : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress)
            keys << static_cast<QKeyEvent*>(event)->key();
        // Returning false only observes, so each key still reaches the widget.
        return false;
    }
    QList<int> keys;
};

TEST_F(PopoverTest, EscapeClosesThePopoverAndGoesNoFurther)
{
    KeyLog log;
    other->installEventFilter(&log);
    popover.open(anchor);
    QSignalSpy closed(&popover, &Popover::closed);
    QTest::keyClick(other, Qt::Key_A);
    EXPECT_TRUE(popover.isVisible());
    QTest::keyClick(other, Qt::Key_Escape);  // the key goes to the window that has the keyboard
    EXPECT_FALSE(popover.isVisible());
    EXPECT_EQ(closed.count(), 1);
    // While the popover was open, Escape never reached `other`'s filter.
    EXPECT_EQ(log.keys, QList<int>{Qt::Key_A});
    QTest::keyClick(other, Qt::Key_Escape);  // closed: Escape is the window's again
    EXPECT_EQ(log.keys, (QList<int>{Qt::Key_A, Qt::Key_Escape}));
}

TEST_F(PopoverTest, HoldsTheAutoCollapseProtectionWhileShown)
{
    makeStore();
    expandIdle();
    bool collapsed = false;
    QObject::connect(store.get(), &CaptureStore::isExpandedChanged, store.get(),
                     [&] { collapsed = !store->isExpanded(); });
    popover.setProtection(store.get());
    popover.open(anchor);
    // While open, 20 s pass without a collapse. After the outside press closes it, the collapse
    // comes exactly 3000 ms later, not at 2999 ms.
    scheduler.advance(20s);
    EXPECT_FALSE(collapsed);
    QTest::mousePress(other, Qt::LeftButton, {}, QPoint(5, 5));  // closes it
    scheduler.advance(2999ms);
    EXPECT_FALSE(collapsed);
    scheduler.advance(1ms);
    EXPECT_TRUE(collapsed);
}

}  // namespace
