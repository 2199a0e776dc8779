// The window in front captured under window managers people run in place of openbox, each in a desktop
// of its own (see the screens entries in tests/CMakeLists.txt): a GTK 3 window with a header bar, which
// draws its own title bar and, under a compositing window manager, its own shadow, and has no accessible
// name, is focused by a click and captured with its screenshot at the size the window shows; xterm beside it
// is the control. Under i3 the two share a tabbed, then a stacked container, where i3 draws a border it
// does not describe (no _NET_FRAME_EXTENTS); under xfwm4 the GTK window draws a shadow (_GTK_FRAME_EXTENTS).
#include "ApplicationDriving.h"
#include "DesktopSupport.h"
#include "ShortcutCapture.h"

#include "Platform/Linux/XcbConnection.h"

#include <QTest>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

using namespace corvalume;
using namespace corvalume::desktop;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString noMatchNote = u"The focused window could not be matched to a capturable window. Activate that window "
                            u"and capture again."_s;

// A GTK 3 window whose title is a label in its header bar: the window itself has no title, and so no
// accessible name. Its arguments: where to place it (window managers that tile ignore it).
constexpr char headerBarScript[] = R"(
import sys
import gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk
window = Gtk.Window()
bar = Gtk.HeaderBar(show_close_button=True)
bar.set_custom_title(Gtk.Label(label="Header bar stand-in"))
window.set_titlebar(bar)
window.set_default_size(640, 400)
window.move(int(sys.argv[1]), int(sys.argv[2]))
box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=12)
box.pack_start(Gtk.Label(label="The window in front"), True, True, 0)
box.pack_start(Gtk.Entry(text="an entry to type in"), False, False, 0)
window.add(box)
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
)";

// The name the running window manager gives itself (_NET_WM_NAME of its _NET_SUPPORTING_WM_CHECK window).
QString windowManagerName()
{
    XcbConnection x;
    const std::vector<quint32> check = windowProperty(x, x.root(), "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW);
    return check.empty() ? QString() : windowName(check.front());
}

// The top-level window that holds `window`: the window manager's frame around it.
QRect frameArea(quint32 window)
{
    XcbConnection x;
    quint32 frame = window;
    for (int level = 0; level < 32; ++level) {
        const auto tree = xcbAnswer(x.get(), xcb_query_tree_reply, xcb_query_tree(x.get(), frame));
        if (!tree || tree->parent == x.root() || tree->parent == XCB_WINDOW_NONE)
            break;
        frame = tree->parent;
    }
    return serverWindow(x, frame).geometry;
}

// The header-bar window, then xterm, each placed at its point where the window manager lets it be.
struct Windows {
    bool start(QPoint headerBarAt, QPoint xtermAt)
    {
        headerBar = std::make_unique<PeerProcess>(
            u"/usr/bin/python3"_s, QStringList{u"-c"_s, QString::fromUtf8(headerBarScript),
                                               QString::number(headerBarAt.x()), QString::number(headerBarAt.y())});
        const std::optional<quint32> gtk = headerBar->waitForWindow();
        if (!gtk)
            return false;
        headerBarWindow = *gtk;
        // Once the GTK window is placed, so that it comes after it in a container.
        xterm = std::make_unique<PeerProcess>(
            u"/usr/bin/xterm"_s,
            QStringList{u"-geometry"_s, u"80x24+%1+%2"_s.arg(xtermAt.x()).arg(xtermAt.y()), u"-T"_s,
                        u"Control terminal"_s});
        const std::optional<quint32> terminal = xterm->waitForWindow();
        if (!terminal)
            return false;
        xtermWindow = *terminal;
        return true;
    }
    std::unique_ptr<PeerProcess> headerBar, xterm;
    quint32 headerBarWindow = 0;
    quint32 xtermWindow = 0;
};

// Clicks at `at`, waits until `window` is active and, for an application on the accessibility bus (GTK's,
// not xterm), until it names its focused window there, as it has by the time a user captures it; then
// captures it: the capture is of `window`, with its screenshot at the size the window shows.
void expectCapturedAfterClick(ShortcutCapture& capture, quint32 window, QPoint at, bool accessible)
{
    ASSERT_TRUE(click(at));
    ASSERT_TRUE(waitFor([&] { return activeWindow() == window; }, bound::windowActive))
        << "the click activates the window";
    const qint32 pid = static_cast<qint32>(windowPid(window));
    if (accessible) {
        ASSERT_TRUE(
            waitFor([&] { return capture.services().reader.snapshotFocusedWindow(pid).has_value(); },
                    bound::accessibleAnswers))
            << "the window's application names its focused window";
    }
    const QRect visible = visibleArea(window);
    const std::optional<CaptureResult> result = capture.press();
    ASSERT_TRUE(result) << "the capture failed";
    const std::string failure = describeCapture(*result).toStdString();
    EXPECT_EQ(result->windowID, std::optional<quint32>(window)) << failure;
    EXPECT_FALSE(result->warnings.contains(noMatchNote)) << failure;
    ASSERT_TRUE(result->pngData) << failure;
    EXPECT_EQ(QImage::fromData(*result->pngData, "PNG").size(), visible.size()) << failure;
    EXPECT_EQ(result->sourceWindowFrame, std::optional<QRectF>(QRectF(visible))) << failure;
}

}  // namespace

