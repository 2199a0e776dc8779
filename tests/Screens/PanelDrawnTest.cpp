// The notch panel as the screen shows it on desktops that composite (xfwm4 and marco with their own
// compositors, picom; see the screens entries in tests/CMakeLists.txt), over maximised windows that paint
// themselves anew all the time, as a video or a busy document does. Judged from the screen's pixels against
// the panel window's own: once the panel has come to rest after a change (its window's pixels, shape and
// opacity the same reading after reading), within a few readings the screen over its window shows its
// opaque pixels where its shape lets them show, and what lies below everywhere else, never an earlier
// picture of the panel. Collapsing and expanding show the panel's state; a window manager's window switcher
// (Alt+Tab, held and quick) never takes the panel off the screen, nor leaves it undrawn after; mapped again
// after a screen lock, it is drawn. The pictures of a failure go to acceptance/ of the build folder as
// screens-panel-drawn-WM-STEP-screen.png and -expected.png.
#include "AcceptanceSupport.h"
#include "DesktopSupport.h"
#include "KeyPresses.h"
#include "ScreenShots.h"
#include "ShortcutCapture.h"

#include "Platform/Linux/XcbCompositorWatch.h"
#include "Platform/Linux/XcbConnection.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QRegion>

#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <deque>
#include <functional>

using namespace corvalume;
using namespace corvalume::acceptance;
using namespace corvalume::desktop;
using namespace corvalume::screens;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Named: the screen tests are built in units of several files.
namespace panel_drawn {

// The windows below the panel: one colour, painted anew every frame.
const QString belowColour = u"#3070c0"_s;

// Once the panel has come to rest, the screen may still show it as it was for a frame or two of the
// compositor's: readings of it at rest are judged from the third on, and from this long after it came to rest.
constexpr int graceReadings = 2;
constexpr auto graceTime = 100ms;
// How long the panel is watched at rest, and in how many readings at least.
constexpr auto watchedAtRest = 600ms;
constexpr int judgedReadings = 6;

// One reading of the panel's window from the server.
struct Reading {
    bool viewable = false;
    QRect geometry;    // on the root
    QRegion bounding;  // in the window
    double opacity = 1;
    QImage screen;  // the root's pixels over the window
    QImage own;     // the window's own pixels (ARGB when it has an alpha channel)
};

Reading read(XcbConnection& x, quint32 window)
{
    Reading r;
    const ServerWindow server = serverWindow(x, window);
    r.viewable = server.viewable;
    r.geometry = server.geometry;
    if (!r.viewable || r.geometry.isEmpty())
        return r;
    r.bounding = windowShape(x, window, XCB_SHAPE_SK_BOUNDING);
    const std::vector<quint32> opacity = windowProperty(x, window, "_NET_WM_WINDOW_OPACITY", XCB_ATOM_CARDINAL);
    if (!opacity.empty())
        r.opacity = opacity.front() / double(0xffffffffu);
    r.own = imageOf(x, window, QRect(QPoint(), r.geometry.size()));
    r.screen = imageOf(x, x.root(), r.geometry);
    return r;
}

bool sameState(const Reading& a, const Reading& b)
{
    return a.viewable == b.viewable && a.geometry == b.geometry && a.bounding == b.bounding
        && a.opacity == b.opacity && a.own == b.own;
}

// The height of what the window shows: its pixels that are not clear, where its shape lets them show.
int shownHeight(const Reading& r)
{
    int top = -1, bottom = -1;
    for (int y = 0; y < r.own.height(); ++y) {
        for (int x = 0; x < r.own.width(); ++x) {
            if (qAlpha(r.own.pixel(x, y)) != 0 && r.bounding.contains(QPoint(x, y))) {
                top = top < 0 ? y : top;
                bottom = y;
                break;
            }
        }
    }
    return top < 0 ? 0 : bottom - top + 1;
}

// The name the running window manager gives itself, in a word, and whether a compositor runs.
QString setupName()
{
    XcbConnection x;
    const std::vector<quint32> check = windowProperty(x, x.root(), "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW);
    const QString wm = check.empty() ? QString() : windowName(check.front());
    QString word = wm.contains(u"Marco"_s) ? u"marco"_s : wm.section(u' ', 0, 0).toLower();
    if (word.isEmpty())
        word = u"none"_s;
    return XcbCompositorWatch().isCompositing() ? word + u"-composited"_s : word;
}

// Counts the times the server reports the panel's window unmapped.
class UnmapCounter {
public:
    explicit UnmapCounter(quint32 window)
    {
        const quint32 mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_x.get(), window, XCB_CW_EVENT_MASK, &mask);
        m_x.flush();
    }
    int count()
    {
        while (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(m_x.get())})
            m_unmaps += (event->response_type & 0x7f) == XCB_UNMAP_NOTIFY;
        return m_unmaps;
    }

private:
    XcbConnection m_x;
    int m_unmaps = 0;
};

