// The detail page of a real capture in the notch panel: a fixture application's window is captured, its
// shot opened on the detail page, the tree tab chosen and the tree search typed into with xdotool; the
// panel takes the keyboard for the field, and the filtered tree is read back through AT-SPI as another
// client sees it. A screenshot of the page goes into the build folder.
#include "DesktopSupport.h"

#include "Fakes/NotchViewPartsOnFakes.h"
#include "Platform/Linux/AtspiAccessibilityClient.h"
#include "Platform/Linux/PortalMotionPreference.h"
#include "Platform/Linux/XcbFocusReturn.h"
#include "Support/FrameClock.h"
#include "Support/FrameTicker.h"
#include "Views/CaptureDetailView.h"
#include "Views/CapturePreviewContent.h"
#include "Views/CapturePreviewView.h"
#include "Views/ExpandedNotchView.h"
#include "Views/Fonts.h"
#include "Windows/NotchPanel.h"
#include "Windows/NotchPanelController.h"
#include "Windows/QtNotchScreenSource.h"

#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace corvalume;
using namespace corvalume::desktop;
using namespace Qt::StringLiterals;

namespace {

// The store over every real service, in the notch panel with its expanded pages.
struct DetailDesktop {
    DetailDesktop()
    {
        // Fonts are registered before any view is built; the expanded view must exist before it is
        // handed to the controller, and the panel is shown only once it has that content.
        Fonts::registerApplicationFonts();
        // With auto-collapse off, the store is kept from collapsing the panel on its own while the
        // test clicks and types.
        store.setAutoCollapseEnabled(false);
        // The pointer is kept so the test can reach the page view this object shows.
        expanded = new ExpandedNotchView(store, viewParts.environment());
        controller.setExpandedContent(expanded);
        controller.show();
    }
    // The store is stopped before the members below are destroyed, in reverse order of
    // declaration.
    ~DetailDesktop() { store.stop(); }

