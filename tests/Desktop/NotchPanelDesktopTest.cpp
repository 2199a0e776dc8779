// The notch panel on a real X server: placed at the top centre as an override-redirect window, never
// taking the keyboard when shown, above a full-screen window, opened by a click on its strip, collapsed by
// itself after a click elsewhere, handing the keyboard back, taking a file dragged from another client;
// also under a compositor. Screenshots of it go into the build folder.
#include "DesktopSupport.h"

#include "Fakes/FakeStoreServices.h"
#include "Fakes/FakeTextRecognizing.h"
#include "Platform/Linux/LibheifDecoder.h"
#include "Platform/Linux/PortalMotionPreference.h"
#include "Platform/Linux/PosixLocalFileSystem.h"
#include "Platform/Linux/XcbCompositorWatch.h"
#include "Platform/Linux/XcbConnection.h"
#include "Platform/Linux/XcbFocusReturn.h"
#include "Platform/MotionPreference.h"
#include "Presentation/NotchPresentation.h"
#include "Services/CaptureImportAdapter.h"
#include "Services/CaptureImportService.h"
#include "Stores/CaptureStore.h"
#include "Support/FrameClock.h"
#include "Support/FrameTicker.h"
#include "Support/QtScheduler.h"
#include "Windows/NotchPanel.h"
#include "Windows/NotchPanelController.h"
#include "Windows/QtNotchScreenSource.h"

#include <QBuffer>
#include <QCursor>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

using namespace corvalume;
using namespace corvalume::desktop;
using namespace Qt::StringLiterals;

namespace {

// Everything the panel works through, real where it matters to the panel.
struct NotchDesktop {
    // The compositing state is copied before the connection is made, so the panel starts correct
    // and then follows changes; the panel is shown last, after the store has started.
    NotchDesktop()
    {
        // Kept short for the collapse test below, which expects at least 1800 ms between the click
        // elsewhere and the collapse.
        store.setAutoCollapseDelay(2);
        store.start();
        controller.panel().setCompositing(compositor.isCompositing());
        QObject::connect(&compositor, &CompositorWatch::compositingChanged, &controller.panel(),
                         &NotchPanel::setCompositing);
        controller.show();
    }
    // The store is stopped before any member is destroyed.
    ~NotchDesktop() { store.stop(); }

    // The X window id, which the server-side queries in the tests take.
    quint32 panelWindow() const { return quint32(controller.panel().winId()); }
    QSizeF panelSize() const { return controller.panel().frame().size(); }

