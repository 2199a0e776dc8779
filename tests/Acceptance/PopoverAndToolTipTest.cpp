// The panel's popovers and tooltips as a user meets them while working in another application (xterm):
// a click in that application closes an open popover, after which the panel collapses by itself; and
// resting the pointer on a control shows its tooltip above the panel, while the keyboard stays with the
// other application. Judged from the X server: which windows are mapped, their stacking and pixels, the
// input focus, and the tooltip's text as another client reads it over AT-SPI.
#include "AcceptanceSupport.h"

#include "Platform/Linux/XcbConnection.h"
#include "Support/ScreenSpace.h"

#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdio>

using namespace corvalume;
using namespace corvalume::acceptance;
using namespace corvalume::desktop;
using namespace Qt::StringLiterals;

namespace {

// Points of the primary screen in root pixels.
int rootPixels(int points)
{
    const ScreenSpace space = ScreenSpace::current();
    return int(points * (space.screens().empty() ? 1.0 : space.screens().front().ratio));
}

// The collapsed strip is at most 40 points high, the shelf page well over 100.
bool isCollapsed(const TopWindow& panel)
{
    return panel.frame.height() < rootPixels(100);
}

bool isPanelOpen(qint64 pid)
{
    const std::optional<TopWindow> panel = panelOf(pid);
    return panel && !isCollapsed(*panel);
}

bool waitForPanel(qint64 pid, bool collapsed, std::chrono::milliseconds timeout = bound::reaction)
{
    return waitFor([&] {
        const std::optional<TopWindow> panel = panelOf(pid);
        return panel && isCollapsed(*panel) == collapsed;
    }, timeout);
}

// The window that has the keyboard, as the X server says.
quint32 inputFocus()
{
    XcbConnection x;
    XcbReply<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(x.get(), xcb_get_input_focus(x.get()), nullptr));
    return reply ? reply->focus : 0;
}

// Whether `window` is `ancestor` or lies inside it.
bool isWithin(quint32 window, quint32 ancestor)
{
    XcbConnection x;
    for (int depth = 0; window && depth < 8; ++depth) {
        if (window == ancestor)
            return true;
        XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(x.get(), xcb_query_tree(x.get(), window), nullptr));
        window = tree && tree->parent != tree->root ? tree->parent : 0;
    }
    return false;
}

// The application's mapped override-redirect window that holds `point`, other than the panel.
std::optional<TopWindow> windowAt(qint64 pid, QPoint point)
{
    const std::optional<TopWindow> panel = panelOf(pid);
    for (const TopWindow& window : viewableWindows(pid, std::nullopt, 0)) {
        if (window.overrideRedirect && (!panel || window.id != panel->id) && window.frame.contains(point))
            return window;
    }
    return std::nullopt;
}

bool isMapped(quint32 window)
{
    return serverWindow(window).viewable;
}

// Where `window` is in the stacking order of the root's children, bottom first; -1 when it is not one.
qsizetype stackingIndex(quint32 window)
{
    return childWindows(XcbConnection().root()).indexOf(window);
}

// The screen's pixels inside `frame`.
QImage screenPixels(const QRect& frame)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(u"screen.png"_s);
    saveScreen(path);
    return QImage(path).copy(frame);
}

// The lightest and darkest grey in `image`, 0 to 255.
std::pair<int, int> lightnessRange(const QImage& image)
{
    int darkest = 255, lightest = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const int grey = qGray(image.pixel(x, y));
            darkest = std::min(darkest, grey);
            lightest = std::max(lightest, grey);
        }
    }
    return {lightest, darkest};
}

class PopoverAndToolTipTest : public AcceptanceFixture {
protected:
    // xterm, out of the panel's way, as the application the user works in.
    void startTerminal()
    {
        terminal = startPeer(u"xterm"_s, {u"-geometry"_s, u"80x20+40+420"_s});
        ASSERT_TRUE(terminal) << "xterm did not show its window";
    }

    // Somewhere inside the terminal's text, where a click only starts a selection.
    QPoint inTerminal() const { return terminal->frame.center(); }

    bool keyboardStaysWithTheTerminal() const
    {
        return activeWindow() == terminal->window && isWithin(inputFocus(), terminal->window);
    }

    std::optional<Peer> terminal;
};

// One of the panel's popovers: how it is opened on the expanded panel, and its close button.
struct PopoverCase {
    const char* name;
    std::function<bool(qint64 pid)> open;
    QString closeButton;
};