    // Members are built in declaration order, so `services` comes first: the store, clock and view
    // parts below all read from it.
    std::unique_ptr<AppServices> services = realServices();
    CaptureStore store{services->storeServices()};
    SchedulerFrameClock clock{services->scheduler};
    QtFrameTicker ticker;
    QtFrameTicker viewTicker;
    PortalMotionPreference motion;
    QtNotchScreenSource screens;
    XcbFocusReturn focusReturn;
    // The real pieces, but a Ctrl+C claim that is never held.
    NotchViewPartsOnFakes viewParts{services->scheduler, clock, motion, services->fileRevealer,
                                    [] { return std::unique_ptr<FrameTicker>(std::make_unique<QtFrameTicker>()); }};
    // `focusReturn` is declared above, so it already exists when the panel calls back to give the
    // keyboard back.
    NotchPanelController controller{store, NotchPanelEnvironment{
                                               .scheduler = services->scheduler,
                                               .clock = clock,
                                               .ticker = ticker,
                                               .viewTicker = viewTicker,
                                               .motion = motion,
                                               .screens = screens,
                                               .returnKeyboardFocus = [this] { focusReturn.returnFocus(); },
                                           }};
    // Null until the constructor body creates the view.
    ExpandedNotchView* expanded = nullptr;
};

// True only when xdotool exits with 0; that the widget took the click is checked by the caller's
// later waits.
bool clickAt(const QWidget& widget)
{
    // The widget's centre, mapped to screen coordinates, since xdotool moves the pointer on the
    // whole screen.
    const QPoint centre = widget.mapToGlobal(widget.rect().center());
    return runTool(u"xdotool"_s, {u"mousemove"_s, QString::number(centre.x()), QString::number(centre.y()), u"click"_s,
                                  u"1"_s})
               .exitCode
        == 0;
}

// Looks through this process's focused window on the accessibility bus, as another application would,
// for the element labelled `name`, and returns its text.
std::optional<QString> readAccessibleText(const QString& name)
{
    AtspiAccessibilityClient client;
    std::unique_ptr<AccessibilitySession> session = client.open(std::chrono::seconds(2));
    // Without a focused window for this process there is nothing to search, so the result is
    // empty.
    const std::optional<AccessibleRef> window = session->focusedWindow(qint32(QCoreApplication::applicationPid()));
    if (!window)
        return std::nullopt;
    // Depth-first search on an explicit stack. Children are pushed reversed so the first child is
    // popped first: children A, B, C go in as C, B, A, and A comes off the back.
    std::vector<AccessibleRef> pending{*window};
    // At most 2000 elements are looked at, so a very large or looping tree ends the search with no
    // result.
    for (int visited = 0; !pending.empty() && visited < 2000; ++visited) {
        const AccessibleRef element = pending.back();
        pending.pop_back();
        // The first element in document order whose title equals `name` wins.
        if (const std::optional<AccessibleTexts> texts = session->texts(element, 100'000);
            texts && texts->title == name)
            return texts->value;
        // An element whose children cannot be read is simply not descended into.
        if (const auto children = session->children(element, 500); children)
            pending.insert(pending.end(), children->rbegin(), children->rend());
    }
    return std::nullopt;
}

// The same, on a thread of its own while this one keeps answering the bus.
std::optional<QString> readAccessibleTextAnswering(const QString& name)
{
    // The accessibility queries are answered by this same process, so they run on another thread
    // while this one spins its event loop in `waitFor`.
    std::packaged_task<std::optional<QString>()> task([name] { return readAccessibleText(name); });
    std::future<std::optional<QString>> result = task.get_future();
    std::thread reader(std::move(task));
    // The wait's result is ignored: `join` blocks until the reader ends either way, and `get` then
    // returns whatever it found.
    [[maybe_unused]] const bool answered = waitFor(
        [&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, bound::accessibleAnswers);
    reader.join();
    return result.get();
}

TEST(CaptureDetailDesktop, TreeSearchTypedWithXdotoolNarrowsWhatAccessibilityReads)
{
    PeerProcess app(QString::fromUtf8(CORVALUME_FIXTURE_APP), {u"--title"_s, u"Detail Fixture"_s});
    const auto window = app.waitForWindow();
    ASSERT_TRUE(window && activateWindow(*window));

    DetailDesktop d;
    d.store.start();
    d.store.captureFrontmost();
    // On failure the store's status message, if any, explains why.
    ASSERT_TRUE(waitFor([&] { return !d.store.captures().empty() && !d.store.isCapturing(); }, bound::reaction))
        << (d.store.statusMessage() ? d.store.statusMessage()->toStdString() : "");
    const CaptureResult capture = d.store.captures().front();
    ASSERT_FALSE(capture.axTree.empty()) << "the fixture's tree was read";

    d.store.showCaptureDetail(capture.id);
    ASSERT_TRUE(waitFor([&] {
        // Waits for the panel to reach the detail page's 440×480 size with the ticker stopped, so
        // no animation is still moving the page.
        return d.controller.panel().size() == QSize(440, 480) && !d.ticker.isRunning();
    }, bound::reaction));
    auto* page = qobject_cast<CaptureDetailView*>(d.expanded->pageView());
    ASSERT_NE(page, nullptr);

    auto* treeTab = page->findChild<QWidget*>(u"detail.tab.AX tree"_s);
    ASSERT_TRUE(treeTab && clickAt(*treeTab));
    ASSERT_TRUE(waitFor([&] { return page->tab() == CaptureTab::tree; }, bound::reaction));

    auto* search = page->findChild<QLineEdit*>(u"detail.tree.search"_s);
    ASSERT_TRUE(search && clickAt(*search));
    ASSERT_TRUE(waitFor([&] { return d.controller.panel().isActiveWindow() && search->hasFocus(); },
                        bound::windowActive))
        << "a press in the field gives the panel the keyboard";

    // The query starts with a space and is typed one key every 20 ms.
    ASSERT_EQ(runTool(u"xdotool"_s, {u"type"_s, u"--delay"_s, u"20"_s, u" SEARCH"_s}).exitCode, 0);
    // The expectation uses the same filter on the capture's own tree text and the same query, so
    // it matches the page only if every key arrived.
    const QString expected = filteredTree(capture.treeText(), u" SEARCH"_s);
    ASSERT_TRUE(waitFor([&] { return page->preview()->shownTree() == expected; }, bound::reaction))
        << page->preview()->treeSearch().toStdString();
    ASSERT_FALSE(expected.isEmpty());
    // Fewer line breaks than the full tree shows the filter dropped lines.
    EXPECT_LT(expected.count(u'\n'), capture.treeText().count(u'\n')) << "lines without the query are gone";

    const std::optional<QString> read = readAccessibleTextAnswering(u"Accessibility tree"_s);
    ASSERT_TRUE(read) << "the tree view is on the accessibility bus";
    EXPECT_EQ(*read, expected);
    // Each line read back holds "search" in any case, though the query was typed in capitals after
    // a space.
    for (const QString& line : read->split(u'\n'))
        EXPECT_TRUE(line.contains(u"search"_s, Qt::CaseInsensitive)) << line.toStdString();

    const QRect area = d.controller.panel().geometry();
    // Crops the root window to the panel's geometry as WxH+X+Y, e.g. 440x480+100+0; the tool's
    // exit code is not checked.
    runTool(u"import"_s, QStringList{u"-window"_s, u"root"_s, u"-crop"_s,
                          u"%1x%2+%3+%4"_s.arg(area.width()).arg(area.height()).arg(area.x()).arg(area.y()),
                          QDir(QString::fromUtf8(CORVALUME_BINARY_DIR)).filePath(u"detail-tree-search.png"_s)});
}

}  // namespace