TEST(WindowManagerCapture, HeaderBarWindowInI3TabbedAndStackedContainers)
{
    ASSERT_EQ(windowManagerName(), u"i3"_s) << "runs under scripts/desktop-session --window-manager i3";
    ShortcutCapture capture;
    ASSERT_TRUE(capture.isReady()) << "the capture shortcut is free on the test desktop";
    Windows windows;
    ASSERT_TRUE(windows.start({0, 0}, {0, 0}));

    for (const QString& layout : {u"tabbed"_s, u"stacked"_s}) {
        SCOPED_TRACE(layout.toStdString());
        ASSERT_EQ(runTool(u"i3-msg"_s, {u"layout"_s, layout}).exitCode, 0);
        // The two windows' titles sit above the container's frames: side by side in tabs, or one row each.
        ASSERT_TRUE(waitFor([&] {
            const QRect frame = frameArea(windows.xtermWindow);
            return serverWindow(windows.xtermWindow).viewable && frame.top() >= (layout == u"tabbed"_s ? 10 : 30);
        }, bound::reaction)) << "i3 puts the windows in a " << layout.toStdString() << " container";
        const QRect frame = frameArea(windows.xtermWindow);
        const int titles = frame.top();
        const QPoint headerBarTitle = layout == u"tabbed"_s ? QPoint(frame.width() / 4, titles / 2)
                                                            : QPoint(frame.width() / 2, titles / 4);
        const QPoint xtermTitle = layout == u"tabbed"_s ? QPoint(frame.width() * 3 / 4, titles / 2)
                                                        : QPoint(frame.width() / 2, titles * 3 / 4);
        {
            SCOPED_TRACE("the header-bar window");
            expectCapturedAfterClick(capture, windows.headerBarWindow, headerBarTitle, true);
            XcbConnection x;
            EXPECT_TRUE(windowProperty(x, windows.headerBarWindow, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL).empty())
                << "i3 does not describe its frame";
            EXPECT_NE(frameArea(windows.headerBarWindow), serverWindow(windows.headerBarWindow).geometry)
                << "i3 draws a border around the window";
        }
        {
            SCOPED_TRACE("xterm");
            expectCapturedAfterClick(capture, windows.xtermWindow, xtermTitle, false);
        }
    }
}

TEST(WindowManagerCapture, HeaderBarWindowWithItsShadowUnderXfwm4)
{
    ASSERT_EQ(windowManagerName(), u"Xfwm4"_s) << "runs under scripts/desktop-session --window-manager xfwm4";
    ShortcutCapture capture;
    ASSERT_TRUE(capture.isReady()) << "the capture shortcut is free on the test desktop";
    Windows windows;
    ASSERT_TRUE(windows.start({900, 300}, {40, 40}));
    // GTK draws the shadow once xfwm4's compositor runs, which may be a moment after the window shows.
    XcbConnection x;
    ASSERT_TRUE(waitFor([&] {
        return !windowProperty(x, windows.headerBarWindow, "_GTK_FRAME_EXTENTS", XCB_ATOM_CARDINAL).empty()
            && visibleArea(windows.headerBarWindow) != serverWindow(windows.headerBarWindow).geometry;
    }, bound::pictureSettles)) << "the GTK window draws its shadow under xfwm4";

    {
        SCOPED_TRACE("the header-bar window");
        expectCapturedAfterClick(capture, windows.headerBarWindow, visibleArea(windows.headerBarWindow).center(),
                                 true);
    }
    {
        SCOPED_TRACE("xterm");
        expectCapturedAfterClick(capture, windows.xtermWindow, visibleArea(windows.xtermWindow).center(), false);
    }
}