    // Members initialize in declaration order: the scheduler reference before the services that
    // take it, the importer before the store, and the controller last because its environment
    // refers to the members above. Destruction runs in reverse, so the controller goes first.
    FakeStoreServices<QtScheduler> fakes;
    QtScheduler& scheduler = fakes.scheduler;
    // Drops go through the real import.
    FakeTextRecognizing recognizer{scheduler};
    LibheifDecoder heif;
    CaptureImportService importService{scheduler, recognizer, heif, std::make_shared<PosixLocalFileSystem>()};
    CaptureImportAdapter importer{importService};
    CaptureStore store{fakes.services({.importer = &importer})};
    SchedulerFrameClock clock{scheduler};
    QtFrameTicker ticker;
    QtFrameTicker viewTicker;
    PortalMotionPreference motion;
    QtNotchScreenSource screens;
    XcbCompositorWatch compositor;
    XcbFocusReturn focusReturn;
    NotchPanelController controller{store, NotchPanelEnvironment{
                                               .scheduler = scheduler,
                                               .clock = clock,
                                               .ticker = ticker,
                                               .viewTicker = viewTicker,
                                               .motion = motion,
                                               .screens = screens,
                                               .returnKeyboardFocus = [this] { focusReturn.returnFocus(); },
                                           }};
};

// The root's children bottom to top; a managed client stands for its frame (its top-level ancestor).
QList<quint32> stackingOrder()
{
    // Uses a fresh connection for each call.
    XcbConnection connection;
    return childWindows(connection, connection.root());
}

// Climbs parents until the parent is the root or none. For a reparented client this yields the
// window manager's frame, and for an unmanaged top-level the window itself. A failed query also
// returns the current window.
quint32 topLevelAncestor(quint32 window)
{
    XcbConnection connection;
    xcb_connection_t* c = connection.get();
    while (true) {
        XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
        if (!tree || tree->parent == connection.root() || tree->parent == XCB_NONE)
            return window;
        window = tree->parent;
    }
}

// Succeeds only on exit code 0.
bool xdotool(const QStringList& arguments)
{
    return runTool(u"xdotool"_s, arguments).exitCode == 0;
}

// A screenshot of the panel's area, saved into the build folder.
void screenshot(const QRect& area, const QString& name)
{
    const QString path = QDir(QString::fromUtf8(CORVALUME_BINARY_DIR)).filePath(name);
    // Crops the root window with a WxH+X+Y geometry; for example, QRect(700, 0, 520, 500) gives
    // "520x500+700+0".
    const ToolResult shot = runTool(u"import"_s, {u"-window"_s, u"root"_s, u"-crop"_s,
                                                  u"%1x%2+%3+%4"_s.arg(area.width()).arg(area.height()).arg(area.x()).arg(area.y()),
                                                  path});
    EXPECT_EQ(shot.exitCode, 0) << shot.standardError.constData();
    EXPECT_FALSE(QImage(path).isNull()) << qPrintable(path);
}

bool settled(NotchDesktop& d, const QSize& size)
{
    // Requires both the target size and a stopped animation ticker, so later checks never read a
    // frame mid-animation.
    return waitFor([&] { return d.panelSize() == QSizeF(size) && !d.ticker.isRunning(); }, bound::reaction);
}

TEST(NotchPanelDesktop, HangsFromTheTopCentreWithoutTakingTheKeyboard)
{
    // The neighbour is active before the panel exists, so the panel's showing can be checked for
    // not taking the keyboard.
    PeerProcess app(QString::fromUtf8(CORVALUME_FIXTURE_APP), {u"--title"_s, u"Notch Neighbour"_s});
    const auto window = app.waitForWindow();
    ASSERT_TRUE(window && activateWindow(*window));

    NotchDesktop d;
    ASSERT_TRUE(waitFor([&] { return serverWindow(d.panelWindow()).viewable; }, bound::windowShows));
    const ServerWindow view = serverWindow(d.panelWindow());
    EXPECT_TRUE(view.overrideRedirect);
    // Centred on a 1920-pixel-wide screen: (1920 - 226) / 2 = 847.
    EXPECT_EQ(view.shown, QRect(847, 0, 226, 32));
    // (1920 - 440) / 2 = 740; the shown region changes with the page while the window's geometry
    // does not.
    EXPECT_EQ(view.geometry, QRect(740, 0, 440, 480));  // the largest page's size, all along
    EXPECT_EQ(activeWindow(), *window);
    // At rest no animation runs.
    EXPECT_FALSE(d.ticker.isRunning());
    EXPECT_FALSE(d.viewTicker.isRunning());
    screenshot(QRect(700, 0, 520, 500), u"notch-collapsed.png"_s);
}

TEST(NotchPanelDesktop, StaysAboveAFullScreenWindow)
{
    NotchDesktop d;
    // The panel exists first; the full-screen window appears afterwards and must still end up
    // below it.
    PeerProcess fullScreen(QString::fromUtf8(CORVALUME_NOTCH_PEER), {u"--fullscreen"_s});
    const auto window = fullScreen.waitForWindow();
    ASSERT_TRUE(window && activateWindow(*window));
    // The check compares the frame, because a managed client sits inside it in the root's stacking
    // list.
    const quint32 frame = topLevelAncestor(*window);
    ASSERT_TRUE(waitFor([&] { return serverWindow(*window).geometry.size() == QSize(1920, 1080); }, bound::reaction));
    EXPECT_TRUE(waitFor([&] {
        const QList<quint32> order = stackingOrder();
        // The order is bottom to top, so a higher index means above; the contains check excludes
        // indexOf's -1.
        return order.contains(frame) && order.indexOf(d.panelWindow()) > order.indexOf(frame);
    }, bound::reaction));
}

TEST(NotchPanelDesktop, StripClickOpensAndAClickElsewhereCollapsesAfterTheDelay)
{
    PeerProcess app(QString::fromUtf8(CORVALUME_FIXTURE_APP), {u"--title"_s, u"Notch Neighbour"_s});
    const auto window = app.waitForWindow();
    ASSERT_TRUE(window && activateWindow(*window));
    NotchDesktop d;
    ASSERT_TRUE(waitFor([&] { return serverWindow(d.panelWindow()).viewable; }, bound::windowShows));

    // The point (960, 16) is the middle of the strip: half of 1920 across and half of its 32-pixel
    // height.
    ASSERT_TRUE(xdotool({u"mousemove"_s, u"960"_s, u"16"_s, u"click"_s, u"1"_s}));
    ASSERT_TRUE(waitFor([&] { return d.store.isExpanded(); }, bound::reaction));
    ASSERT_TRUE(settled(d, QSize(440, 180)));
    // The expanded 440x180 page is centred, giving x = 740.
    EXPECT_EQ(serverWindow(d.panelWindow()).shown, QRect(740, 0, 440, 180));
    EXPECT_EQ(activeWindow(), *window);  // a click on the strip takes no keyboard
    screenshot(QRect(700, 0, 520, 500), u"notch-expanded.png"_s);

    // A click in the other application, then nothing: collapsed once the delay has passed.
    const ServerWindow neighbour = serverWindow(*window);
    const QPoint inside = neighbour.geometry.center();
    ASSERT_TRUE(xdotool({u"mousemove"_s, QString::number(inside.x()), QString::number(inside.y()), u"click"_s, u"1"_s}));
    // Timed from just after the click, so at least 1800 ms shows the collapse waited for the delay
    // and was not caused by the click itself.
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(waitFor([&] { return !d.store.isExpanded(); }, bound::reaction));
    EXPECT_GE(clock.elapsed(), 1800);
    EXPECT_TRUE(settled(d, QSize(226, 32)));
    EXPECT_FALSE(d.ticker.isRunning());
}

TEST(NotchPanelDesktop, KeyboardGoesBackAfterACollapse)
{
    PeerProcess app(QString::fromUtf8(CORVALUME_FIXTURE_APP), {u"--title"_s, u"Notch Neighbour"_s});
    const auto window = app.waitForWindow();
    ASSERT_TRUE(window && activateWindow(*window));
    NotchDesktop d;
    // The store stays expanded until collapse() is called, whatever happens to focus meanwhile.
    d.store.setAutoCollapseEnabled(false);
    d.store.showShelf();
    ASSERT_TRUE(settled(d, QSize(440, 180)));
    // The panel must hold the keyboard first, or returning the keyboard on collapse would not be
    // exercised.
    d.controller.panel().activateWindow();  // as a text field in the panel does
    ASSERT_TRUE(waitFor([&] { return d.controller.panel().isActiveWindow(); }, bound::windowActive));
    d.store.collapse();
    ASSERT_TRUE(settled(d, QSize(226, 32)));
    // Polled, because returnKeyboardFocus runs on collapse and the server reports the new active
    // window later.
    EXPECT_TRUE(waitFor([&] { return activeWindow() == *window; }, bound::windowActive)) << activeWindow();
    // Collapsing keeps the panel mapped as its strip.
    EXPECT_TRUE(serverWindow(d.panelWindow()).viewable);
}

TEST(NotchPanelDesktop, FileDraggedFromAnotherClientReachesTheImport)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"dragged.png"_s);
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    // A real file on disk, because drops go through the real import.
    ASSERT_TRUE(image.save(path));

    NotchDesktop d;
    ASSERT_TRUE(waitFor([&] { return serverWindow(d.panelWindow()).viewable; }, bound::windowShows));
    const QString report = dir.filePath(u"peer.log"_s);
    // The peer writes progress lines into `report`; readReport gives an empty array until that
    // file exists.
    PeerProcess source(QString::fromUtf8(CORVALUME_NOTCH_PEER), {u"--drag"_s, path, u"--report"_s, report});
    const auto readReport = [&] {
        QFile log(report);
        return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    };
    const auto window = source.waitForWindow();
    ASSERT_TRUE(window && activateWindow(*window));
    const QPoint start = serverWindow(*window).geometry.center();
    const auto moveTo = [](const QPoint& p) {
        return xdotool({u"mousemove"_s, QString::number(p.x()), QString::number(p.y())});
    };
    QByteArray said;
    const auto peerSaid = [&](const QByteArray& line) {
        return waitFor([&] {
            said = readReport();
            return said.contains(line);
        }, bound::reaction);
    };
    ASSERT_TRUE(moveTo(start));
    ASSERT_TRUE(waitFor([&] { return QCursor::pos() == start; }, bound::reaction));
    ASSERT_TRUE(xdotool({u"mousedown"_s, u"1"_s}));
    // Small moves until the peer has begun its drag.
    bool started = false;
    // Moves in 4-pixel steps, up to 60 pixels, waiting 150 ms after each, and stops at the first
    // step the peer reports as the start of its drag.
    for (int dx = 4; dx <= 60 && !started; dx += 4) {
        ASSERT_TRUE(moveTo(start + QPoint(dx, 0)));
        started = waitFor([&] {
            said = readReport();
            return said.contains("drag started");
        }, 150);
    }
    ASSERT_TRUE(started) << said.constData();
    // Moves towards the strip, each answered before the next; the panel opens under the pointer while
    // the drag is in the air.
    for (int step = 1; step <= 10; ++step) {
        // Interpolates toward the strip; step 5, for example, lies halfway between `start` and
        // (960, 16).
        ASSERT_TRUE(moveTo(start + (QPoint(960, 16) - start) * step / 10));
        QTest::qWait(30);
    }
    EXPECT_TRUE(waitFor([&] { return d.store.isExpanded() && d.store.isDropTargeted(); }, bound::reaction))
        << "expanded " << d.store.isExpanded() << " targeted " << d.store.isDropTargeted();
    ASSERT_TRUE(settled(d, QSize(440, 180)));
    // Two distinct points inside the expanded page (y 60 and 62, below its 180-pixel bottom), each
    // followed by a pause, so the panel receives move events over the drop area before the
    // release.
    ASSERT_TRUE(moveTo(QPoint(960, 60)));
    QTest::qWait(100);
    ASSERT_TRUE(moveTo(QPoint(962, 62)));
    QTest::qWait(100);
    ASSERT_TRUE(xdotool({u"mouseup"_s, u"1"_s}));
    EXPECT_TRUE(peerSaid("drag result 1")) << said.constData();  // a copy
    // One capture in the store shows the dropped file went through the import service.
    ASSERT_TRUE(waitFor([&] { return d.store.captures().size() == 1; }, bound::reaction))
        << (d.store.statusMessage() ? d.store.statusMessage()->toStdString() : "no status");
    EXPECT_FALSE(d.store.isDropTargeted());
}