class PanelDrawn : public AcceptanceFixture {
protected:
    void SetUp() override
    {
        AcceptanceFixture::SetUp();
        // The panel stays as the test leaves it, open or collapsed.
        writePreferences(R"({"autoCollapseEnabled": false})");
        setup = setupName();
        compositing = XcbCompositorWatch().isCompositing();
    }

    // A window of one colour, painted anew every 16 ms, maximised and active.
    std::optional<Peer> startRepaintingWindow()
    {
        std::optional<Peer> peer = startPeer(QString::fromUtf8(CORVALUME_FIXTURE_APP),
                                             {u"--title"_s, u"Repainting window"_s, u"--fill"_s, belowColour,
                                              u"--repaint"_s, u"16"_s, u"--size"_s, u"900x600"_s});
        if (!peer)
            return peer;
        const ToolResult maximise = runTool(u"wmctrl"_s, {u"-i"_s, u"-r"_s, QString::number(peer->window), u"-b"_s,
                                                          u"add,maximized_vert,maximized_horz"_s});
        EXPECT_EQ(maximise.exitCode, 0);
        const QRect primary = primaryOnRoot();
        const bool maximised = waitFor([&] {
            const ServerWindow shown = serverWindow(peer->window);
            return shown.geometry.width() >= primary.width() - 20 && shown.geometry.height() >= primary.height() - 80;
        }, bound::reaction);
        EXPECT_TRUE(maximised) << "the window was not maximised";
        EXPECT_TRUE(activateWindow(peer->window));
        return peer;
    }

    // The screen without the panel, once it has kept still: what lies below the panel.
    void takeBelow()
    {
        QImage last;
        const bool still = waitFor([&] {
            QImage now = takeScreenQuietly();
            const bool same = !now.isNull() && now == last;
            last = std::move(now);
            return same;
        }, bound::pictureSettles);
        ASSERT_TRUE(still) << "the screen does not keep still";
        below = last;
    }

    static QImage takeScreenQuietly()
    {
        XcbConnection x;
        return imageOf(x, x.root(), QRect(0, 0, x.screenWidth(), x.screenHeight()));
    }

    // Runs `act`, then reads the panel's window until it has come to rest and been watched at rest for a
    // while: at rest, past the compositor's frame or two of grace, the screen over it shows what it draws.
    // The last reading.
    Reading expectDrawnAfter(quint32 panel, const QString& step, const std::function<void()>& act)
    {
        SCOPED_TRACE(step.toStdString());
        XcbConnection x;
        act();
        Reading last;
        int stillReadings = 0, judged = 0;
        QElapsedTimer still;
        bool failed = false;
        const bool watched = waitFor([&] {
            Reading r = read(x, panel);
            // The window changed while it was read: no claim on this reading.
            if (!sameState(r, read(x, panel)) || !r.viewable || r.own.isNull() || r.screen.isNull()) {
                stillReadings = 0;
                last = std::move(r);
                return false;
            }
            if (sameState(r, last)) {
                ++stillReadings;
            } else {
                stillReadings = 0;
                still.start();
            }
            last = std::move(r);
            if (stillReadings <= graceReadings || still.elapsed() < graceTime.count() || failed)
                return false;
            ++judged;
            const QImage expected = expectedOver(below.copy(last.geometry), last.bounding, last.own, last.opacity, compositing);
            const double differs = mismatch(last.screen, expected);
            if (differs > 0.005) {
                failed = true;
                savePicture(u"panel-drawn-%1-%2-screen"_s.arg(setup, step), last.screen);
                savePicture(u"panel-drawn-%1-%2-expected"_s.arg(setup, step), expected);
                ADD_FAILURE() << "the screen over the panel is not what it draws, "
                              << still.elapsed() << " ms after it came to rest: differs in " << differs * 100
                              << " % of its pixels";
                return true;
            }
            return judged >= judgedReadings && still.elapsed() >= watchedAtRest.count();
        }, bound::pictureSettles);
        EXPECT_TRUE(watched) << "the panel did not come to rest on screen";
        return last;
    }

    QString setup;
    bool compositing = false;
    QImage below;
};

}  // namespace panel_drawn

using panel_drawn::PanelDrawn;
using panel_drawn::Reading;
using panel_drawn::UnmapCounter;

