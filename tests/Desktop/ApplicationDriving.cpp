/*
 * Finds the application's windows through its own connection to the X server and its elements
 * through an AT-SPI session, each opened anew on every call, and drives it with xdotool. panelOf
 * picks the panel out of viewableWindows by position and opacity, and scrollIntoView and
 * launchedHolding build on panelOf and accessibleItems. The waits poll through waitFor under the
 * bounds in `bound` and keep the last reading when time runs out. Geometry comes in root-window
 * pixels, Qt's global coordinates and the card trace's y-up space, and qtOnRoot and onRoot convert
 * into root pixels.
 */
#include "ApplicationDriving.h"

#include "Platform/AccessibilitySession.h"
#include "Platform/Linux/AtspiAccessibilityClient.h"
#include "Platform/Linux/XcbConnection.h"
#include "Platform/Linux/XcbHotKeyGrabber.h"
#include "Support/ScreenSpace.h"

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <csignal>

using namespace Qt::StringLiterals;

namespace corvalume::desktop {

// With depth 0 only the direct children of `parent` are examined; each extra level reaches one
// generation further. An unviewable window is skipped with all its descendants. A viewable window
// of another process is not kept, but its children are still searched.
std::vector<TopWindow> viewableWindows(qint64 pid, std::optional<quint32> parent, int depth)
{
    XcbConnection x;
    if (!x.isValid())
        return {};
    std::vector<TopWindow> found;
    std::function<void(quint32, int)> visit = [&](quint32 window, int level) {
        for (const quint32 child : childWindows(x, window)) {
            const ServerWindow view = serverWindow(x, child);
            if (!view.viewable)
                continue;
            // A shaped window (the panel) shows only inside its bounding shape.
            if (!view.geometry.isEmpty() && windowPid(x, child) == pid)
                found.push_back({child, view.shown, view.overrideRedirect});
            if (level > 0)
                visit(child, level - 1);
        }
    };
    visit(parent.value_or(x.root()), depth);
    return found;
}

std::string windowsAt(QPoint point)
{
    XcbConnection x;
    if (!x.isValid())
        return "(no X connection)";
    QStringList lines;
    const QList<quint32> stack = childWindows(x, x.root());
    // The X server lists a window's children bottom to top, so walking backwards puts the topmost
    // first.
    for (auto it = stack.crbegin(); it != stack.crend(); ++it) {
        const ServerWindow view = serverWindow(x, *it);
        if (!view.viewable || !view.shown.contains(point))
            continue;
        const QRect& r = view.shown;
        // Example line: 0x1e00003 pid 4242 managed 800x600+0+0.
        lines << u"0x%1 pid %2 %3 %4x%5+%6+%7"_s.arg(*it, 0, 16)
                     .arg(windowPid(x, *it))
                     .arg(view.overrideRedirect ? u"override-redirect"_s : u"managed"_s)
                     .arg(r.width())
                     .arg(r.height())
                     .arg(r.x())
                     .arg(r.y());
    }
    return lines.isEmpty() ? std::string("(the root window alone)") : lines.join(u'\n').toStdString();
}

QRect primaryOnRoot()
{
    const ScreenSpace space = ScreenSpace::current();
    // The first screen ScreenSpace reports counts as primary; with no screens the rectangle is
    // empty.
    return space.screens().empty() ? QRect() : space.screens().front().rootGeometry();
}

// A window qualifies when it is override-redirect, its top edge lies on the primary screen's top
// edge, and its horizontal centre lies within the tolerance of the screen's.
std::optional<TopWindow> panelOf(qint64 pid, PanelStage stage)
{
    const ScreenSpace space = ScreenSpace::current();
    if (space.screens().empty())
        return std::nullopt;
    const QRect primary = space.screens().front().rootGeometry();
    // Whole points centred on the screen: a pixel off the centre per point at most.
    const int tolerance = std::max(1, int(std::ceil(space.screens().front().ratio)));
    XcbConnection x;
    for (const TopWindow& w : viewableWindows(pid, std::nullopt, 0)) {
        // Example: at a ratio of 1.5 the tolerance is ceil(1.5) = 2 pixels; at ratio 1 it stays 1.
        if (!w.overrideRedirect || w.frame.top() != primary.top()
            || std::abs(w.frame.center().x() - primary.center().x()) > tolerance)
            continue;
        if (stage == PanelStage::shown) {
            const std::vector<quint32> opacity
                = windowProperty(x, w.id, "_NET_WM_WINDOW_OPACITY", XCB_ATOM_CARDINAL);
            // Under _NET_WM_WINDOW_OPACITY, 0xffffffff is fully opaque. Anything less means the
            // panel has not drawn yet, and the search ends with nothing rather than trying further
            // windows. A missing property counts as shown.
            if (!opacity.empty() && opacity.front() != 0xffffffffu)
                return std::nullopt;
        }
        return w;
    }
    return std::nullopt;
}

// The first top-level window of `pid` whose id was absent from `before`. Windows closed since
// `before` do not matter. The result is nothing once bound::windowShows passes.
std::optional<TopWindow> waitForNewWindow(qint64 pid, const std::vector<TopWindow>& before)
{
    std::optional<TopWindow> added;
    (void)waitFor([&] {
        for (const TopWindow& w : viewableWindows(pid, std::nullopt, 0)) {
            if (std::none_of(before.begin(), before.end(), [&](const TopWindow& b) { return b.id == w.id; }))
                return (added = w).has_value();
        }
        return false;
    }, bound::windowShows);
    return added;
}

bool xdotool(const QStringList& arguments)
{
    // Only the exit status counts; the tool's output is not read.
    return runTool(u"xdotool"_s, arguments).exitCode == 0;
}

// Moves the pointer to root pixel `point` and then clicks `button`. In X, 1 is the left button,
// and 4 and 5 turn the wheel up and down.
bool click(const QPoint& point, int button)
{
    return xdotool({u"mousemove"_s, QString::number(point.x()), QString::number(point.y()), u"click"_s,
                    QString::number(button)});
}

void saveScreen(const QString& path)
{
    const ToolResult shot = runTool(u"import"_s, {u"-window"_s, u"root"_s, path});
    EXPECT_EQ(shot.exitCode, 0) << shot.standardError.constData();
}

// Starts from the window the session reports as focused for `pid`; no session within 2 s, or no
// such window, gives an empty list. The walk goes 12 levels down. An element without a frame, or
// with an empty one, is dropped with its subtree, and only elements with a non-empty title are
// kept.
std::vector<AccessibleItem> accessibleItems(qint64 pid)
{
    AtspiAccessibilityClient client;
    const std::unique_ptr<AccessibilitySession> session = client.open(2s);
    const std::optional<AccessibleRef> window = session ? session->focusedWindow(qint32(pid)) : std::nullopt;
    if (!window)
        return {};
    std::vector<AccessibleItem> items;
    std::function<void(const AccessibleRef&, int)> visit = [&](const AccessibleRef& element, int depth) {
        const std::optional<QRectF> frame = session->frame(element);
        if (!frame || frame->isEmpty())
            return;
        if (const std::optional<QString> name = session->title(element); name && !name->isEmpty())
            items.push_back({*name, *frame});
        if (depth == 0)
            return;
        if (const auto children = session->children(element, 100))
            for (const AccessibleRef& child : *children)
                visit(child, depth - 1);
    };
    visit(*window, 12);
    return items;
}

QStringList names(const std::vector<AccessibleItem>& items)
{
    QStringList result;
    for (const AccessibleItem& item : items)
        result << item.name;
    return result;
}

// The first item with exactly that name; later duplicates are ignored.
std::optional<AccessibleItem> itemNamed(const std::vector<AccessibleItem>& items, const QString& name)
{
    for (const AccessibleItem& item : items) {
        if (item.name == name)
            return item;
    }
    return std::nullopt;
}

// Each poll reads the tree anew. On timeout the last reading is still returned, so a caller can
// report what was there.
std::vector<AccessibleItem> waitForAccessibleNames(qint64 pid, const QStringList& present, const QStringList& absent,
                                                   std::chrono::milliseconds timeout)
{
    std::vector<AccessibleItem> items;
    (void)waitFor([&] {
        items = accessibleItems(pid);
        const QStringList shown = names(items);
        return std::ranges::all_of(present, [&](const QString& n) { return shown.contains(n); }) &&
               std::ranges::none_of(absent, [&](const QString& n) { return shown.contains(n); });
    }, timeout);
    return items;
}

std::optional<AccessibleItem> scrollIntoView(qint64 pid, const QString& name)
{
    const std::optional<TopWindow> panel = panelOf(pid);
    if (!panel)
        return std::nullopt;
    // The band inside the panel excludes 60 pixels at the top and 20 at the bottom; an item counts
    // only when its whole frame lies within it.
    const QRectF inside = QRectF(panel->frame).adjusted(0, 60, 0, -20);
    std::optional<AccessibleItem> item;
    (void)waitFor([&] {
        item = itemNamed(accessibleItems(pid), name);
        if (item && inside.contains(item->frame))
            return true;
        // Towards the item: a busy application may have taken more turns of the wheel than the tree showed,
        // and scrolled past it.
        click(panel->frame.center(), item && item->frame.top() < inside.top() ? 4 : 5);
        return false;
    }, bound::accessibleAnswers);
    // After the bound, an item that was found but still lies outside the band gives nothing.
    return item && inside.contains(item->frame) ? item : std::nullopt;
}

bool hotKeyFree(const CaptureShortcut& key)
{
    XcbHotKeyGrabber other;
    // Grabs with an empty callback and releases at once whenever an id came back. The key is free
    // only if the grab reported no error and gave an id.
    const HotKeyGrabber::Grab grab = other.grab(key.keyCode(), key.carbonModifiers(), [] {});
    if (grab.id)
        other.release(*grab.id);
    return grab.status == HotKeyGrabber::noError && grab.id;
}

bool waitForHotKeyFree(const CaptureShortcut& key, std::chrono::milliseconds timeout)
{
    return waitFor([&] { return hotKeyFree(key); }, timeout);
}

bool launchedHolding(qint64 pid, const CaptureShortcut& key, std::chrono::milliseconds timeout)
{
    // Launched means the panel shows and the walk finds at least one item. If that never happens
    // within `timeout`, the answer is false and the key is not probed.
    const bool answering
        = waitFor([&] { return panelOf(pid) && !accessibleItems(pid).empty(); }, timeout);
    return answering && !hotKeyFree(key);
}

int terminate(PeerProcess& app, int signals)
{
    // Sends SIGTERM `signals` times in a row, then waits up to bound::processEnds. A timeout or a
    // crash exit gives -1.
    for (int i = 0; i < signals; ++i)
        app.signal(SIGTERM);
    if (!app.process().waitForFinished(bound::ms(bound::processEnds))
        || app.process().exitStatus() != QProcess::NormalExit)
        return -1;
    return app.process().exitCode();
}

std::vector<CardTraceLine> readCardTrace(const QString& path)
{
    QFile file(path);
    std::vector<CardTraceLine> lines;
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    // Splits each line on single spaces and keeps only lines with exactly seven fields. Field 1 is
    // the phase, and fields 2 to 5 are x, y, width and height. An unreadable file gives nothing,
    // and malformed lines are skipped, including the empty one after a final newline.
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() == 7)
            lines.push_back({QString::fromUtf8(fields[1]),
                             QRectF(fields[2].toDouble(), fields[3].toDouble(), fields[4].toDouble(), fields[5].toDouble())});
    }
    return lines;
}

