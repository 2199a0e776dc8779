// A picture file dragged from another application onto the open panel while it shows the settings page or a
// shot's details, and let go low on the panel, where the panel was as the drag came in: the panel stays under
// the pointer while the drag hovers, and the dropped picture lands on the shelf. Screenshots of the panel
// under each drag are saved in the build folder's acceptance/.
#include "AcceptanceSupport.h"

#include <QGuiApplication>
#include <QImage>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace corvalume;
using namespace corvalume::acceptance;
using namespace corvalume::desktop;
using namespace Qt::StringLiterals;

namespace {

class PanelDropTest : public AcceptanceFixture {
protected:
    // The panel once it shows at `height` points, as the server shows it.
    static std::optional<TopWindow> panelAtHeight(qint64 pid, int height)
    {
        const int pixels = qRound(height * QGuiApplication::primaryScreen()->devicePixelRatio());
        std::optional<TopWindow> panel;
        const bool shown = QTest::qWaitFor([&] {
            panel = panelOf(pid);
            return panel && panel->frame.height() == pixels;
        }, bound::ms(bound::reaction));
        return shown ? panel : std::nullopt;
    }

    // Drags the file of `source` to `to` with the button down all the way, waits until the panel has taken the
    // drag onto its shelf page (named `shelf`) and saves the screen as `picture`; then lets go.
    static void dropAt(const Peer& source, QPoint to, qint64 pid, const QString& shelf, const QString& picture)
    {
        const auto letGo = qScopeGuard([] { xdotool({u"mouseup"_s, u"1"_s}); });
        ASSERT_TRUE(dragFile(source, to, 8)) << "the drag source did not begin its drag";
        ASSERT_TRUE(waitForNamed(pid, shelf)) << "the panel did not open its shelf under the drag";
        // Once more, where the pointer is: the drop goes to the window the last move was over.
        ASSERT_TRUE(moveDragOn(to));
        saveStep(12, picture);
        const std::optional<TopWindow> panel = panelOf(pid);
        EXPECT_TRUE(panel && panel->frame.contains(to)) << "the panel moved out from under the drag";
    }
};

TEST_F(PanelDropTest, APngLetGoOverTheSettingsOrADetailPageLandsOnTheShelf)
{
    writePreferences(R"({"autoCollapseEnabled": false})");
    QTemporaryDir files;
    ASSERT_TRUE(files.isValid());
    const QString png = files.filePath(u"dropped-on-a-page.png"_s);
    QImage picture(320, 200, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(png, "PNG"));
    const auto app = startApp();
    ASSERT_TRUE(app);
    const std::optional<Peer> source =
        startPeer(QString::fromUtf8(CORVALUME_DRAG_SOURCE), {u"--file"_s, png, u"--title"_s, u"Drag source"_s});
    ASSERT_TRUE(source) << "the drag source did not show its window";

    // The settings page, 440 points high: let go three quarters of the way down, below where the shelf ends.
    ASSERT_TRUE(itemNamed(expandPanel(app->pid()), u"Corvalume settings"_s)) << "the panel did not open";
    ASSERT_TRUE(clickNamed(app->pid(), u"Corvalume settings"_s));
    const std::optional<TopWindow> settings = panelAtHeight(app->pid(), 440);
    ASSERT_TRUE(settings) << "the settings page does not show";
    const QPoint lowOnSettings(settings->frame.center().x(), settings->frame.top() + settings->frame.height() * 3 / 4);
    ASSERT_NO_FATAL_FAILURE(dropAt(*source, lowOnSettings, app->pid(), u"Shot shelf, 0 saved shots"_s,
                                   u"drop-over-settings"_s));
    EXPECT_TRUE(waitForNamed(app->pid(), u"Shot shelf, 1 saved shots"_s))
        << "the file let go over the settings page is not on the shelf";

    // A shot's details, 480 points high: let go near the bottom.
    const std::vector<AccessibleItem> thumbnails = waitForMatching(app->pid(), thumbnailName);
    ASSERT_EQ(thumbnails.size(), 1u);
    ASSERT_TRUE(click(thumbnails.front().frame.center().toPoint()));
    const std::optional<TopWindow> detail = panelAtHeight(app->pid(), 480);
    ASSERT_TRUE(detail) << "the detail page does not show";
    const QPoint lowOnDetail(detail->frame.center().x(), detail->frame.bottom() - detail->frame.height() / 10);
    ASSERT_NO_FATAL_FAILURE(dropAt(*source, lowOnDetail, app->pid(), u"Shot shelf, 1 saved shots"_s,
                                   u"drop-over-detail"_s));
    EXPECT_TRUE(waitForNamed(app->pid(), u"Shot shelf, 2 saved shots"_s))
        << "the file let go over the detail page is not on the shelf";
    EXPECT_EQ(terminate(*app), 0);
}

}  // namespace
