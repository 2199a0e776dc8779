// The notch panel as the X server shows it when it comes back: after the export folder dialog from a shot's
// detail page (cancelled, then chosen), after a second start opens the running panel, and from the first
// frame of a new start; in a desktop without a compositor and under picom. A magenta window of the test's
// own lies under the panel. From the moment the panel is asked back, every picture of the screen over the
// panel's window must be what the window draws there (over the magenta where it draws nothing) or, before
// it shows, the magenta alone; never an earlier outline or image. The window's input region never reaches
// a pixel the screen does not show, and a click on such a pixel reaches the magenta window. The pictures
// of the screen at rest go to acceptance/ of the build folder as screens-panel-return-SETUP-STEP.png.
#include "AcceptanceSupport.h"
#include "DesktopSupport.h"
#include "FakeFileManager.h"
#include "ScreenShots.h"
#include "WindowFollower.h"

#include "Platform/Linux/XcbCompositorWatch.h"
#include "Platform/Linux/XcbConnection.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <deque>
#include <functional>

using namespace corvalume;
using namespace corvalume::acceptance;
using namespace corvalume::desktop;
using namespace corvalume::screens;
using namespace Qt::StringLiterals;

namespace {

const QColor backdropColour(255, 0, 255);

// The window under the panel: magenta, and it counts the presses it gets.
class Backdrop : public QWidget {
public:
    Backdrop()
    {
        setWindowTitle(u"Backdrop under the panel"_s);
        setAutoFillBackground(true);
        QPalette palette;
        palette.setColor(QPalette::Window, backdropColour);
        setPalette(palette);
    }
    QList<QPoint> presses;  // on the root

protected:
    void mousePressEvent(QMouseEvent* event) override { presses << event->globalPosition().toPoint(); }
};

// One reading of the panel's window from the server: where it is, its bounding and input shapes, the screen
// over it and its own pixels.
struct Reading {
    bool viewable = false;
    QRect geometry;    // on the root
    QRegion bounding;  // in the window
    QRegion input;     // in the window
    QImage boundingMask, inputMask;
    double opacity = 1;
    QImage screen;  // the root's pixels over the window
    QImage own;     // the window's own pixels (ARGB when it has an alpha channel)
};

// `region` as a picture of `size`: white inside, black outside.
QImage maskOf(const QRegion& region, const QSize& size)
{
    QImage mask(size, QImage::Format_Grayscale8);
    mask.fill(0);
    QPainter painter(&mask);
    for (const QRect& r : region)
        painter.fillRect(r, Qt::white);
    return mask;
}

bool inMask(const QImage& mask, int x, int y)
{
    return mask.constScanLine(y)[x] != 0;
}

Reading read(XcbConnection& x, quint32 window)
{
    Reading r;
    const ServerWindow server = serverWindow(x, window);
    r.viewable = server.viewable;
    r.geometry = server.geometry;
    if (!r.viewable || r.geometry.isEmpty())
        return r;
    r.bounding = windowShape(x, window, XCB_SHAPE_SK_BOUNDING);
    r.input = windowShape(x, window, XCB_SHAPE_SK_INPUT);
    r.boundingMask = maskOf(r.bounding, r.geometry.size());
    r.inputMask = maskOf(r.input, r.geometry.size());
    const std::vector<quint32> opacity = windowProperty(x, window, "_NET_WM_WINDOW_OPACITY", XCB_ATOM_CARDINAL);
    if (!opacity.empty())
        r.opacity = opacity.front() / double(0xffffffffu);
    r.own = imageOf(x, window, QRect(QPoint(), r.geometry.size()));
    r.screen = imageOf(x, x.root(), r.geometry);
    return r;
}

bool sameState(const Reading& a, const Reading& b)
{
    return a.viewable == b.viewable && a.geometry == b.geometry && a.bounding == b.bounding && a.input == b.input
        && a.opacity == b.opacity && a.own == b.own;
}

// What the screen should show over the window for `r`: magenta where the window shows nothing, its own
// pixels where it draws opaquely, and no claim (transparent) over its blended edges.
QImage expectedScreen(const Reading& r, bool compositing)
{
    QImage backdrop(r.geometry.size(), QImage::Format_ARGB32);
    backdrop.fill(backdropColour);
    return expectedOver(backdrop, r.bounding, r.own, r.opacity, compositing);
}

// Whether the screen shows nothing of the window at (x, y): it is magenta there and expected to be.
bool unshownAt(const QImage& screen, const QImage& expected, int x, int y)
{
    return expected.pixel(x, y) == backdropColour.rgba() && screen.pixel(x, y) == backdropColour.rgb();
}

// The pixels that take clicks, for the window's input and bounding shapes, that the screen does not show,
// apart from the outline's edge: a pixel beside one that shows.
std::vector<QPoint> clickableUnshown(const Reading& r, const QImage& expected)
{
    const QRect all = expected.rect();
    const auto bare = [&](int x, int y) {
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                if (all.contains(x + dx, y + dy) && !unshownAt(r.screen, expected, x + dx, y + dy))
                    return false;
            }
        }
        return true;
    };
    std::vector<QPoint> points;
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            if (inMask(r.inputMask, x, y) && inMask(r.boundingMask, x, y) && bare(x, y))
                points.emplace_back(x, y);
        }
    }
    return points;
}

