// The real application on the desktops people run, each test inside a desktop of its own (see the
// screens entries in tests/CMakeLists.txt): a laptop's panel as the primary screen to the right of a larger
// monitor, and one screen at device pixel ratio 2. A capture of the fixture shows its card over the
// fixture's window and lands in the shelf; the panel hangs from the primary screen's top centre; the hover
// preview stands under its thumbnail. Screen pictures go to acceptance/ of the build folder.
#include "AcceptanceSupport.h"
#include "DesktopSupport.h"
#include "ScreenShots.h"

#include "Support/ScreenSpace.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace corvalume;
using namespace corvalume::acceptance;
using namespace corvalume::desktop;
using namespace corvalume::screens;
using namespace Qt::StringLiterals;

// Found by the test messages through QRect's own (global) namespace.
std::ostream& operator<<(std::ostream& out, const QRect& r)
{
    return out << '(' << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height() << ')';
}

namespace {

// Whether `inner` lies inside `outer`, give or take `slack` pixels on every side.
bool within(const QRect& inner, const QRect& outer, int slack)
{
    return outer.adjusted(-slack, -slack, slack, slack).contains(inner);
}

class ScreenSetup : public AcceptanceFixture {
protected:
    // The set-up this test runs on, as Qt reports it, the primary screen first.
    const ScreenSpace space = ScreenSpace::current();

    double ratio() const { return space.screens().empty() ? 1 : space.screens().front().ratio; }

    // The fixture on the primary screen, a little left of its centre and low enough to stay clear of the
    // opened panel, so the card has room on both sides.
    std::optional<Peer> startFixtureOnPrimary(const QString& title)
    {
        const QRect primary = space.primaryScreen();
        const QSize size(640, 360);
        const QPoint at = primary.topLeft() + QPoint(primary.width() / 2 - size.width() / 2 - 200, primary.height() - size.height() - 80);
        return startPeer(QString::fromUtf8(CORVALUME_FIXTURE_APP),
                         {u"--title"_s, title, u"--size"_s, u"%1x%2"_s.arg(size.width()).arg(size.height()), u"--at"_s,
                          u"%1,%2"_s.arg(at.x()).arg(at.y())});
    }