TEST_F(PanelDrawn, CollapsingAndExpandingOverAWindowThatRepaints)
{
    const std::optional<Peer> window = startRepaintingWindow();
    ASSERT_TRUE(window);
    ASSERT_NO_FATAL_FAILURE(takeBelow());
    const auto app = startApp();
    ASSERT_TRUE(app);
    const qint64 pid = app->pid();
    const std::optional<TopWindow> panel = panelOf(pid);
    ASSERT_TRUE(panel);
    const QRect primary = primaryOnRoot();
    const auto pointerAway = [&] {
        ASSERT_TRUE(xdotool({u"mousemove"_s, QString::number(primary.center().x()),
                             QString::number(primary.bottom() - 100)}));
    };
    expectDrawnAfter(panel->id, u"started"_s, [] {});
    for (int round = 1; round <= rounds(3); ++round) {
        const Reading open = expectDrawnAfter(panel->id, u"expanded-%1"_s.arg(round), [&] {
            ASSERT_FALSE(expandPanel(pid).empty()) << "a click on the panel did not open the shelf";
            pointerAway();
        });
        EXPECT_GT(panel_drawn::shownHeight(open), 100) << "not open";
        const Reading closed = expectDrawnAfter(panel->id, u"collapsed-%1"_s.arg(round), [&] {
            ASSERT_TRUE(clickNamed(pid, u"Collapse Corvalume"_s));
            pointerAway();
        });
        EXPECT_LT(panel_drawn::shownHeight(closed), 100) << "not collapsed";
    }
    EXPECT_EQ(terminate(*app), 0);
}

TEST_F(PanelDrawn, AWindowSwitcherHeldOrQuickLeavesThePillOnScreen)
{
    // Two maximised windows to switch between, alike, so that what lies below the panel is the same
    // whichever is in front.
    const std::optional<Peer> first = startRepaintingWindow();
    ASSERT_TRUE(first);
    const std::optional<Peer> second = startRepaintingWindow();
    ASSERT_TRUE(second);
    ASSERT_NO_FATAL_FAILURE(takeBelow());
    const auto app = startApp();
    ASSERT_TRUE(app);
    const std::optional<TopWindow> panel = panelOf(app->pid());
    ASSERT_TRUE(panel);
    UnmapCounter unmaps(panel->id);
    expectDrawnAfter(panel->id, u"started"_s, [] {});

    // Alt held for two seconds over the switcher, as a user looks through the windows.
    expectDrawnAfter(panel->id, u"held"_s, [&] {
        ASSERT_TRUE(sendKey("Alt_L", true, KeySource::keyboard));
        ASSERT_TRUE(pressKey("Tab", KeySource::keyboard));
        waitFor([] { return false; }, 2s);
        EXPECT_TRUE(serverWindow(panel->id).viewable) << "the panel left the screen while Alt was held";
        ASSERT_TRUE(sendKey("Alt_L", false, KeySource::keyboard));
    });
    // And quick presses, each bringing the other window to the front.
    for (int press = 1; press <= rounds(4); ++press) {
        expectDrawnAfter(panel->id, u"quick-%1"_s.arg(press),
                         [&] { ASSERT_TRUE(pressKeys({XK_Alt_L, XK_Tab}, KeySource::keyboard)); });
    }
    EXPECT_EQ(unmaps.count(), 0) << "the panel was taken off the screen";
    EXPECT_EQ(terminate(*app), 0);
}

TEST_F(PanelDrawn, MappedAgainAfterALockItIsDrawn)
{
    const std::optional<Peer> window = startRepaintingWindow();
    ASSERT_TRUE(window);
    ASSERT_NO_FATAL_FAILURE(takeBelow());
    const auto app = startApp();
    ASSERT_TRUE(app);
    const std::optional<TopWindow> panel = panelOf(app->pid());
    ASSERT_TRUE(panel);
    expectDrawnAfter(panel->id, u"started"_s, [] {});
    for (int round = 1; round <= rounds(3); ++round) {
        auto locker = std::make_unique<PeerProcess>(u"i3lock"_s, QStringList{u"--nofork"_s, u"--color=1d4f7a"_s});
        ASSERT_TRUE(waitFor([&] { return !panelOf(app->pid(), PanelStage::mapped); }, bound::reaction))
            << "the panel stays mapped under the lock screen";
        expectDrawnAfter(panel->id, u"unlocked-%1"_s.arg(round), [&] {
            ASSERT_TRUE(endProcess(locker->handle()));
            ASSERT_TRUE(waitFor(canGrabKeyboard, bound::processEnds)) << "the locker kept the keyboard";
        });
    }
    EXPECT_EQ(terminate(*app), 0);
}
