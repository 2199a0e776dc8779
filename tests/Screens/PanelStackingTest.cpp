// The notch panel stays above the application windows under window managers that restack their own
// windows over an override-redirect one (xfwm4 and marco, with and without their compositors; see the
// screens entries in tests/CMakeLists.txt): an application window raised, clicked, maximised and made full
// screen, started before the application and after it. Judged by the X server: the panel's window lies
// above the application's frame in the root's stacking order, the screen over the panel's clickable strip
// shows what it showed when nothing covered it, and a click on the strip opens the shelf; the card of a
// capture of the full-screen window and the preview of the shot on the shelf show above it. The panel is not
// restacked over and over once the windows are at rest. The screen at each step goes to acceptance/ of the
// build folder as screens-stacking-WM-ORDER-STEP.png.
#include "AcceptanceSupport.h"
#include "DesktopSupport.h"
#include "ScreenShots.h"
#include "ShortcutCapture.h"

#include "Platform/Linux/XcbConnection.h"

#include <QImage>
#include <QRegion>

#include <gtest/gtest.h>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <algorithm>

using namespace corvalume;
using namespace corvalume::acceptance;
using namespace corvalume::desktop;
using namespace corvalume::screens;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The name the running window manager gives itself (_NET_WM_NAME of its _NET_SUPPORTING_WM_CHECK window).
QString windowManagerName()
{
    XcbConnection x;
    const std::vector<quint32> check = windowProperty(x, x.root(), "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW);
    return check.empty() ? QString() : windowName(check.front());
}

// The root's child that holds `window` (the window manager's frame around it, or the window itself).
quint32 topLevelOf(XcbConnection& x, quint32 window)
{
    for (int level = 0; level < 32; ++level) {
        const auto tree = xcbAnswer(x.get(), xcb_query_tree_reply, xcb_query_tree(x.get(), window));
        if (!tree || tree->parent == XCB_WINDOW_NONE)
            return 0;
        if (tree->parent == x.root())
            return window;
        window = tree->parent;
    }
    return 0;
}

// The root's children, bottom first.
std::vector<quint32> stackingOrder(XcbConnection& x)
{
    const auto tree = xcbAnswer(x.get(), xcb_query_tree_reply, xcb_query_tree(x.get(), x.root()));
    if (!tree)
        return {};
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    return {children, children + xcb_query_tree_children_length(tree.get())};
}

// Whether top-level `upper` is stacked above top-level `lower`.
bool stackedAbove(XcbConnection& x, quint32 upper, quint32 lower)
{
    const std::vector<quint32> order = stackingOrder(x);
    const auto u = std::find(order.begin(), order.end(), upper);
    const auto l = std::find(order.begin(), order.end(), lower);
    return u != order.end() && l != order.end() && u > l;
}

// The part of the panel that takes clicks and shows (its input and bounding shapes), on the root.
QRect clickableStrip(XcbConnection& x, quint32 panel)
{
    const ServerWindow server = serverWindow(x, panel);
    const QRegion shown
        = windowShape(x, panel, XCB_SHAPE_SK_BOUNDING) & windowShape(x, panel, XCB_SHAPE_SK_INPUT);
    return shown.boundingRect().translated(server.geometry.topLeft());
}

QImage screenAt(XcbConnection& x, const QRect& area)
{
    XcbReply<xcb_get_image_reply_t> reply(xcb_get_image_reply(
        x.get(),
        xcb_get_image(x.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, x.root(), qint16(area.x()), qint16(area.y()),
                      quint16(area.width()), quint16(area.height()), ~0u),
        nullptr));
    if (!reply || reply->depth != 24)
        return {};
    const int stride = xcb_get_image_data_length(reply.get()) / area.height();
    return QImage(xcb_get_image_data(reply.get()), area.width(), area.height(), stride, QImage::Format_RGB32).copy();
}

// The share of the pixels that differ by more than a little.
double differingShare(const QImage& a, const QImage& b)
{
    if (a.isNull() || a.size() != b.size())
        return 1;
    qsizetype differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            differing += std::abs(qRed(p) - qRed(q)) > 24 || std::abs(qGreen(p) - qGreen(q)) > 24
                || std::abs(qBlue(p) - qBlue(q)) > 24;
        }
    }
    return double(differing) / double(a.width() * a.height());
}

// The share of the pixels that are black or nearly so, as the collapsed notch is, where no window of the
// test's nor a window manager's title bar is.
double darkShare(const QImage& image)
{
    if (image.isNull())
        return 0;
    qsizetype dark = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            dark += qRed(p) < 40 && qGreen(p) < 40 && qBlue(p) < 40;
        }
    }
    return double(dark) / double(image.width() * image.height());
}