    // Captures the fixture, follows its card onto the shelf and rests the pointer on its thumbnail, checking
    // each place on the root; leaves screens-NAME-card, -landed and -hover in acceptance/.
    void captureLandAndHover(const QString& name)
    {
        writePreferences(R"({"autoCollapseEnabled": false})");
        const std::optional<Peer> fixture = startFixtureOnPrimary(u"Fixture on the "_s + name + u" set-up"_s);
        ASSERT_TRUE(fixture) << "the fixture did not show its window";
        const auto app = startApp();
        ASSERT_TRUE(app) << "the application did not start with its panel on the primary screen, "
                         << primaryOnRoot();
        const int slack = int(std::ceil(ratio())) + 1;

        // The panel hangs from the top centre of the primary screen.
        const std::optional<TopWindow> collapsed = panelOf(app->pid());
        ASSERT_TRUE(collapsed);
        EXPECT_EQ(collapsed->frame.top(), primaryOnRoot().top());
        EXPECT_LE(std::abs(collapsed->frame.center().x() - primaryOnRoot().center().x()), slack);

        // The card starts on the captured window and stays over it.
        ASSERT_TRUE(activateWindow(fixture->window));
        ASSERT_TRUE(xdotool({u"key"_s, u"ctrl+shift+2"_s}));
        const std::optional<CardTraceLine> preview = waitForCardPhase(trace, u"preview"_s);
        ASSERT_TRUE(preview) << "no card after Ctrl+Shift+2";
        takeScreen(name + u"-card"_s);
        const std::vector<CardTraceLine> lines = readCardTrace(trace);
        const auto entrance = std::ranges::find_if(lines, [](const CardTraceLine& l) { return l.phase == u"entrance"_s; });
        ASSERT_NE(entrance, lines.end()) << "the card did not grow out of the window: no entrance frames";
        const QRect firstFrame = onRoot(entrance->frame);
        EXPECT_TRUE(within(firstFrame, fixture->frame, slack))
            << "the card's first frame " << firstFrame << " is not on the fixture's window " << fixture->frame;
        const QRect cardFrame = onRoot(preview->frame);
        EXPECT_TRUE(fixture->frame.contains(cardFrame.center()))
            << "the card " << cardFrame << " is not over the fixture's window " << fixture->frame;
        EXPECT_EQ(cardFrame.size(), (QSizeF(268, 218) * ratio()).toSize());

        // It lands in the opened shelf.
        const std::optional<CardTraceLine> arrived = waitForCardPhase(trace, u"arrived"_s);
        ASSERT_TRUE(arrived) << "the card did not land";
        ASSERT_TRUE(waitForAccessibleNames(app->pid(), {u"Shot shelf, 1 saved shots"_s}, {}).size())
            << "the shelf does not hold the shot";
        const std::optional<TopWindow> panel = panelOf(app->pid());
        ASSERT_TRUE(panel) << "the opened panel does not hang from the primary screen's top centre";
        EXPECT_TRUE(within(onRoot(arrived->frame), panel->frame, slack))
            << "the card landed at " << onRoot(arrived->frame) << ", outside the opened panel " << panel->frame;
        takeScreen(name + u"-landed"_s);

        // The hover preview stands under its thumbnail, below the panel.
        std::optional<AccessibleItem> thumbnail;
        ASSERT_TRUE(waitFor([&] {
            for (const AccessibleItem& item : accessibleItems(app->pid())) {
                if (QRegularExpression(u"^.+, captured .+$"_s).match(item.name).hasMatch())
                    thumbnail = item;
            }
            return thumbnail.has_value();
        }, bound::accessibleAnswers)) << "no thumbnail on the shelf";
        const QRect onShelf = elementOnRoot(thumbnail->frame);
        ASSERT_TRUE(panel->frame.contains(onShelf.center())) << "the thumbnail " << onShelf << " is not in the panel "
                                                             << panel->frame;
        const std::vector<TopWindow> before = viewableWindows(app->pid(), std::nullopt, 0);
        ASSERT_TRUE(xdotool({u"mousemove"_s, QString::number(onShelf.center().x()), QString::number(onShelf.center().y())}));
        const std::optional<TopWindow> hover = waitForNewWindow(app->pid(), before);
        ASSERT_TRUE(hover) << "no hover preview over the thumbnail";
        takeScreen(name + u"-hover"_s);
        EXPECT_LE(std::abs(hover->frame.center().x() - onShelf.center().x()), slack)
            << "the preview " << hover->frame << " is not centred under the thumbnail " << onShelf;
        // Under the shelf the panel shows (180 points high), not under its taller X window.
        const int shelfBottom = panel->frame.top() + int(std::lround(180 * ratio()));
        EXPECT_LE(std::abs(hover->frame.top() - (shelfBottom + int(std::lround(8 * ratio())))), slack)
            << "the preview " << hover->frame << " does not stand 8 points under the shelf, whose bottom is at "
            << shelfBottom;
        EXPECT_EQ(terminate(*app), 0);
    }
};

TEST_F(ScreenSetup, TwoMonitorsWithThePrimaryOnTheRight)
{
    ASSERT_EQ(space.screens().size(), 2u) << "run in the two-monitor desktop: ctest -L screens";
    ASSERT_NE(space.primaryScreen().topLeft(), QPoint(0, 0)) << "the primary screen is the top-left one";
    captureLandAndHover(u"two-monitors"_s);
}

TEST_F(ScreenSetup, OneScreenAtRatioTwo)
{
    ASSERT_EQ(space.screens().size(), 1u) << "run in the scaled desktop: ctest -L screens";
    ASSERT_EQ(ratio(), 2) << "the screen is not at device pixel ratio 2 (Xft.dpi 192)";
    captureLandAndHover(u"ratio-2"_s);
}

}  // namespace