TEST(NotchPanelDesktop, UnderACompositorThePanelIsTranslucentAndStillInPlace)
{
    NotchDesktop d;
    std::unique_ptr<PeerProcess> picom;
    // A compositor is started only when none runs; a non-null `picom` marks one the test owns.
    if (!d.compositor.isCompositing())
        picom = std::make_unique<PeerProcess>(u"picom"_s, QStringList{u"--backend"_s, u"xrender"_s, u"--config"_s,
                                                                      u"/dev/null"_s});
    // Waits until the compositor watch notices the compositor.
    ASSERT_TRUE(waitFor([&] { return d.compositor.isCompositing(); }, bound::processStarts));
    // The panel's state arrives through the connection made in NotchDesktop.
    EXPECT_TRUE(d.controller.panel().isCompositing());
    d.store.showShelf();
    ASSERT_TRUE(settled(d, QSize(440, 180)));
    const ServerWindow view = serverWindow(d.panelWindow());
    EXPECT_TRUE(view.overrideRedirect);
    EXPECT_EQ(view.shown, QRect(740, 0, 440, 180));
    screenshot(QRect(700, 0, 520, 500), u"notch-expanded-composited.png"_s);
    if (picom) {  // ours: without it the panel takes its mask again
        picom.reset();
        // Checks that the panel follows the compositor's departure back through the same
        // connection.
        EXPECT_TRUE(waitFor([&] { return !d.controller.panel().isCompositing(); }, bound::reaction));
    }
}

}  // namespace
