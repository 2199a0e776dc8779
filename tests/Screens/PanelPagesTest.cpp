// Every page of the panel drawn on its own opaque surface, with and without a compositor: a magenta window
// lies under the panel while the real application shows the shelf, a shot's detail page, the settings page
// scrolled to its top, middle and bottom, and the batch review. No magenta may show inside the panel's
// outline, and the pictures taken under picom must match those taken without it, apart from the outline's
// edge. The pictures go to acceptance/ of the build folder as screens-pages-plain-PAGE.png and
// screens-pages-picom-PAGE.png; the test without a compositor runs first (a CTest fixture).
#include "AcceptanceSupport.h"
#include "ScreenShots.h"

#include "Platform/Linux/XcbCompositorWatch.h"

#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

using namespace corvalume;
using namespace corvalume::acceptance;
using namespace corvalume::desktop;
using namespace corvalume::screens;
using namespace Qt::StringLiterals;

namespace {

// Pixels kept out of the comparisons along the outline: a mask's jagged edge against a smooth one.
constexpr int outlineEdge = 3;

class PanelPages : public AcceptanceFixture {
protected:
    struct Page {
        QString name;
        QImage shot;
        QRect panel;  // the panel's frame on the root
    };

    // Shows every page over the magenta window and takes its picture as screens-pages-VARIANT-PAGE.
    void visitPages(const QString& variant)
    {
        writePreferences(R"({"autoCollapseEnabled": false})");
        const std::optional<Peer> backdrop =
            startPeer(QString::fromUtf8(CORVALUME_FIXTURE_APP), {u"--title"_s, u"Backdrop"_s, u"--fill"_s, u"#ff00ff"_s,
                                                                 u"--size"_s, u"1000x620"_s, u"--at"_s, u"460,0"_s});
        ASSERT_TRUE(backdrop) << "the magenta window did not show";
        const std::optional<Peer> fixture =
            startPeer(QString::fromUtf8(CORVALUME_FIXTURE_APP),
                      {u"--title"_s, u"Fixture for the pages"_s, u"--size"_s, u"640x360"_s, u"--at"_s, u"40,660"_s});
        ASSERT_TRUE(fixture) << "the fixture did not show its window";
        app = startApp();
        ASSERT_TRUE(app);
        const qint64 pid = app->pid();
        for (int shots = 1; shots <= 2; ++shots) {
            ASSERT_TRUE(activateWindow(fixture->window));
            const int landed = countPhase(trace, u"arrived"_s);
            ASSERT_TRUE(xdotool({u"key"_s, u"ctrl+shift+2"_s}));
            ASSERT_TRUE(waitFor([&] { return countPhase(trace, u"arrived"_s) > landed; }, bound::reaction))
                << "the card did not land";
            ASSERT_TRUE(itemNamed(waitForAccessibleNames(pid, {u"Shot shelf, %1 saved shots"_s.arg(shots)}, {}),
                                  u"Shot shelf, %1 saved shots"_s.arg(shots)));
        }
        ASSERT_TRUE(waitFor([&] { return viewableWindows(pid, std::nullopt, 0).size() == 1; }, bound::reaction))
            << "the card is still on screen";

        takePage(variant, u"shelf"_s);

        // Each click on what shows at rest, and the next step once its page shows, as a user goes.
        std::vector<AccessibleItem> thumbnails = waitForMatchingAtRest(pid, thumbnailName, 2);
        ASSERT_EQ(thumbnails.size(), 2u);
        ASSERT_TRUE(click(thumbnails.front().frame.center().toPoint()));
        ASSERT_TRUE(waitForNamed(pid, u"Copy image"_s)) << "the detail page did not open";
        takePage(variant, u"detail"_s);

        ASSERT_TRUE(clickNamed(pid, u"Back to shot shelf"_s));
        ASSERT_TRUE(clickNamed(pid, u"Corvalume settings"_s));
        ASSERT_TRUE(waitForNamed(pid, u"Change capture shortcut"_s)) << "the settings page did not open";
        takePage(variant, u"settings-top"_s);
        scrollPanel(5);
        takePage(variant, u"settings-middle"_s);
        scrollPanel(40);
        takePage(variant, u"settings-bottom"_s);

        ASSERT_TRUE(clickNamed(pid, u"Back to shot shelf"_s));
        ASSERT_TRUE(clickNamed(pid, u"Select multiple shots to copy together"_s));
        ASSERT_TRUE(waitForNamed(pid, u"Review context"_s)) << "the shelf is not selecting shots";
        thumbnails = waitForMatchingAtRest(pid, thumbnailName, 2);
        ASSERT_EQ(thumbnails.size(), 2u);
        for (const AccessibleItem& thumbnail : thumbnails)
            ASSERT_TRUE(click(thumbnail.frame.center().toPoint()));
        ASSERT_TRUE(waitForNamed(pid, u"Copy 2 selected shots with context"_s)) << "the two shots are not selected";
        const std::vector<TopWindow> before = viewableWindows(pid, std::nullopt, 0);
        ASSERT_TRUE(clickNamed(pid, u"Review context"_s));
        const std::optional<TopWindow> review = waitForNewWindow(pid, before);
        ASSERT_TRUE(review) << "the review did not open";
        takePage(variant, u"batch-review"_s);
        // The review's own window lies partly over the magenta one: inside its rounded outline and arrow,
        // none of it shows through.
        const QImage& shot = pages.back().shot;
        const QRect inside = review->frame.adjusted(24, 24, -24, -24) & shot.rect();
        int seeThrough = 0;
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            for (int x = inside.left(); x <= inside.right(); ++x)
                seeThrough += isMagenta(shot.pixelColor(x, y));
        }
        EXPECT_EQ(seeThrough, 0) << "the window under the review shows through it";
        EXPECT_EQ(terminate(*app), 0);
    }

