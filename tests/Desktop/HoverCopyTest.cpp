// The hover-copy claim takes Ctrl+C from the focused application only while it is held.
#include "DesktopSupport.h"

#include "Platform/Linux/XcbHotKeyGrabber.h"
#include "Services/GlobalShortcutService.h"
#include "Services/HoverCopyShortcutService.h"
#include "Support/QtScheduler.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace corvalume;
using namespace corvalume::desktop;
using namespace Qt::StringLiterals;

namespace {

TEST(HoverCopyDesktop, ClaimTakesCtrlCWhileHeldAndGivesItBack)
{
    const QByteArray text = "hover copy target text";
    PeerProcess app(QStringLiteral(CORVALUME_FIXTURE_APP),
                    {u"--title"_s, u"Hover copy target"_s, u"--text"_s, QString::fromUtf8(text)});
    const auto window = app.waitForWindow();
    ASSERT_TRUE(window.has_value());
    ASSERT_TRUE(activateWindow(*window));

    XcbHotKeyGrabber grabber;
    ASSERT_TRUE(grabber.isAvailable()) << grabber.unavailableReason().toStdString();
    QtScheduler scheduler;
    HoverCopyShortcutService hover(std::make_unique<GlobalShortcutService>(grabber, scheduler));
    int copies = 0;
    ASSERT_TRUE(hover.begin(QUuid::createUuid(), QUuid::createUuid(), [] { return true; }, [&] {
        ++copies;
        return true;
    }));

    // The search field has the focus: select its text, then Ctrl+C goes to the claim, not to the field.
    ASSERT_EQ(runTool(u"xdotool"_s, {u"key"_s, u"ctrl+a"_s}).exitCode, 0);
    ASSERT_EQ(runTool(u"xdotool"_s, {u"key"_s, u"ctrl+c"_s}).exitCode, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return copies == 1; }, 5000));
    EXPECT_NE(clipboardText(), text);

    // Released: the next Ctrl+C reaches the application, which copies its selection.
    hover.stop();
    EXPECT_FALSE(hover.isRegistered());
    ASSERT_EQ(runTool(u"xdotool"_s, {u"key"_s, u"ctrl+c"_s}).exitCode, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return clipboardText() == text; }, 5000));
    EXPECT_EQ(copies, 1);
}

}  // namespace