class PanelReturn : public AcceptanceFixture {
protected:
    void SetUp() override
    {
        AcceptanceFixture::SetUp();
        compositing = XcbCompositorWatch().isCompositing();
        setup = compositing ? u"picom"_s : u"plain"_s;
    }

    // Reads the panel's window from `act` on until it has rested, viewable, through several readings in a
    // row, and checks the readings: the screen shows what the window draws, a reading or two late at most,
    // or nothing of it yet; its input region takes in no pixel the screen leaves to the window below. The
    // last reading. A step may be the application's start, after which its panel still has to come to rest.
    Reading followReturn(const std::function<quint32()>& window, const QString& step, const std::function<void()>& act)
    {
        SCOPED_TRACE(step.toStdString());
        XcbConnection x;
        EXPECT_TRUE(x.isValid());
        // A window that stays mapped through `act` (a second start opens the panel in place) is judged once it
        // keeps still: until then, a compositor may show a frame it drew before the first reading.
        const quint32 before = window();
        const bool mappedBefore = before && read(x, before).viewable;
        act();
        std::deque<QImage> recent;  // the last expectations, for a compositor a frame behind
        Reading last;
        int resting = 0, readings = 0, stale = 0, clickable = 0;
        const bool rested = waitFor([&] {
            const quint32 id = window();
            if (!id)
                return false;
            Reading r = read(x, id);
            // The window changed while it was read: no claim on this reading.
            if (!sameState(r, read(x, id))) {
                resting = 0;
                return false;
            }
            ++readings;
            const bool still = r.viewable && last.viewable && sameState(r, last);
            resting = still ? resting + 1 : 0;
            if (r.viewable && !r.own.isNull() && !r.screen.isNull()) {
                const QImage expected = expectedScreen(r, compositing);
                recent.push_front(expected);
                if (recent.size() > 3)
                    recent.pop_back();
            }
            // Judged: the first reading after the window maps, and every one where it has kept still since
            // the last, which gives a compositor the time to show it; while it springs, the screen may show
            // a frame drawn between two readings.
            if (r.viewable && !r.own.isNull() && !r.screen.isNull() && ((!last.viewable && !mappedBefore) || still)) {
                const QImage& expected = recent.front();
                QImage nothing(r.geometry.size(), QImage::Format_ARGB32);
                nothing.fill(backdropColour);
                const bool shown = mismatch(r.screen, nothing) < 0.002
                    || std::ranges::any_of(recent, [&](const QImage& e) {
                           return e.size() == r.screen.size() && mismatch(r.screen, e) < 0.005;
                       });
                if (!shown && ++stale == 1) {
                    savePicture(u"panel-return-"_s + setup + u"-"_s + step + u"-stale"_s, r.screen);
                    ADD_FAILURE() << "the screen over the panel is not what it draws, reading " << readings
                                  << ": differs from it in " << mismatch(r.screen, expected) * 100 << " %";
                }
                const std::vector<QPoint> deaf = clickableUnshown(r, expected);
                if (!deaf.empty() && ++clickable == 1)
                    ADD_FAILURE() << "reading " << readings << ": the panel takes clicks on " << deaf.size()
                                  << " pixels it does not show, such as (" << deaf.front().x() << ", "
                                  << deaf.front().y() << ")";
            }
            last = std::move(r);
            return resting >= 8;
        }, bound::appStarts + bound::pictureSettles);
        EXPECT_TRUE(rested) << "the panel did not come to rest on screen";
        savePicture(u"panel-return-"_s + setup + u"-"_s + step, last.screen);
        return last;
    }

    // A click on a pixel of the panel's window that the screen does not show reaches the window below.
    void clickWhereNothingShows(const Reading& r)
    {
        // The bottom corners are cut off the outline: nothing of the panel shows at their very tip.
        const QPoint corner(r.geometry.width() - 1, r.geometry.height() - 1);
        ASSERT_TRUE(unshownAt(r.screen, expectedScreen(r, compositing), corner.x(), corner.y()))
            << "the panel shows its very corner";
        const QPoint onRoot = r.geometry.topLeft() + corner;
        const qsizetype before = backdrop.presses.size();
        ASSERT_TRUE(click(onRoot));
        EXPECT_TRUE(waitFor([&] { return backdrop.presses.size() > before; }, bound::reaction))
            << "the click at the panel's bare corner did not reach the window below";
    }

    // Rests the pointer on the very corner of the panel's window, where nothing of it shows: within its
    // frame, so the panel counts as attended.
    static bool pointAtBareCorner(quint32 window)
    {
        const QRect frame = serverWindow(window).geometry;
        return !frame.isEmpty()
            && xdotool({u"mousemove"_s, QString::number(frame.right()), QString::number(frame.bottom())});
    }

