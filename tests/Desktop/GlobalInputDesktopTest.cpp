// The session's pointer as X RECORD reports it while XTest plays clicks.
#include "DesktopSupport.h"

#include "Platform/Linux/XRecordInputMonitor.h"
#include "Support/ScreenSpace.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace corvalume;
using namespace corvalume::desktop;
using namespace Qt::StringLiterals;

namespace {

TEST(GlobalInputDesktopTest, ButtonsCarryWhereThePointerWasInQtCoordinates)
{
    XRecordInputMonitor monitor;
    ASSERT_TRUE(monitor.isAvailable()) << monitor.unavailableReason().toStdString();
    std::vector<GlobalInputMonitor::Event> buttons;
    // Only presses and releases are kept, in arrival order, so each point should add its press and
    // then its release to the vector.
    ASSERT_TRUE(monitor.start([&](const GlobalInputMonitor::Event& event) {
        if (event.kind == GlobalInputMonitor::Event::Kind::buttonDown
            || event.kind == GlobalInputMonitor::Event::Kind::buttonUp)
            buttons.push_back(event);
    }));

    // Two corners of the primary screen, on the root, where nothing but the desktop is.
    const QRect primary = ScreenSpace::current().screens().front().rootGeometry();
    // With the primary screen at 0,0 and sized 1920x1080, these are (3, 1075) near the bottom-left
    // corner and (1913, 1075) near the bottom-right, since QRect's bottomRight is (1919, 1079).
    const std::vector<QPoint> points{primary.topLeft() + QPoint(3, primary.height() - 5),
                                     primary.bottomRight() - QPoint(6, 4)};
    for (const QPoint& root : points) {
        ASSERT_EQ(runTool(u"xdotool"_s, {u"mousemove"_s, QString::number(root.x()), QString::number(root.y()),
                                         u"click"_s, u"1"_s})
                      .exitCode,
                  0);
    }
    // Two events are awaited for each point, and the monitor is stopped only after that, so no
    // further events are added to the vector while it is checked.
    ASSERT_TRUE(waitFor([&] { return buttons.size() >= 2 * points.size(); }, bound::reaction)) << buttons.size();
    monitor.stop();

    for (std::size_t i = 0; i < points.size(); ++i) {
        SCOPED_TRACE(i);
        // Positions are reported in Qt coordinates, so the root point is mapped the same way; the
        // press and the release share it because the pointer does not move between them.
        const QPoint expected = ScreenSpace::current().qtFromRoot(QPointF(points[i])).toPoint();
        EXPECT_EQ(buttons[2 * i].kind, GlobalInputMonitor::Event::Kind::buttonDown);
        EXPECT_EQ(buttons[2 * i].button, 1);
        EXPECT_EQ(buttons[2 * i].position, expected);
        EXPECT_EQ(buttons[2 * i + 1].kind, GlobalInputMonitor::Event::Kind::buttonUp);
        EXPECT_EQ(buttons[2 * i + 1].position, expected);
    }
}

}  // namespace