TEST_F(PopoverAndToolTipTest, APopoverClosesOnAClickInAnotherApplicationAndThePanelThenCollapses)
{
    constexpr int delaySeconds = 2;
    // The panel stays open after a copy, so that the copy's notice can be clicked where it shows.
    writePreferences(R"({"autoCollapseEnabled": true, "autoCollapseDelay": 2, "collapseAfterCopy": false})");
    ASSERT_NO_FATAL_FAILURE(startTerminal());
    const auto app = startApp();
    ASSERT_TRUE(app);
    const qint64 pid = app->pid();
    // A shot of the terminal, which shows no accessibility tree: it carries capture notes.
    ASSERT_NO_FATAL_FAILURE(captureOntoShelf(*terminal, pid, 1));

    const auto openDetail = [](qint64 pid) {
        const std::vector<AccessibleItem> thumbnails = waitForMatchingAtRest(pid, thumbnailName);
        return thumbnails.size() == 1 && click(thumbnails.front().frame.center().toPoint())
            && !waitForMatching(pid, QRegularExpression(u"^Screenshot of "_s)).empty();
    };
    const std::vector<PopoverCase> cases{
        {"capture notes",
         [&](qint64 pid) {
             if (!openDetail(pid))
                 return false;
             const std::vector<AccessibleItem> badge
                 = waitForMatchingAtRest(pid, QRegularExpression(u"^Read \\d+ capture notes$"_s));
             return !badge.empty() && click(badge.front().frame.center().toPoint());
         },
         u"Close capture notes"_s},
        {"notice details",
         [&](qint64 pid) {
             if (!openDetail(pid))
                 return false;
             // The copy's notice lives three seconds in the chip, where it shows: clicked there as soon as
             // it shows.
             const std::vector<AccessibleItem> chip = waitForMatchingAtRest(pid, QRegularExpression(u"^ON DEVICE$"_s));
             return !chip.empty() && clickNamed(pid, u"Copy all"_s)
                 && !waitForMatching(pid, QRegularExpression(u"^Copied: "_s)).empty()
                 && click(chip.front().frame.center().toPoint());
         },
         u"Close notification details"_s},
        {"selection review",
         [&](qint64 pid) {
             if (!clickNamed(pid, u"Select multiple shots to copy together"_s) || !waitForNamed(pid, u"Review context"_s))
                 return false;
             const std::vector<AccessibleItem> thumbnails = waitForMatchingAtRest(pid, thumbnailName);
             return thumbnails.size() == 1 && click(thumbnails.front().frame.center().toPoint())
                 && waitForNamed(pid, u"Copy 1 selected shot with context"_s) && clickNamed(pid, u"Review context"_s);
         },
         u"Close selection review"_s},
    };
    for (const PopoverCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(waitForPanel(pid, true)) << "the panel did not collapse by itself";
        ASSERT_FALSE(expandPanel(pid).empty()) << "the panel did not open";
        ASSERT_TRUE(c.open(pid)) << "could not open the popover";
        const std::optional<AccessibleItem> close = waitForNamed(pid, c.closeButton);
        ASSERT_TRUE(close) << "no popover with " << c.closeButton.toStdString();
        const std::optional<TopWindow> popover = windowAt(pid, close->frame.center().toPoint());
        ASSERT_TRUE(popover) << "the popover has no window of its own";
        saveStep(11, u"popover-%1"_s.arg(QString::fromLatin1(c.name).replace(u' ', u'-')));

        // A click on the popover's title keeps it, and with it the panel.
        ASSERT_TRUE(click({popover->frame.left() + rootPixels(40), close->frame.center().toPoint().y()}));
        EXPECT_FALSE(waitFor([&] { return !isMapped(popover->id); }, 1000)) << "a click inside closed it";
        EXPECT_TRUE(isPanelOpen(pid)) << "the panel collapsed under its popover";

        // A click in the terminal closes it at once; the panel collapses only after the delay.
        QElapsedTimer sinceClick;
        sinceClick.start();
        ASSERT_TRUE(click(inTerminal()));
        ASSERT_TRUE(waitFor([&] { return !isMapped(popover->id); }, bound::reaction))
            << "the popover stayed open after a click in another application";
        const qint64 closedAfter = sinceClick.elapsed();
        EXPECT_TRUE(isPanelOpen(pid)) << "the panel collapsed before the popover went";
        ASSERT_TRUE(waitForPanel(pid, true, std::chrono::seconds(delaySeconds) + bound::reaction))
            << "the panel stays open after the popover went";
        const qint64 collapsedAfter = sinceClick.elapsed();
        // A coarse timer may fire a twentieth of its interval early.
        EXPECT_GE(collapsedAfter, delaySeconds * 950) << "the panel did not wait for its delay";
        std::printf("%s: closed %lld ms after the click, panel collapsed after %lld ms\n", c.name,
                    static_cast<long long>(closedAfter), static_cast<long long>(collapsedAfter));
        std::fflush(stdout);
        saveStep(11, u"popover-%1-closed"_s.arg(QString::fromLatin1(c.name).replace(u' ', u'-')));
    }
    EXPECT_EQ(terminate(*app), 0);
}