std::optional<CardTraceLine> waitForCardPhase(const QString& path, const QString& phase,
                                              const std::function<bool(const CardTraceLine&)>& matches)
{
    std::optional<CardTraceLine> found;
    (void)waitFor([&] {
        // Each poll rereads the whole file and keeps the last line of `phase` that `matches`; with
        // no predicate, any line of `phase` counts.
        for (const CardTraceLine& line : readCardTrace(path)) {
            if (line.phase == phase && (!matches || matches(line)))
                found = line;
        }
        return found.has_value();
    }, bound::reaction);
    return found;
}

// Only the origin goes through rootFromQt. The size is scaled by the ratio of the last screen
// whose geometry holds the top-left corner, or by 1 when none does. Example: 100 × 50 on a screen
// of ratio 2 becomes 200 × 100 root pixels.
QRect qtOnRoot(const QRectF& qt)
{
    const ScreenSpace space = ScreenSpace::current();
    // Through the screen that holds the top-left corner, as Qt places a window.
    double ratio = 1;
    for (const ScreenSpace::Screen& screen : space.screens()) {
        if (QRectF(screen.geometry).contains(qt.topLeft()))
            ratio = screen.ratio;
    }
    return QRectF(space.rootFromQt(qt.topLeft()), qt.size() * ratio).toRect();
}

QRect onRoot(const QRectF& frame)
{
    // Converts from the y-up space into Qt's global coordinates first.
    return qtOnRoot(ScreenSpace::current().toQt(frame));
}

}  // namespace corvalume::desktop