    // Turns the wheel `notches` times over the panel.
    void scrollPanel(int notches)
    {
        const std::optional<TopWindow> panel = panelOf(app->pid());
        ASSERT_TRUE(panel);
        for (int i = 0; i < notches; ++i)
            ASSERT_TRUE(click(panel->frame.center(), 5));
    }

    // With the pointer off the panel and everything still, the page's picture; it shows the panel over the
    // magenta window and nothing of that window inside the panel.
    void takePage(const QString& variant, const QString& page)
    {
        const QRect primary = primaryOnRoot();
        ASSERT_TRUE(xdotool({u"mousemove"_s, QString::number(primary.right() - 4), QString::number(primary.bottom() - 4)}));
        std::optional<TopWindow> panel;
        QImage shot, previous;
        const QString name = u"pages-"_s + variant + u"-"_s + page;
        const bool still = waitFor([&] {
            panel = panelOf(app->pid());
            previous = std::exchange(shot, takeScreen(name));
            return panel && !previous.isNull() && shot.copy(panel->frame) == previous.copy(panel->frame);
        }, bound::pictureSettles);
        ASSERT_TRUE(still) << page.toStdString() << ": the panel does not come to rest";
        const QColor beside = shot.pixelColor(panel->frame.right() + 20, panel->frame.top() + 100);
        EXPECT_EQ(beside, QColor(255, 0, 255)) << page.toStdString() << ": the magenta window is not beside the panel";
        EXPECT_EQ(magentaPixels(shot, panel->frame, outlineEdge), 0)
            << page.toStdString() << ": the window under the panel shows through it";
        pages.push_back({page, shot, panel->frame});
    }

    std::unique_ptr<PeerProcess> app;
    std::vector<Page> pages;
};

TEST_F(PanelPages, OpaqueWithoutACompositor)
{
    ASSERT_FALSE(XcbCompositorWatch().isCompositing()) << "run in the desktop without a compositor: ctest -L screens";
    visitPages(u"plain"_s);
}

TEST_F(PanelPages, OpaqueUnderPicomAndAlikeWithoutIt)
{
    ASSERT_TRUE(XcbCompositorWatch().isCompositing()) << "run in the desktop with picom: ctest -L screens";
    visitPages(u"picom"_s);
    for (const Page& page : pages) {
        const QImage plain = savedScreen(u"pages-plain-"_s + page.name);
        ASSERT_FALSE(plain.isNull()) << "no picture of " << page.name.toStdString()
                                     << " without a compositor: run PanelPages.OpaqueWithoutACompositor first";
        // Text and pictures stay where they are; only the outline's edge may differ.
        EXPECT_LE(differingShare(plain, page.shot, page.panel, outlineEdge, 24), 0.005)
            << page.name.toStdString() << " differs under picom";
    }
}

}  // namespace
