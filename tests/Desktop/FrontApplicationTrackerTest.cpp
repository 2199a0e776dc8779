// The front application as the X11 desktop reports it: the fixture app's windows, activated through the
// window manager.
#include "DesktopSupport.h"

#include "Platform/Linux/XcbFrontApplicationTracker.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace corvalume;
using namespace corvalume::desktop;
using namespace Qt::StringLiterals;

namespace {

std::optional<RunningApplication> lastActivation(const QSignalSpy& spy)
{
    return spy.isEmpty() ? std::nullopt : spy.last().at(0).value<std::optional<RunningApplication>>();
}

TEST(FrontApplicationTracker, ReportsTheApplicationOfTheActiveWindow)
{
    PeerProcess first(QStringLiteral(CORVALUME_FIXTURE_APP), {u"--title"_s, u"Front one"_s});
    PeerProcess second(QStringLiteral(CORVALUME_FIXTURE_APP), {u"--title"_s, u"Front two"_s});
    const auto firstWindow = first.waitForWindow();
    const auto secondWindow = second.waitForWindow();
    ASSERT_TRUE(firstWindow && secondWindow);
    ASSERT_TRUE(activateWindow(*firstWindow));

    XcbFrontApplicationTracker tracker;
    ASSERT_TRUE(tracker.error().isEmpty()) << tracker.error().toStdString();
    const auto front = tracker.frontmostApplication();
    ASSERT_TRUE(front.has_value());
    EXPECT_EQ(front->pid, first.pid());
    EXPECT_TRUE(front->isRegular);
    // Qt names the window class after the program; without a desktop entry the class is also the name.
    EXPECT_EQ(front->bundleIdentifier, u"corvalume_fixture_app"_s);
    EXPECT_EQ(front->localizedName, u"corvalume_fixture_app"_s);

    QSignalSpy spy(&tracker, &FrontApplicationTracker::applicationActivated);
    ASSERT_TRUE(activateWindow(*secondWindow));
    ASSERT_TRUE(QTest::qWaitFor([&] { return lastActivation(spy) && lastActivation(spy)->pid == second.pid(); }, 5000));
    EXPECT_EQ(lastActivation(spy)->bundleIdentifier, u"corvalume_fixture_app"_s);

    ASSERT_TRUE(activateWindow(*firstWindow));
    ASSERT_TRUE(QTest::qWaitFor([&] { return lastActivation(spy) && lastActivation(spy)->pid == first.pid(); }, 5000));
    EXPECT_EQ(tracker.frontmostApplication()->pid, first.pid());
}

}  // namespace