    void showBackdropUnder(const QRect& area)
    {
        backdrop.setGeometry(area);
        backdrop.show();
        ASSERT_TRUE(waitFor([&] {
            return isMagentaOn(area.adjusted(10, 10, -10, -10));
        }, bound::windowShows)) << "the magenta window does not show";
    }

    static bool isMagentaOn(const QRect& area)
    {
        const QImage image = WindowFollower::grab(area);
        return !image.isNull() && image.pixelColor(image.width() / 2, image.height() / 2) == backdropColour;
    }

    bool compositing = false;
    QString setup;
    Backdrop backdrop;
};

TEST_F(PanelReturn, AfterTheExportDialogASecondStartAndARelaunch)
{
    // Auto-collapse on, as it is out of the box, but slower than the test.
    writePreferences(R"({"autoCollapseEnabled": true, "autoCollapseDelay": 10})");
    // The exported folder is shown by a stand-in, not by a browser over the magenta window.
    FakeFileManager fileManager;
    ASSERT_TRUE(fileManager.registered()) << "another file manager owns the name";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    appEnvironment << u"HOME="_s + home.path();
    const QRect primary = primaryOnRoot();
    const std::optional<Peer> fixture = startPeer(
        QString::fromUtf8(CORVALUME_FIXTURE_APP),
        {u"--title"_s, u"Fixture for the return"_s, u"--size"_s, u"480x300"_s, u"--at"_s,
         u"%1,%2"_s.arg(primary.x() + 40).arg(primary.bottom() - 360)});
    ASSERT_TRUE(fixture);
    const auto app = startApp();
    ASSERT_TRUE(app);
    const qint64 pid = app->pid();
    ASSERT_NO_FATAL_FAILURE(captureOntoShelf(*fixture, pid, 1));
    const std::optional<TopWindow> panel = panelOf(pid);
    ASSERT_TRUE(panel);
    ASSERT_NO_FATAL_FAILURE(
        showBackdropUnder(QRect(panel->frame.x() - 120, primary.y(), panel->frame.width() + 240, 620)));
    // The backdrop came up over the panel's place, the panel stays above it.
    ASSERT_TRUE(waitFor([&] { return panelOf(pid).has_value(); }, bound::reaction));

    const std::vector<AccessibleItem> thumbnails = waitForMatchingAtRest(pid, thumbnailName);
    ASSERT_EQ(thumbnails.size(), 1u);
    ASSERT_TRUE(click(thumbnails.front().frame.center().toPoint()));
    ASSERT_TRUE(waitForNamed(pid, u"Export folder"_s));

    for (const bool choose : {false, true}) {
        const QString step = choose ? u"export"_s : u"cancel"_s;
        ASSERT_TRUE(clickNamed(pid, u"Export folder"_s));
        const std::optional<AccessibleItem> button = waitForNamed(pid, choose ? u"Export here"_s : u"Cancel"_s);
        ASSERT_TRUE(button) << "no folder dialog";
        // Then back to the panel, as a user's hand goes, onto its bare corner: the panel is attended while
        // the test reads it, however long that takes on a busy machine, and does not collapse on its own.
        const Reading rest = followReturn([&] { return panel->id; }, step, [&] {
            ASSERT_TRUE(click(button->frame.center().toPoint()));
            ASSERT_TRUE(pointAtBareCorner(panel->id));
        });
        ASSERT_TRUE(rest.viewable);
        ASSERT_NO_FATAL_FAILURE(clickWhereNothingShows(rest));
    }

    EXPECT_TRUE(waitFor([&] { return !fileManager.shown.isEmpty(); }, bound::reaction)) << "nothing was exported";

    // Collapsed, then opened by a second start, which hands over to this one and ends.
    ASSERT_TRUE(clickNamed(pid, u"Collapse Corvalume"_s));
    ASSERT_TRUE(waitFor([&] { return serverWindow(panel->id).shown.height() < 100; }, bound::reaction))
        << "the panel did not collapse";
    const auto start = [&] {
        return std::make_unique<PeerProcess>(
            QString::fromUtf8(CORVALUME_APP), QStringList{},
            QStringList{u"XDG_CONFIG_HOME="_s + config.path(), u"CORVALUME_CARD_GEOMETRY_LOG="_s + trace}
                + appEnvironment);
    };
    std::unique_ptr<PeerProcess> second;
    followReturn([&] { return panel->id; }, u"second-start"_s, [&] { second = start(); });
    EXPECT_TRUE(waitFor([&] { return !second->isRunning(); }, bound::appStarts)) << "the second start did not end";
    EXPECT_EQ(terminate(*app), 0);

    // Started anew, its panel's first frames.
    std::unique_ptr<PeerProcess> relaunched;
    const Reading first = followReturn(
        [&] {
            const std::optional<TopWindow> mapped
                = relaunched ? panelOf(relaunched->pid(), PanelStage::mapped) : std::nullopt;
            return mapped ? mapped->id : 0u;
        },
        u"relaunch"_s, [&] { relaunched = start(); });
    ASSERT_TRUE(first.viewable);
    ASSERT_NO_FATAL_FAILURE(clickWhereNothingShows(first));
    EXPECT_EQ(terminate(*relaunched), 0);
}

}  // namespace