// What the tooltip over `point` shows: the application's new window there and the text its element
// reads over AT-SPI; none when no tooltip comes.
struct ShownToolTip {
    TopWindow window;
    QString text;
};
std::optional<ShownToolTip> toolTipAfterHovering(qint64 pid, QPoint point)
{
    // Two steps, so the control sees the pointer arrive and then move over it.
    if (!xdotool({u"mousemove"_s, QString::number(point.x() - 2), QString::number(point.y())})
        || !xdotool({u"mousemove"_s, QString::number(point.x()), QString::number(point.y())}))
        return std::nullopt;
    std::optional<ShownToolTip> shown;
    (void)waitFor([&] {
        const std::optional<TopWindow> panel = panelOf(pid);
        for (const TopWindow& window : viewableWindows(pid, std::nullopt, 0)) {
            if (!window.overrideRedirect || (panel && window.id == panel->id))
                continue;
            // The tooltip's text fills its window.
            for (const Element& element : ApplicationAccessibility(pid).elements()) {
                const QRect frame = element.frame.toAlignedRect();
                if ((frame.topLeft() - window.frame.topLeft()).manhattanLength() <= 2
                    && (frame.bottomRight() - window.frame.bottomRight()).manhattanLength() <= 2) {
                    shown = ShownToolTip{window, element.name};
                    return true;
                }
            }
        }
        return false;
    }, bound::accessibleAnswers);
    return shown;
}

TEST_F(PopoverAndToolTipTest, ToolTipsShowAboveThePanelWhileAnotherApplicationKeepsTheKeyboard)
{
    writePreferences(R"({"autoCollapseEnabled": false, "bothShiftEnabled": false})");
    ASSERT_NO_FATAL_FAILURE(startTerminal());
    const auto app = startApp();
    ASSERT_TRUE(app);
    const qint64 pid = app->pid();
    ASSERT_TRUE(activateWindow(terminal->window));
    ASSERT_TRUE(keyboardStaysWithTheTerminal());

    struct Control {
        const char* name;
        bool onExpandedPanel;
        QString accessibleName;  // empty: the strip
        QString toolTip;
    };
    const std::vector<Control> controls{
        {"collapsed strip", false, {}, u"Open shot shelf \u00b7 Press Ctrl+Shift+2 to capture the frontmost app."_s},
        {"on-device badge", true, u"ON DEVICE"_s, u"Captures stay on this computer until you copy or export them."_s},
        {"settings button", true, u"Corvalume settings"_s, u"Capture shortcut and permissions"_s},
    };
    for (const Control& control : controls) {
        SCOPED_TRACE(control.name);
        std::optional<TopWindow> panel = panelOf(pid);
        ASSERT_TRUE(panel);
        if (control.onExpandedPanel && isCollapsed(*panel)) {
            ASSERT_FALSE(expandPanel(pid).empty()) << "the panel did not open";
        }
        QPoint point(panel->frame.center().x(), panel->frame.top() + rootPixels(8));
        if (!control.accessibleName.isEmpty()) {
            const std::optional<AccessibleItem> item = itemNamed(accessibleItems(pid), control.accessibleName);
            ASSERT_TRUE(item) << "the control is not on the panel";
            point = item->frame.center().toPoint();
        }
        const std::optional<ShownToolTip> tip = toolTipAfterHovering(pid, point);
        ASSERT_TRUE(tip) << "no tooltip after resting on the control";
        EXPECT_EQ(tip->text.toStdString(), control.toolTip.toStdString());
        saveStep(12, u"tooltip-%1"_s.arg(QString::fromLatin1(control.name).replace(u' ', u'-')));

        // Above the panel, and drawn: dark text on a light ground, or the other way round.
        panel = panelOf(pid);
        ASSERT_TRUE(panel);
        EXPECT_GT(stackingIndex(tip->window.id), stackingIndex(panel->id)) << "the tooltip is under the panel";
        const auto [lightest, darkest] = lightnessRange(screenPixels(tip->window.frame));
        EXPECT_GT(lightest - darkest, 120) << "the tooltip shows no readable text";
        EXPECT_TRUE(keyboardStaysWithTheTerminal()) << "the tooltip took the keyboard";

        // Gone once the pointer leaves for the terminal.
        ASSERT_TRUE(xdotool({u"mousemove"_s, QString::number(inTerminal().x()), QString::number(inTerminal().y())}));
        EXPECT_TRUE(waitFor([&] { return !isMapped(tip->window.id); }, bound::reaction)) << "the tooltip stays";
    }
    EXPECT_TRUE(keyboardStaysWithTheTerminal());
    EXPECT_EQ(terminate(*app), 0);
}

}  // namespace