// An EWMH request about `window` to the window manager, as a pager or the user's own action sends it.
void sendToWindowManager(XcbConnection& x, quint32 window, const char* type, std::array<quint32, 5> data)
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = x.atom(type);
    std::copy(data.begin(), data.end(), event.data.data32);
    xcb_send_event(x.get(), 0, x.root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    x.flush();
}

bool hasState(XcbConnection& x, quint32 window, const char* state)
{
    const std::vector<quint32> states = windowProperty(x, window, "_NET_WM_STATE", XCB_ATOM_ATOM);
    return std::find(states.begin(), states.end(), x.atom(state)) != states.end();
}

// Counts the panel's restacks (a ConfigureNotify with another sibling below it) as the server reports them.
class RestackCounter {
public:
    explicit RestackCounter(quint32 panel) : m_panel(panel)
    {
        const quint32 mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_x.get(), panel, XCB_CW_EVENT_MASK, &mask);
        m_x.flush();
    }
    int count()
    {
        while (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(m_x.get())}) {
            if ((event->response_type & 0x7f) != XCB_CONFIGURE_NOTIFY)
                continue;
            const auto* configure = reinterpret_cast<const xcb_configure_notify_event_t*>(event.get());
            if (configure->window == m_panel && configure->above_sibling != m_below) {
                m_below = configure->above_sibling;
                ++m_restacks;
            }
        }
        return m_restacks;
    }

private:
    XcbConnection m_x;
    quint32 m_panel;
    quint32 m_below = 0;
    int m_restacks = 0;
};

class PanelStacking : public AcceptanceFixture {
protected:
    void SetUp() override
    {
        AcceptanceFixture::SetUp();
        // The panel stays as the test leaves it, open or collapsed.
        writePreferences(R"({"autoCollapseEnabled": false})");
        wm = windowManagerName();
        ASSERT_FALSE(wm.isEmpty());
        wmWord = wm.section(u' ', 0, 0).toLower();
        if (wm.contains(u"Marco"_s))
            wmWord = u"marco"_s;
        XcbConnection x;
        const auto owner = xcbAnswer(x.get(), xcb_get_selection_owner_reply,
                                     xcb_get_selection_owner(x.get(), x.atom("_NET_WM_CM_S0")));
        if (owner && owner->owner)
            wmWord += u"-composited"_s;
    }

    // A plain window over the top centre of the screen, where the panel is.
    std::optional<Peer> startCoveringWindow()
    {
        const QRect primary = primaryOnRoot();
        return startPeer(QString::fromUtf8(CORVALUME_FIXTURE_APP),
                         {u"--title"_s, u"Window over the panel"_s, u"--fill"_s, u"#20a040"_s, u"--size"_s,
                          u"900x500"_s, u"--at"_s, u"%1,%2"_s.arg(primary.center().x() - 450).arg(primary.y())});
    }

    // The panel lies above the window's frame, the screen over its strip shows what it did with nothing over
    // it, and clicking the strip opens the shelf; saved as `step`.
    void expectPanelOnTop(const QString& order, const QString& step, qint64 pid, quint32 panel, quint32 window)
    {
        SCOPED_TRACE(step.toStdString());
        XcbConnection x;
        const quint32 frame = topLevelOf(x, window);
        ASSERT_NE(frame, 0u);
        ASSERT_TRUE(serverWindow(x, frame).geometry.intersects(strip)) << "the window does not reach the panel";
        const bool onTop = waitFor([&] {
            return stackedAbove(x, panel, frame) && differingShare(screenAt(x, strip), reference) < 0.05;
        }, bound::pictureSettles);
        saveStep(step, order);
        ASSERT_TRUE(onTop) << "the panel is under the window: stacked above it " << stackedAbove(x, panel, frame)
                           << ", the strip differs in " << differingShare(screenAt(x, strip), reference) * 100
                           << "% of its pixels";
        // Open, then closed again by a second click on the strip.
        ASSERT_FALSE(expandPanel(pid).empty()) << "a click on the panel did not open the shelf";
        ASSERT_TRUE(clickNamed(pid, u"Collapse Corvalume"_s));
        ASSERT_TRUE(pointerAwayFromTheStrip());
        const bool collapsed = waitFor([&] { return differingShare(screenAt(x, strip), reference) < 0.05; },
                                       bound::pictureSettles);
        if (!collapsed)
            saveStep(step + u"-collapsing"_s, order);
        ASSERT_TRUE(collapsed) << "the panel did not collapse: the strip differs in "
                               << differingShare(screenAt(x, strip), reference) * 100 << "% of its pixels";
    }

    void saveStep(const QString& step, const QString& order)
    {
        takeScreen(u"stacking-%1-%2-%3"_s.arg(wmWord, order, step));
    }

    // Raises, clicks, maximises and makes full screen `window` in turn, each time checking the panel.
    void coverInEveryWay(const QString& order, qint64 pid, quint32 panel, const Peer& peer,
                         bool withCardAndPreview = false)
    {
        XcbConnection x;
        const quint32 window = peer.window;
        // Raised by a pager or a taskbar.
        sendToWindowManager(x, window, "_NET_ACTIVE_WINDOW", {2, XCB_CURRENT_TIME, 0, 0, 0});
        ASSERT_NO_FATAL_FAILURE(expectPanelOnTop(order, u"raised"_s, pid, panel, window));
        // Clicked where the panel is not.
        const QRect frame = serverWindow(x, topLevelOf(x, window)).geometry;
        ASSERT_TRUE(click(QPoint(frame.center().x(), frame.bottom() - 40)));
        ASSERT_TRUE(waitFor([&] { return activeWindow() == window; }, bound::windowActive))
            << "the click did not activate it";
        ASSERT_NO_FATAL_FAILURE(expectPanelOnTop(order, u"clicked"_s, pid, panel, window));
        // Maximised, then full screen.
        const quint32 add = 1, remove = 0;
        sendToWindowManager(x, window, "_NET_WM_STATE",
                            {add, x.atom("_NET_WM_STATE_MAXIMIZED_VERT"), x.atom("_NET_WM_STATE_MAXIMIZED_HORZ"),
                             2, 0});
        ASSERT_TRUE(waitFor([&] { return hasState(x, window, "_NET_WM_STATE_MAXIMIZED_VERT"); }, bound::reaction))
            << "not maximised";
        ASSERT_NO_FATAL_FAILURE(expectPanelOnTop(order, u"maximised"_s, pid, panel, window));
        sendToWindowManager(x, window, "_NET_WM_STATE", {add, x.atom("_NET_WM_STATE_FULLSCREEN"), 0, 2, 0});
        ASSERT_TRUE(waitFor([&] {
            return hasState(x, window, "_NET_WM_STATE_FULLSCREEN")
                && serverWindow(x, topLevelOf(x, window)).geometry.contains(primaryOnRoot());
        }, bound::reaction)) << "not full screen";
        ASSERT_NO_FATAL_FAILURE(expectPanelOnTop(order, u"fullscreen"_s, pid, panel, window));
        if (withCardAndPreview)
            ASSERT_NO_FATAL_FAILURE(expectCardAndPreviewOnTop(order, pid, panel, window));
        // Back to a plain window, raised again by a click.
        sendToWindowManager(x, window, "_NET_WM_STATE", {remove, x.atom("_NET_WM_STATE_FULLSCREEN"), 0, 2, 0});
        sendToWindowManager(x, window, "_NET_WM_STATE",
                            {remove, x.atom("_NET_WM_STATE_MAXIMIZED_VERT"), x.atom("_NET_WM_STATE_MAXIMIZED_HORZ"),
                             2, 0});
        ASSERT_TRUE(waitFor([&] {
            return !hasState(x, window, "_NET_WM_STATE_FULLSCREEN")
                && !hasState(x, window, "_NET_WM_STATE_MAXIMIZED_VERT");
        }, bound::reaction)) << "still full screen or maximised";
    }

    // A capture of the full-screen window shows its card above it, and hovering the shot on the shelf shows
    // its preview above it too.
    void expectCardAndPreviewOnTop(const QString& order, qint64 pid, quint32 panel, quint32 window)
    {
        XcbConnection x;
        const quint32 frame = topLevelOf(x, window);
        const std::vector<TopWindow> before = viewableWindows(pid, std::nullopt, 0);
        const int landed = countPhase(trace, u"arrived"_s);
        ASSERT_TRUE(xdotool({u"key"_s, u"ctrl+shift+2"_s}));
        const std::optional<TopWindow> card = waitForNewWindow(pid, before);
        ASSERT_TRUE(card) << "no card";
        EXPECT_TRUE(stackedAbove(x, card->id, frame)) << "the card shows under the window";
        saveStep(u"card"_s, order);
        ASSERT_TRUE(waitFor([&] { return countPhase(trace, u"arrived"_s) > landed; }, bound::reaction))
            << "the card did not land";

        // The shot lands on the shelf, which opens for it.
        ASSERT_TRUE(waitForNamed(pid, u"Shot shelf, 1 saved shots"_s)) << "the shelf does not hold the shot";
        const std::vector<AccessibleItem> thumbnails = waitForMatchingAtRest(pid, thumbnailName);
        saveStep(u"shelf"_s, order);
        ASSERT_EQ(thumbnails.size(), 1u) << "no shot on the shelf";
        const std::vector<TopWindow> open = viewableWindows(pid, std::nullopt, 0);
        const QPoint thumbnail = thumbnails.front().frame.center().toPoint();
        ASSERT_TRUE(xdotool({u"mousemove"_s, QString::number(thumbnail.x() + 2), QString::number(thumbnail.y())}));
        ASSERT_TRUE(xdotool({u"mousemove"_s, QString::number(thumbnail.x()), QString::number(thumbnail.y())}));
        const std::optional<TopWindow> preview = waitForNewWindow(pid, open);
        ASSERT_TRUE(preview) << "no preview on hovering the shot";
        EXPECT_TRUE(stackedAbove(x, preview->id, frame)) << "the preview shows under the window";
        EXPECT_TRUE(stackedAbove(x, panel, frame)) << "the open panel is under the window";
        saveStep(u"preview"_s, order);
        ASSERT_TRUE(clickNamed(pid, u"Collapse Corvalume"_s));
        ASSERT_TRUE(pointerAwayFromTheStrip());
        ASSERT_TRUE(waitFor([&] { return differingShare(screenAt(x, strip), reference) < 0.05; },
                            bound::pictureSettles))
            << "the panel did not collapse";
    }

    // The pointer well below the panel's strip, which answers the pointer over it.
    bool pointerAwayFromTheStrip()
    {
        return xdotool({u"mousemove"_s, QString::number(strip.center().x()), QString::number(strip.bottom() + 400)});
    }

    // The panel's strip as the screen shows it with nothing over it, once it is drawn there (a compositor
    // shows a window a moment after it maps): the notch, black.
    void takeReference(XcbConnection& x, quint32 panel)
    {
        strip = clickableStrip(x, panel);
        ASSERT_FALSE(strip.isEmpty());
        ASSERT_TRUE(waitFor([&] { return darkShare(screenAt(x, strip)) > 0.8; }, bound::pictureSettles))
            << "the panel's strip does not show: " << darkShare(screenAt(x, strip)) * 100 << "% of it dark";
        reference = screenAt(x, strip);
    }

    // Once the windows are at rest the panel is left where it is: no answering restacks.
    void expectAtRest(quint32 panel)
    {
        RestackCounter restacks(panel);
        // Quiet for a moment: a keeper and a window manager answering each other restack many times a second.
        waitFor([] { return false; }, 2000);
        EXPECT_LE(restacks.count(), 1) << "the panel keeps being restacked";
    }

    QString wm, wmWord;
    QRect strip;
    QImage reference;
};

}  // namespace

TEST_F(PanelStacking, AboveApplicationWindowsWhicheverStartedFirst)
{
    // Started before the application.
    {
        const std::optional<Peer> peer = startCoveringWindow();
        ASSERT_TRUE(peer);
        const auto app = startApp();
        ASSERT_TRUE(app);
        const std::optional<TopWindow> panel = panelOf(app->pid());
        ASSERT_TRUE(panel);
        XcbConnection x;
        const quint32 frame = topLevelOf(x, peer->window);
        ASSERT_TRUE(waitFor([&] { return stackedAbove(x, panel->id, frame); }, bound::reaction))
            << "the panel did not show above a window that was there before";
        ASSERT_NO_FATAL_FAILURE(takeReference(x, panel->id));
        ASSERT_NO_FATAL_FAILURE(coverInEveryWay(u"window-first"_s, app->pid(), panel->id, *peer, true));
        expectAtRest(panel->id);
        EXPECT_EQ(terminate(*app), 0);
    }
    // Started after the application.
    {
        const auto app = startApp();
        ASSERT_TRUE(app);
        const std::optional<TopWindow> panel = panelOf(app->pid());
        ASSERT_TRUE(panel);
        XcbConnection x;
        ASSERT_NO_FATAL_FAILURE(takeReference(x, panel->id));
        const std::optional<Peer> peer = startCoveringWindow();
        ASSERT_TRUE(peer);
        ASSERT_NO_FATAL_FAILURE(expectPanelOnTop(u"app-first"_s, u"started"_s, app->pid(), panel->id, peer->window));
        ASSERT_NO_FATAL_FAILURE(coverInEveryWay(u"app-first"_s, app->pid(), panel->id, *peer));
        expectAtRest(panel->id);
        EXPECT_EQ(terminate(*app), 0);
    }
}
