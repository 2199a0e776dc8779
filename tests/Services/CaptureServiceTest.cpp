// The window capture against fake windows, screenshots, accessibility and recognition: which window
// is chosen, which warnings appear in which order, and how the early and the complete result arrive.
#include "Services/CaptureService.h"

#include "Services/AccessibilityReader.h"

#include "Fakes/FakeAccessibilityGraph.h"
#include "Fakes/FakeAccessibilityReading.h"
#include "Fakes/FakeApplicationIcons.h"
#include "Fakes/FakePermissionService.h"
#include "Fakes/FakeProcessTable.h"
#include "Fakes/FakeTextRecognizing.h"
#include "Fakes/FakeWindowGrabber.h"
#include "Fakes/FakeWindowList.h"
#include "Fakes/HandOffScheduler.h"
#include "Fakes/ManualScheduler.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <thread>

using namespace corvalume;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// Expected warning texts, compared word for word with CaptureResult::warnings and error
// descriptions; each test's expected list also fixes the order in which the service adds them, so
// a change of wording or order in the service must be repeated here.
const QString W1 = u"The app did not expose its focused window through Accessibility. The screenshot uses its "
                   u"frontmost standard window, if available."_s;
const QString W2 = u"Accessibility access is off. Enable it in Settings to capture the app's text and element tree."_s;
const QString W3 = u"The screenshot uses the app's frontmost standard window because its focused accessibility "
                   u"window is unavailable."_s;
const QString W4 = u"Screen Recording access is off. Enable it in Settings to include a screenshot, then relaunch "
                   u"Corvalume if the system asks."_s;
const QString W5 = u"The focused window could not be matched to a capturable window. Activate that window and "
                   u"capture again."_s;
const QString W6Vanished = u"Screenshot unavailable: The originally selected window is no longer available for "
                           u"capture. The window may have closed, moved to another workspace, or declined capture. "
                           u"Try again, or check Screen Recording access."_s;
const QString W7 = u"The screenshot could not be encoded as PNG. Accessibility content is still available."_s;
const QString W8 = u"Accessibility content is what this app exposes for the selected window and can include content "
                   u"outside the visible scroll area."_s;
const QString W9 = u"This browser exposed controls but no web document tree. Its accessibility support may still be "
                   u"loading; try another capture. Corvalume does not change browser settings."_s;
const QString W10 = u"The accessibility tree was unavailable or limited; local OCR was run on the screenshot and is "
                    u"shown separately."_s;
// The note the reader gives for an empty tree; tests feed it in through readResult and expect it
// passed on unchanged, in the result's warnings or joined into a nothingCaptured description.
const QString emptyTree = u"The app did not expose a readable accessibility tree for the selected window. Try "
                          u"capturing again after its content finishes loading."_s;
// Description of a targetClosed error; it is also expected for a pid-0 target that names no
// window, at the end of the unknown-application test.
const QString closedText = u"The selected app has closed. Switch to another app and capture again."_s;

// Every entry() window and the default target share this pid, and SetUp lists it as running, so
// captures reach the window list instead of failing as closed.
constexpr qint32 targetPid = 4242;

// Fields not named keep their defaults; the first CaptureWindowChoice test shows that candidates()
// keeps such an entry, so the default alpha and layer count as capturable.
WindowListEntry entry(quint32 id, const QString& title, QRectF bounds, int layer = 0)
{
    return {.id = id, .pid = targetPid, .title = title, .bounds = bounds, .layer = layer};
}

// Builds a candidate with decoratedBounds, windowBounds and active at their defaults; tests that
// need them set them on the copy afterwards.
CaptureWindowCandidate candidate(quint32 id, const QString& title, QRectF bounds, int layer = 0)
{
    return {.id = id, .title = title, .bounds = bounds, .layer = layer};
}

// A window node with `count - 1` labelled children: `count` nodes in all.
std::vector<AXNode> treeOf(int count)
{
    // The root holds the title and each child a value "Line i", so treeOf(6) gives six nodes;
    // tests use counts of four and five around the point where the service stops running
    // recognition.
    AXNode root{.id = 1, .role = u"AXWindow"_s, .title = u"Document"_s};
    for (int i = 2; i <= count; ++i)
        root.children.push_back(AXNode{.id = i, .role = u"AXStaticText"_s, .value = u"Line %1"_s.arg(i)});
    // One root in the vector, so elementCount() is the whole count given, e.g. 6 for the default
    // readResult.
    return {root};
}

// Holds what one capture() call reported; it is shared with the two handlers so the test can read
// it after start() returns and while the scheduler runs later work.
struct CaptureRun {
    // Every early result in arrival order; tests expect at most one, and none when no screenshot
    // was taken.
    std::vector<CaptureResult> early;
    // The completion handler's last argument; it stays empty until the service reports, and after
    // a service reset it must stay empty.
    std::optional<Result<CaptureResult, CaptureServiceError>> outcome;
    // Counts completions so a test can check the completion handler ran exactly once.
    int outcomes = 0;
    bool inCall = false;  // true while capture() runs
    // Set when either handler ran while capture() had not returned yet; tests expect false, so
    // every report, failures included, must come through the scheduler.
    bool reportedInsideCall = false;
    // Tags "early", "done" and, in the pictures test, "pictures" in the order the callbacks ran.
    QStringList order;

    // Precondition: outcome holds a successful Result; the double dereference reads the
    // CaptureResult inside it.
    const CaptureResult& result() const { return **outcome; }
};

class CaptureServiceTest : public ::testing::Test {
protected:
    // Three windows of the target: 11 on layer 1, 12 at exactly the snapshot's frame, 13
    // elsewhere, so 12 wins by frame. The grabbed frame is one point off the list's (101, 81
    // against 100, 80) so tests can tell which frame reached sourceWindowFrame.
    void SetUp() override
    {
        processes.running = {targetPid};
        windowList.entries = {entry(11, u"Palette"_s, {900, 40, 200, 300}, 1),
                              entry(12, u"Document"_s, {100, 80, 640, 480}),
                              entry(13, u"Other"_s, {300, 300, 500, 400})};
        grabber.frame = QRectF(101, 81, 640, 480);
        reader.snapshot = AccessibilityWindowSnapshot{{u":1.5"_s, u"/org/a11y/atspi/accessible/7"_s},
                                                      u"Document"_s, QRectF(100, 80, 640, 480)};
        // Six nodes with text: enough that the default capture runs no recognition and ends with
        // W8 alone.
        reader.readResult = {treeOf(6), u"Document\nLine 2"_s, {}};
    }

    // Starts a capture without running any posted work, so anything recorded before runUntil was
    // reported inside the call itself.
    std::shared_ptr<CaptureRun> start()
    {
        auto run = std::make_shared<CaptureRun>();
        // inCall brackets only the call; a handler that sees it true was invoked synchronously,
        // which sets reportedInsideCall.
        run->inCall = true;
        service->capture(
            target,
            [run](const CaptureResult& early) {
                run->reportedInsideCall |= run->inCall;
                run->early.push_back(early);
                run->order << u"early"_s;
            },
            [run](Result<CaptureResult, CaptureServiceError> outcome) {
                run->reportedInsideCall |= run->inCall;
                run->outcome = std::move(outcome);
                ++run->outcomes;
                run->order << u"done"_s;
            });
        // From here on the handlers can run only from work the test drives through the scheduler.
        run->inCall = false;
        return run;
    }

    // Runs posted work, waiting (bounded) for the screenshot worker, until `until` holds.
    void runUntil(const std::function<bool()>& until)
    {
        for (int round = 0; round < 100 && !until(); ++round) {
            if (scheduler.runUntilIdle() == 0 && !until())
                scheduler.waitForWork(2s);
        }
        // Drains work posted after the condition became true, so later effects of the same capture
        // are in place before the test checks them.
        scheduler.runUntilIdle();
    }

    // Runs one capture to completion; the outcome may be a failure, so callers check it before
    // calling result().
    std::shared_ptr<CaptureRun> capture()
    {
        auto run = start();
        runUntil([&] { return run->outcome.has_value(); });
        return run;
    }

    // Work posted to the main thread runs only when runUntil or runUntilIdle is called, which lets
    // tests stop between the early and the complete result.
    ManualScheduler scheduler;
    FakeProcessTable processes;
    FakePermissionService permissions;
    FakeWindowList windowList;
    FakeWindowGrabber grabber;
    // The reader and recognizer post through the same scheduler, so their completions interleave
    // with the service's own work in one queue.
    FakeAccessibilityReading reader{scheduler};
    FakeTextRecognizing recognizer{scheduler};
    FakeApplicationIcons icons;
    // Declared after every dependency it takes by reference, so it is destroyed before them; tests
    // that replace it reset it themselves before their local reader ends.
    std::unique_ptr<CaptureService> service = std::make_unique<CaptureService>(
        scheduler, processes, permissions, windowList, grabber, reader, recognizer, icons);
    // Default target: the running pid, with the bundle identifier that the icon and browser checks
    // read.
    CaptureTarget target{.pid = targetPid, .appName = u"Editor"_s, .bundleIdentifier = u"org.example.editor"_s};
};

TEST(CaptureWindowChoice, CandidatesKeepCapturableWindowsOfTheProcessInOrder)
{
    // Trace: 1 kept; 2 has another pid; 3 is one point wide and 4 one point high; 5 is 2 × 2 and
    // on layer 1, yet kept; 6 has alpha 0; 7 at alpha 0.5 is kept. So three remain, in list order.
    const std::vector<WindowListEntry> entries = {
        entry(1, u"kept"_s, {0, 0, 300, 200}),
        {.id = 2, .pid = 99, .title = u"other process"_s, .bounds = {0, 0, 300, 200}},
        entry(3, u"one point wide"_s, {0, 0, 1, 200}),
        entry(4, u"one point high"_s, {0, 0, 200, 1}),
        entry(5, u"two by two"_s, {5, 5, 2, 2}, 1),
        {.id = 6, .pid = targetPid, .title = u"transparent"_s, .bounds = {0, 0, 300, 200}, .alpha = 0.0},
        {.id = 7, .pid = targetPid, .title = u"translucent"_s, .bounds = {0, 0, 300, 200}, .alpha = 0.5},
    };
    const auto kept = CaptureService::candidates(entries, targetPid);
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0], candidate(1, u"kept"_s, {0, 0, 300, 200}));
    EXPECT_EQ(kept[1], candidate(5, u"two by two"_s, {5, 5, 2, 2}, 1));
    EXPECT_EQ(kept[2].id, 7u);

    // The second half checks that decorated and whole-window bounds and the active flag pass
    // through unchanged.
    WindowListEntry active = entry(8, u"active"_s, {10, 30, 300, 200});
    active.decoratedBounds = QRectF(9, 10, 302, 225);
    active.windowBounds = QRectF(-16, 7, 352, 252);
    active.active = true;
    const auto passed = CaptureService::candidates({active}, targetPid);
    ASSERT_EQ(passed.size(), 1u);
    EXPECT_EQ(passed[0].decoratedBounds, active.decoratedBounds);
    EXPECT_EQ(passed[0].windowBounds, active.windowBounds);
    EXPECT_TRUE(passed[0].active);
}

TEST(CaptureWindowChoice, FramesWithinThreePointsAreClose)
{
    // Each of x, y, width and height is compared on its own: three points off in all four is still
    // close, while four points off in any one of them is not.
    const QRectF focused(100, 100, 400, 300);
    struct Case {
        const char* name;
        QRectF other;
        bool close;
    };
    const std::vector<Case> cases = {
        {"same", {100, 100, 400, 300}, true},
        {"3 points off in every coordinate", {103, 97, 403, 297}, true},
        {"4 points off in x", {104, 100, 400, 300}, false},
        {"4 points off in y", {100, 96, 400, 300}, false},
        {"4 points wider", {100, 100, 404, 300}, false},
        {"4 points lower", {100, 100, 400, 296}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CaptureService::close(c.other, focused), c.close);
    }
}

TEST(CaptureWindowChoice, SelectsByFrameThenTitle)
{
    // List order matters: 1 is on layer 1, 2 and 3 are both within three points of frame, 3 and 4
    // share the title "Notes", and 5 alone is titled "Draft".
    const QRectF frame(100, 100, 400, 300);
    const std::vector<CaptureWindowCandidate> list = {
        candidate(1, u"Inspector"_s, {900, 0, 200, 400}, 1),
        candidate(2, u"Report"_s, {101, 102, 400, 300}),
        candidate(3, u"Notes"_s, {102, 99, 401, 299}),
        candidate(4, u"Notes"_s, {600, 600, 300, 200}),
        candidate(5, u"Draft"_s, {700, 50, 300, 200}),
    };
    struct Case {
        const char* name;
        std::vector<CaptureWindowCandidate> candidates;
        std::optional<QString> title;
        std::optional<QRectF> bounds;
        bool hasFocusedWindow;
        std::optional<quint32> chosen;
    };
    // Traces: without a focused window the first layer-0 candidate wins (2, skipping 1); a close
    // window with the title beats the first close one (3 over 2); at x 97, 2 is four points off
    // and 3 five, so the title "Draft" picks 5; without bounds a title must be unique, which
    // "Notes" is not; an empty title matches nothing, and titles are case-sensitive.
    const std::vector<Case> cases = {
        {"no focused window: the first standard window", list, std::nullopt, std::nullopt, false, 2},
        {"no focused window and no standard window", {list[0]}, std::nullopt, std::nullopt, false, std::nullopt},
        {"first window within the tolerance", list, u"Elsewhere"_s, frame, true, 2},
        {"the close window carrying the title wins over the first close one", list, u"Notes"_s, frame, true, 3},
        {"4 points off falls back to the only window with the title", list, u"Draft"_s,
         QRectF(97, 100, 400, 300), true, 5},
        {"no bounds: the only window with the title", list, u"Report"_s, std::nullopt, true, 2},
        {"no bounds and a shared title: none", list, u"Notes"_s, std::nullopt, true, std::nullopt},
        {"no bounds and an empty title: none", list, u""_s, std::nullopt, true, std::nullopt},
        {"no bounds and no title: none", list, std::nullopt, std::nullopt, true, std::nullopt},
        {"far bounds and an unknown title: none", list, u"Elsewhere"_s, QRectF(0, 0, 50, 50), true, std::nullopt},
        {"titles compare exactly", list, u"notes"_s, std::nullopt, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto chosen = CaptureService::selectWindow(c.candidates, c.title, c.bounds, c.hasFocusedWindow);
        EXPECT_EQ(chosen ? std::optional<quint32>(chosen->id) : std::nullopt, c.chosen);
    }
}

TEST(CaptureWindowChoice, SelectsAmongSeveralWindowsOfOneApplication)
{
    // Three document windows of one process under a window manager that adds a 1-point border and a
    // 20-point title bar (left, right, top, bottom: 1, 1, 20, 5).
    const auto framed = [](quint32 id, const QString& title, QRectF bounds, bool active = false) {
        // QMarginsF takes left, top, right, bottom, so window 2 at (350, 190, 700, 500) gets
        // decorated bounds (349, 170, 702, 525), the frame reported in the first case.
        CaptureWindowCandidate c = candidate(id, title, bounds);
        c.decoratedBounds = bounds.marginsAdded(QMarginsF(1, 20, 1, 5));
        c.active = active;
        return c;
    };
    // Three distinct frames, the middle one active, for frame and title lookups without a tie.
    const std::vector<CaptureWindowCandidate> placed = {
        framed(1, u"one - Writer"_s, {50, 40, 700, 500}),
        framed(2, u"two - Writer"_s, {350, 190, 700, 500}, true),
        framed(3, u"three - Writer"_s, {650, 340, 700, 500}),
    };
    const QRectF maximized(0, 19, 1920, 1061);
    // Three maximized windows at the same frame, two sharing a title, so only the title or the
    // active flag can tell them apart.
    const std::vector<CaptureWindowCandidate> stacked = {
        framed(1, u"Page - Browser"_s, maximized),
        framed(2, u"Page - Browser"_s, maximized, true),
        framed(3, u"Other - Browser"_s, maximized),
    };
    struct Case {
        const char* name;
        std::vector<CaptureWindowCandidate> candidates;
        std::optional<QString> title;
        std::optional<QRectF> bounds;
        std::optional<quint32> chosen;
    };
    // With decorations the reported frame matches window 2's decorated bounds, and without them
    // window 3's own bounds. Where several candidates match the frame or the title equally, the
    // active one wins; the last case has no active window, so two windows with the shared title
    // leave none.
    const std::vector<Case> cases = {
        {"frame reported with the decorations", placed, u"Unrelated"_s, QRectF(349, 170, 702, 525), 2},
        {"frame reported without them", placed, u"Unrelated"_s, QRectF(650, 340, 700, 500), 3},
        {"no position, own title", placed, u"one - Writer"_s, std::nullopt, 1},
        {"same place, the title tells", stacked, u"Other - Browser"_s, maximized, 3},
        {"same place and title: the active one", stacked, u"Page - Browser"_s, maximized, 2},
        {"same place, unknown title: the active one", stacked, u"Unrelated"_s, maximized, 2},
        {"no position, shared title: the active one", stacked, u"Page - Browser"_s, std::nullopt, 2},
        {"no position, shared title, none active: none",
         {stacked[0], stacked[2], framed(4, u"Page - Browser"_s, maximized)}, u"Page - Browser"_s, std::nullopt,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto chosen = CaptureService::selectWindow(c.candidates, c.title, c.bounds, true);
        EXPECT_EQ(chosen ? std::optional<quint32>(chosen->id) : std::nullopt, c.chosen);
    }
}

TEST(CaptureWindowChoice, TitlesCompareWithoutFormatCharacters)
{
    // Chromium's window title wraps a right-to-left page title in bidirectional marks and embeddings; its
    // accessible name has none. Two windows far from the focused frame, so that only the title tells.
    const QString arabic = u"مرحبا بالعالم - Chromium"_s;
    const QString hebrew = u"שלום עולם - Chromium"_s;
    // Far from every candidate, so a case given these bounds must still be decided by the title.
    const QRectF far(0, 0, 50, 50);
    // Format characters sit on the window's side for 1 to 3; window 4's title is made of format
    // characters only.
    const std::vector<CaptureWindowCandidate> list = {
        candidate(1, u"\u200e\u202bمرحبا بالعالم\u202c\u200e - Chromium"_s, {100, 100, 800, 600}),
        candidate(2, u"\u200e\u202bשלום עולם\u202c\u200e - Chromium"_s, {300, 200, 800, 600}),
        candidate(3, u"Plain \u200dpage"_s, {500, 300, 800, 600}),
        candidate(4, u"\u200e\u200f"_s, {700, 400, 800, 600}),
    };
    struct Case {
        const char* name;
        std::optional<QString> title;
        std::optional<QRectF> bounds;
        std::optional<quint32> chosen;
    };
    // Format characters are dropped on both sides before comparing, whichever ones appear; the
    // letters must still match in full, and a name that is empty once they are dropped matches
    // nothing, not even window 4's.
    const std::vector<Case> cases = {
        {"marks on the window's side", arabic, std::nullopt, 1},
        {"marks on the window's side, far bounds", hebrew, far, 2},
        {"marks on both sides, different ones", u"\u2067שלום עולם\u2069 - Chromium"_s, std::nullopt, 2},
        {"a joiner on the window's side", u"Plain page"_s, std::nullopt, 3},
        {"a joiner on the accessible side", u"Plain\u200c page"_s, std::nullopt, 3},
        {"the letters still count", u"مرحبا - Chromium"_s, std::nullopt, std::nullopt},
        {"a name of format characters alone is no title", u"\u200f"_s, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto chosen = CaptureService::selectWindow(list, c.title, c.bounds, true);
        EXPECT_EQ(chosen ? std::optional<quint32>(chosen->id) : std::nullopt, c.chosen);
    }
    // Both windows in the place given: the title tells, marks and all.
    std::vector<CaptureWindowCandidate> together = {list[0], list[1]};
    // Both windows now match the frame, so only the title, once its format characters are dropped,
    // can pick window 2.
    together[1].bounds = together[0].bounds;
    const auto chosen = CaptureService::selectWindow(together, hebrew, together[0].bounds, true);
    EXPECT_EQ(chosen ? std::optional<quint32>(chosen->id) : std::nullopt, std::optional<quint32>(2));
}

TEST(CaptureWindowChoice, FramesAreTheWindowsWithOrWithoutShadowAndDecorations)
{
    // One window of a GTK application, 640 x 447 on screen, reported to the accessibility interface as the
    // toolkit sees it. `bounds` are without the shadow's margins (_GTK_FRAME_EXTENTS), `windowBounds` the
    // whole client window, `decoratedBounds` the window manager's frame: as its _NET_FRAME_EXTENTS say, or
    // the frame window it put the client in when it says nothing (i3).
    struct Window {
        QRectF bounds, decoratedBounds, windowBounds;
    };
    // The visible window; the other frames are derived from it with margins given as left, top,
    // right, bottom.
    const QRectF visible(640, 316, 640, 447);
    const Window plain{visible, visible, visible};
    // Shadow margins 26, 23, 26, 29 give windowBounds (614, 293, 692, 499): 640 − 26, 316 − 23,
    // 640 + 52, 447 + 52.
    const Window shadowed{visible, visible, visible.marginsAdded(QMarginsF(26, 23, 26, 29))};
    // Window-manager frame margins 1, 24, 1, 4 give decoratedBounds (639, 292, 642, 475).
    const Window decorated{visible, visible.marginsAdded(QMarginsF(1, 24, 1, 4)), visible};
    // Under i3 the decorated frame is two points left of the client and four points wider, which
    // the three-point tolerance on bounds alone would reject.
    const Window framedByI3{QRectF(2, 22, 1916, 1056), QRectF(0, 22, 1920, 1058), QRectF(2, 22, 1916, 1056)};
    struct Case {
        const char* name;
        Window window;
        QRectF reported;
        bool chosen;
    };
    // A reported frame is close if it is within three points of any of the three recorded frames.
    // Half the shadow, (627, 305, 666, 473), is 13 points off the visible frame in x and 13 off
    // the shadowed one, so it matches neither; the last case is 60 points off in x.
    const std::vector<Case> cases = {
        {"no shadow, no decorations", plain, visible, true},
        {"the shadow's margins left out", shadowed, visible, true},
        {"the shadow's margins reported (xfwm4's compositor)", shadowed, QRectF(614, 293, 692, 499), true},
        {"half the shadow is no frame", shadowed, QRectF(627, 305, 666, 473), false},
        {"with the frame the window manager says of", decorated, QRectF(639, 292, 642, 475), true},
        {"without it", decorated, visible, true},
        {"with the frame the window manager put it in and did not say of (i3)", framedByI3,
         QRectF(0, 22, 1920, 1058), true},
        {"the client alone under i3", framedByI3, QRectF(2, 22, 1916, 1056), true},
        {"another place", plain, QRectF(700, 316, 640, 447), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Beside a second window elsewhere, and not named by the title, so that only the frame tells.
        CaptureWindowCandidate window = candidate(1, u"Window"_s, c.window.bounds);
        window.decoratedBounds = c.window.decoratedBounds;
        window.windowBounds = c.window.windowBounds;
        // A second layer-0 window away from every reported frame, so a window that does not match
        // the frame is not taken as the application's only window.
        const std::vector<CaptureWindowCandidate> list = {candidate(2, u"Other"_s, {0, 0, 300, 200}), window};
        // The title is in no candidate, so it cannot decide any case.
        const auto chosen = CaptureService::selectWindow(list, u"Unrelated"_s, c.reported, true);
        EXPECT_EQ(chosen ? std::optional<quint32>(chosen->id) : std::nullopt,
                  c.chosen ? std::optional<quint32>(1) : std::nullopt);
    }
}

TEST(CaptureWindowChoice, TheActiveWindowIsTakenWhenItIsTheApplicationsOnlyOne)
{
    // The accessible window tells neither by title nor by place (no name, a frame nothing else reports).
    const QRectF elsewhere(10, 10, 100, 100);
    // Each window shares one title and a frame far from the reported one, so neither the title nor
    // the frame can pick it.
    const auto window = [](quint32 id, bool active) {
        CaptureWindowCandidate c = candidate(id, u"Widget Factory"_s, {0, 22, 1920, 1058});
        c.active = active;
        return c;
    };
    struct Case {
        const char* name;
        std::vector<CaptureWindowCandidate> candidates;
        std::optional<QString> title;
        std::optional<QRectF> bounds;
        std::optional<quint32> chosen;
    };
    // The active window is taken only when it is the application's sole candidate; a second
    // candidate, even a palette on layer 1, makes the result none, as does an empty list.
    const std::vector<Case> cases = {
        {"the only window, active", {window(1, true)}, u""_s, elsewhere, 1},
        {"the only window, active, no bounds", {window(1, true)}, std::nullopt, std::nullopt, 1},
        {"the only window, not active", {window(1, false)}, u""_s, elsewhere, std::nullopt},
        {"one of two, active", {window(1, true), candidate(2, u"Palette"_s, {900, 40, 200, 300}, 1)}, u""_s,
         elsewhere, std::nullopt},
        {"no window", {}, u""_s, elsewhere, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto chosen = CaptureService::selectWindow(c.candidates, c.title, c.bounds, true);
        EXPECT_EQ(chosen ? std::optional<quint32>(chosen->id) : std::nullopt, c.chosen);
    }
}

TEST(CaptureWindowChoice, BrowserIdentifiersMatchWholeWords)
{
    struct Case {
        QString identifier;
        bool browser;
    };
    // Matching ignores case ("CHROME") and takes known names only as whole parts of the
    // identifier: "cooperative", "chromecast-tools" and "bravely" contain a name inside a longer
    // word and are refused; the empty identifier is no browser.
    const std::vector<Case> cases = {
        {u"google-chrome"_s, true},
        {u"com.google.Chrome"_s, true},
        {u"CHROME"_s, true},
        {u"chromium-browser"_s, true},
        {u"org.chromium.Chromium"_s, true},
        {u"brave-browser"_s, true},
        {u"com.microsoft.edgemac"_s, true},
        {u"microsoft-edge"_s, true},
        {u"company.thebrowser.Browser"_s, true},
        {u"vivaldi-stable"_s, true},
        {u"opera"_s, true},
        {u"cooperative"_s, false},
        {u"chromecast-tools"_s, false},
        {u"bravely"_s, false},
        {u"firefox"_s, false},
        {u"org.gnome.Epiphany"_s, false},
        {u""_s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identifier.toStdString());
        EXPECT_EQ(CaptureService::isChromiumBrowser(c.identifier), c.browser);
    }
}

TEST(CaptureWindowChoice, WebContentIsAWebAreaAnywhereInTheTree)
{
    std::vector<AXNode> tree = treeOf(3);
    EXPECT_FALSE(CaptureService::containsWebContent(tree));
    // The role compares case-sensitively, so this lowercase role is not web content.
    tree[0].children[1].children.push_back(AXNode{.id = 4, .role = u"axwebarea"_s});
    EXPECT_FALSE(CaptureService::containsWebContent(tree));
    // Found two levels below the root, so the search goes through the whole tree, not only the top
    // level.
    tree[0].children[1].children.push_back(AXNode{.id = 5, .role = u"AXWebArea"_s});
    EXPECT_TRUE(CaptureService::containsWebContent(tree));
}

TEST_F(CaptureServiceTest, ClosedTargetFailsBeforeAnythingIsRead)
{
    // No running process and no window in the target, so the capture fails as closed.
    processes.running.clear();
    auto run = capture();
    ASSERT_TRUE(run->outcome);
    ASSERT_FALSE(run->outcome->has_value());
    EXPECT_EQ(run->outcome->error().kind, CaptureServiceError::Kind::targetClosed);
    EXPECT_EQ(run->outcome->error().description(), closedText);
    // Even the failure arrives through the scheduler, and it comes before permissions, the window
    // list or the accessibility snapshot are asked.
    EXPECT_FALSE(run->reportedInsideCall);
    EXPECT_EQ(permissions.statusReads, 0);
    EXPECT_TRUE(windowList.requests.empty());
    EXPECT_TRUE(reader.snapshotRequests.empty());
    EXPECT_TRUE(run->early.empty());
}

TEST_F(CaptureServiceTest, EarlyScreenshotThenCompleteResultWithOneIdentity)
{
    // Holding the reader stops the walk after the screenshot, so the early result can be checked
    // while the complete one is still pending.
    reader.hold = true;
    auto run = start();
    EXPECT_TRUE(run->order.isEmpty()) << "nothing is reported inside the call";
    runUntil([&] { return !run->early.empty(); });
    ASSERT_EQ(run->early.size(), 1u);
    EXPECT_FALSE(run->outcome) << "the walk is still running";

    // The early result carries the screenshot but no tree, text or warnings; W8 arrives only with
    // the complete result.
    const CaptureResult& early = run->early.front();
    EXPECT_TRUE(early.pngData.has_value());
    EXPECT_TRUE(early.axTree.empty());
    EXPECT_TRUE(early.accessibilityText.isEmpty());
    EXPECT_TRUE(early.warnings.isEmpty());

    reader.release();
    runUntil([&] { return run->outcome.has_value(); });
    ASSERT_TRUE(run->outcome && run->outcome->has_value());
    const CaptureResult& done = run->result();
    EXPECT_EQ(run->order, (QStringList{u"early"_s, u"done"_s}));
    EXPECT_EQ(run->outcomes, 1);
    EXPECT_FALSE(run->reportedInsideCall);
    // Both reports share one id and one date, and the date is the scheduler's wall clock at
    // capture.
    EXPECT_EQ(done.id, early.id);
    EXPECT_EQ(done.date, early.date);
    EXPECT_EQ(done.date, scheduler.wallNow());
    EXPECT_EQ(done.pngData, early.pngData);
    EXPECT_EQ(done.windowID, std::optional<quint32>(12));
    EXPECT_EQ(done.windowTitle, u"Document"_s);
    // sourceWindowFrame is (101, 81, 640, 480) from the grabber, not the list's (100, 80, 640,
    // 480).
    EXPECT_EQ(done.sourceWindowFrame, std::optional<QRectF>(grabber.frame)) << "the screenshot's frame replaces the list's";
    EXPECT_EQ(done.appName, u"Editor"_s);
    EXPECT_EQ(done.bundleIdentifier, u"org.example.editor"_s);
    EXPECT_EQ(done.elementCount(), 6);
    EXPECT_EQ(done.accessibilityText, u"Document\nLine 2"_s);
    EXPECT_TRUE(done.ocrText.isEmpty()) << "a tree of six nodes with text needs no recognition";
    EXPECT_TRUE(done.importedText.isEmpty());
    EXPECT_EQ(done.warnings, QStringList{W8});
    EXPECT_TRUE(recognizer.images.empty());
    // Permission status is read once per capture.
    EXPECT_EQ(permissions.statusReads, 1);
    ASSERT_EQ(grabber.requests().size(), 1u);
    // The grab targets window 12 of the target's pid, the window chosen by the snapshot's frame.
    EXPECT_EQ(grabber.requests().front(), std::make_pair(quint32(12), targetPid));

    // The PNG decodes to the grabbed frame's 640 × 480, so the image is encoded at full size.
    const QImage png = QImage::fromData(*done.pngData, "PNG");
    EXPECT_EQ(png.size(), QSize(640, 480));
}

TEST_F(CaptureServiceTest, PicturesAreMadeFromTheGrabbedPixelsAndHandedOverBeforeTheEarlyResult)
{
    struct Handed {
        QUuid id;
        CapturePictures pictures;
        bool onMainThread = false;
    };
    std::vector<Handed> handed;
    std::shared_ptr<CaptureRun> run;
    // Records each handed-over picture set with the thread it arrived on; run is set by start()
    // before the scheduler runs, so the "pictures" tag lands in the same order list as "early" and
    // "done".
    service->onPictures = [&](const QUuid& id, const CapturePictures& pictures) {
        handed.push_back({id, pictures, QThread::currentThread() == QCoreApplication::instance()->thread()});
        if (run)
            run->order << u"pictures"_s;
    };

    run = capture();  // no sizes: no pictures
    EXPECT_TRUE(handed.empty());

    // Scaling keeps the aspect ratio: 640 × 480 fitted into 100 × 100 gives 100 × 75 (640 / 6.4 by
    // 480 / 6.4), and into 320 × 320 gives 320 × 240.
    service->pictureSizes = [] { return CapturePictureSizes{.card = QSize(100, 100), .screen = QSize(320, 320)}; };
    run = start();
    runUntil([&] { return run->outcome.has_value(); });
    ASSERT_EQ(handed.size(), 1u);
    ASSERT_EQ(run->early.size(), 1u);
    // Pictures are handed over on the main thread, before the early result that carries the same
    // id.
    EXPECT_EQ(run->order, (QStringList{u"pictures"_s, u"early"_s, u"done"_s}));
    EXPECT_EQ(handed[0].id, run->early.front().id);
    EXPECT_TRUE(handed[0].onMainThread);
    EXPECT_EQ(handed[0].pictures.card.size(), QSize(100, 75)) << "the 640 × 480 shot fitted into the card's size";
    EXPECT_EQ(handed[0].pictures.window.size(), QSize(320, 240)) << "and into the screen's";

    // The screen size exceeds the shot, and the window picture stays 640 × 480 rather than being
    // enlarged.
    service->pictureSizes = [] { return CapturePictureSizes{.card = QSize(100, 100), .screen = QSize(4000, 4000)}; };
    run = capture();
    ASSERT_EQ(handed.size(), 2u);
    EXPECT_EQ(handed[1].pictures.window.size(), QSize(640, 480)) << "a window that fits keeps every pixel";
}

TEST_F(CaptureServiceTest, TheApplicationsIconIsTheWindowsOwnElseItsDesktopEntrysFromTheEarlyResultOn)
{
    const auto filled = [](QColor colour) {
        QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
        image.fill(colour);
        return image;
    };
    // Distinct colours, so a compare of the images tells which source the icon came from.
    const QImage own = filled(Qt::red), entry = filled(Qt::blue);
    struct Case {
        const char* name;
        bool windowHasIcon;
        bool entryHasIcon;
        bool screenRecording;
        QImage expected;
    };
    // The window's icon beats the desktop entry's, looked up by bundleIdentifier; with neither the
    // icon is a null QImage, and no screenshot changes nothing about it.
    const Case cases[] = {
        {"the window's own icon comes first", true, true, true, own},
        {"else the desktop entry's", false, true, true, entry},
        {"neither: none", false, false, true, QImage()},
        {"without a screenshot all the same", true, true, false, own},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set on each round so the previous case's icons do not carry over into the next.
        icons.setWindowIcon(12, c.windowHasIcon ? own : QImage());
        icons.desktopEntries.insert(target.bundleIdentifier, c.entryHasIcon ? entry : QImage());
        permissions.current.screenRecording = c.screenRecording;
        const auto run = capture();
        ASSERT_TRUE(run->outcome && run->outcome->has_value());
        EXPECT_EQ(run->result().appIcon, c.expected);
        for (const CaptureResult& early : run->early)
            EXPECT_EQ(early.appIcon, c.expected) << "the card shows it as it arrives";
        // Without Screen Recording there is no early result at all, so the loop above checks
        // nothing in that case.
        EXPECT_EQ(run->early.size(), c.screenRecording ? 1u : 0u);
    }
}

TEST_F(CaptureServiceTest, FocusedWindowLookupHearsOfTheActiveWindowOfTheTarget)
{
    // The window manager's active window tells the target's windows apart; another process's is no help.
    windowList.entries[2].active = true;
    ASSERT_TRUE(capture()->outcome);
    windowList.entries[2].active = false;
    // An active window of pid 99 is not passed on, so the second lookup hears of no active window.
    windowList.entries.push_back(
        {.id = 20, .pid = 99, .title = u"Elsewhere"_s, .bounds = {0, 0, 50, 50}, .active = true});
    ASSERT_TRUE(capture()->outcome);
    ASSERT_EQ(reader.activeWindows.size(), 2u);
    ASSERT_TRUE(reader.activeWindows[0]);
    EXPECT_EQ(reader.activeWindows[0]->id, 13u);
    EXPECT_FALSE(reader.activeWindows[1]);
}

// askedOn and snapshotOn record the thread each call ran on; both must differ from the test's main
// thread.
TEST_F(CaptureServiceTest, WindowListAndFocusedWindowAreAskedOffTheMainThread)
{
    // Both wait on other processes (a hung application holds the focused-window lookup for its time-outs).
    auto run = start();
    // Nothing is reported inside capture(), even though the lookups run elsewhere.
    EXPECT_TRUE(run->order.isEmpty());
    runUntil([&] { return run->outcome.has_value(); });
    ASSERT_TRUE(run->outcome && run->outcome->has_value());
    EXPECT_EQ(run->order, (QStringList{u"early"_s, u"done"_s}));
    EXPECT_EQ(run->outcomes, 1);
    EXPECT_EQ(windowList.requests, std::vector<qint32>{targetPid});
    EXPECT_EQ(reader.snapshotRequests, std::vector<qint32>{targetPid});
    ASSERT_NE(windowList.askedOn.load(), nullptr);
    EXPECT_NE(windowList.askedOn.load(), QThread::currentThread());
    EXPECT_NE(reader.snapshotOn.load(), QThread::currentThread());
    ASSERT_EQ(run->early.size(), 1u);
    // The early result already names window 12 and its title, both settled before the grab.
    EXPECT_EQ(run->early.front().windowID, std::optional<quint32>(12)) << "the chosen window is known before the shot";
    EXPECT_EQ(run->early.front().windowTitle, u"Document"_s);
}

TEST_F(CaptureServiceTest, CapturesStartedTogetherReportInOrder)
{
    // log lives until the end of the test, and every handler runs inside runUntil, so the
    // references the handlers capture stay valid.
    QStringList log;
    for (int i = 0; i < 3; ++i) {
        service->capture(
            target, [&log, i](const CaptureResult&) { log << u"early %1"_s.arg(i); },
            [&log, i](Result<CaptureResult, CaptureServiceError> outcome) {
                log << (outcome ? u"done %1"_s : u"failed %1"_s).arg(i);
            });
    }
    // Waits for the last capture's completion; under the ordering checked below the other
    // completions have already arrived.
    runUntil([&] { return log.contains(u"done 2"_s); });
    // How the three interleave depends on the worker's pace; each kind of report keeps the captures' order,
    // and each capture's screenshot comes before its result.
    EXPECT_EQ(log.filter(u"early"_s), (QStringList{u"early 0"_s, u"early 1"_s, u"early 2"_s}));
    EXPECT_EQ(log.filter(u"done"_s), (QStringList{u"done 0"_s, u"done 1"_s, u"done 2"_s}));
    for (int i = 0; i < 3; ++i)
        EXPECT_LT(log.indexOf(u"early %1"_s.arg(i)), log.indexOf(u"done %1"_s.arg(i)));
}

TEST_F(CaptureServiceTest, WithoutAccessibilityTheFrontmostStandardWindowIsRecognised)
{
    // Switched off, or out of reach: the note says which.
    const QString unreachable = u"The accessibility bus cannot be reached, so the app's text and element tree are "
                                u"missing. Corvalume reads them over the session's D-Bus and its accessibility "
                                u"service (AT-SPI)."_s;
    // Two rounds: accessibility switched off with the bus reachable gives W2, and an unreachable
    // bus gives its own note.
    for (const bool reachable : {true, false}) {
        SCOPED_TRACE(reachable ? "switched off" : "no accessibility bus");
        const QString note = reachable ? W2 : unreachable;
        // recognizer.images is cleared each round; the reader's request lists are checked empty
        // without clearing, since no round may add to them.
        recognizer.images.clear();
        // accessibility off means no snapshot and no walk, so the first layer-0 window, 12, is
        // captured, and its title comes from the list.
        permissions.current = {.accessibility = false, .screenRecording = true, .accessibilityReachable = reachable};
        auto run = capture();
        ASSERT_TRUE(run->outcome && run->outcome->has_value());
        const CaptureResult& done = run->result();
        EXPECT_TRUE(reader.snapshotRequests.empty());
        EXPECT_TRUE(reader.readRequests.empty());
        EXPECT_EQ(done.windowID, std::optional<quint32>(12));
        EXPECT_EQ(done.windowTitle, u"Document"_s) << "the list's name when there is no snapshot";
        EXPECT_TRUE(done.axTree.empty());
        EXPECT_EQ(done.ocrText, u"recognised text"_s);
        // Recognition runs on the whole 640 × 480 shot because there is no tree; W10 follows the
        // access note and W3.
        EXPECT_EQ(done.warnings, (QStringList{note, W3, W10}));
        ASSERT_EQ(recognizer.images.size(), 1u);
        EXPECT_EQ(recognizer.images.front().size(), QSize(640, 480));
        ASSERT_EQ(run->early.size(), 1u);
        // The early result has the warnings known before recognition, so W10 appears only in the
        // complete one.
        EXPECT_EQ(run->early.front().warnings, (QStringList{note, W3})) << "the warnings so far";
    }
}

TEST_F(CaptureServiceTest, ASwitchThatDidNotAnswerInTimeIsNoSwitchTurnedOff)
{
    // The walk is tried, and what it cannot find is said as for any application: no note that accessibility
    // is off or out of reach.
    permissions.current = {.accessibility = false, .screenRecording = true, .accessibilityAnswered = false};
    for (const bool exposed : {true, false}) {
        SCOPED_TRACE(exposed ? "the application exposes its window" : "nothing exposed");
        if (!exposed)
            reader.snapshot.reset();
        reader.snapshotRequests.clear();
        auto run = capture();
        ASSERT_TRUE(run->outcome && run->outcome->has_value());
        EXPECT_EQ(reader.snapshotRequests, std::vector<qint32>{targetPid});
        EXPECT_EQ(run->result().windowID, std::optional<quint32>(12));
        // With a snapshot the outcome is the usual W8; without one it is W1 and W10, as when an
        // application exposes nothing.
        EXPECT_EQ(run->result().warnings, exposed ? QStringList{W8} : (QStringList{W1, W10}));
    }
}

TEST_F(CaptureServiceTest, WithoutFocusedWindowTheFrontmostStandardWindowIsCaptured)
{
    // No snapshot: window 12 is chosen as the first layer-0 window, and with no focused window
    // there is nothing to walk, so the reader gets no read request.
    reader.snapshot.reset();
    auto run = capture();
    ASSERT_TRUE(run->outcome && run->outcome->has_value());
    EXPECT_EQ(run->result().windowID, std::optional<quint32>(12));
    EXPECT_EQ(run->result().warnings, (QStringList{W1, W10}));
    EXPECT_TRUE(reader.readRequests.empty());
}

TEST_F(CaptureServiceTest, UnmatchedWindowGivesNoScreenshot)
{
    // Window 14 shares the snapshot's title, and reset() removes its bounds, so selectWindow finds
    // two windows titled "Document" and none active, and chooses none.
    windowList.entries.push_back(entry(14, u"Document"_s, {0, 0, 300, 300}));
    reader.snapshot->bounds.reset();  // two windows named "Document" and nothing else to tell them apart
    auto run = capture();
    ASSERT_TRUE(run->outcome && run->outcome->has_value());
    const CaptureResult& done = run->result();
    // With no window chosen there is no grab and no early result; the tree is still read, hence W8
    // after W5.
    EXPECT_EQ(done.warnings, (QStringList{W5, W8}));
    EXPECT_FALSE(done.pngData);
    EXPECT_FALSE(done.windowID);
    EXPECT_FALSE(done.sourceWindowFrame);
    // The title still comes from the snapshot, which kept its name.
    EXPECT_EQ(done.windowTitle, u"Document"_s);
    EXPECT_TRUE(grabber.requests().empty());
    EXPECT_TRUE(run->early.empty());
}

TEST_F(CaptureServiceTest, VanishedWindowKeepsTheTreeWithoutScreenshotOrRecognition)
{
    // The grabber's error text is wrapped into W6Vanished, which adds its own prefix and advice.
    grabber.response = [](quint32, qint32) -> Result<WindowScreenshot> {
        return unexpected(u"The originally selected window is no longer available for capture."_s);
    };
    // Two nodes would normally trigger recognition; with no image it does not run.
    reader.readResult = {treeOf(2), u"Document"_s, {}};  // thin: would be recognised if there were an image
    auto run = capture();
    ASSERT_TRUE(run->outcome && run->outcome->has_value());
    const CaptureResult& done = run->result();
    EXPECT_EQ(done.warnings, (QStringList{W6Vanished, W8}));
    EXPECT_FALSE(done.pngData);
    // Without a screenshot the list's frame (100, 80) stays, instead of the grabber's (101, 81).
    EXPECT_EQ(done.sourceWindowFrame, std::optional<QRectF>(QRectF(100, 80, 640, 480))) << "the list's frame stays";
    EXPECT_TRUE(run->early.empty());
    EXPECT_TRUE(recognizer.images.empty());
}

// A display whose pixels cannot be read is said as such: neither trying again nor any access would help.
TEST_F(CaptureServiceTest, UnreadablePixelFormatIsNotedWithoutAccessAdvice)
{
    // The unreadable-pixel reason gets its own wording, and no warning may advise about Screen
    // Recording.
    grabber.response = [](quint32, qint32) -> Result<WindowScreenshot> {
        return unexpected(WindowGrabber::unreadablePixelsReason());
    };
    reader.readResult = {treeOf(2), u"Document"_s, {}};
    auto run = capture();
    ASSERT_TRUE(run->outcome && run->outcome->has_value());
    const CaptureResult& done = run->result();
    EXPECT_EQ(done.warnings,
              (QStringList{u"Screenshot unavailable: The screen uses a pixel format that cannot be captured. Capturing "
                           u"again does not change this; the rest of the capture is kept."_s,
                           W8}));
    for (const QString& warning : done.warnings)
        EXPECT_FALSE(warning.contains(u"Screen Recording"_s)) << warning.toStdString();
    EXPECT_FALSE(done.pngData);
}

TEST_F(CaptureServiceTest, UnencodableScreenshotIsNoted)
{
    // A null QImage cannot be encoded, so the capture keeps its tree, gains W7 and has no PNG and
    // no early result.
    grabber.response = [](quint32, qint32) -> Result<WindowScreenshot> { return WindowScreenshot{QImage(), {}}; };
    auto run = capture();
    ASSERT_TRUE(run->outcome && run->outcome->has_value());
    EXPECT_EQ(run->result().warnings, (QStringList{W7, W8}));
    EXPECT_FALSE(run->result().pngData);
    EXPECT_TRUE(run->early.empty());
}

TEST_F(CaptureServiceTest, NothingCapturedJoinsEveryReasonWithBlankLines)
{
    // No screenshot allowed and an empty tree and text from the walk leave nothing, so the capture
    // fails.
    permissions.current.screenRecording = false;
    const QString note = u"Some accessibility elements did not respond within the per-call timeout and were skipped."_s;
    reader.readResult = {{}, {}, {note, emptyTree}};
    auto run = capture();
    ASSERT_TRUE(run->outcome);
    ASSERT_FALSE(run->outcome->has_value());
    EXPECT_EQ(run->outcome->error().kind, CaptureServiceError::Kind::nothingCaptured);
    // The description joins the screenshot note and the reader's notes, in that order, with a
    // blank line between each.
    EXPECT_EQ(run->outcome->error().description(), W4 + u"\n\n"_s + note + u"\n\n"_s + emptyTree);
    EXPECT_TRUE(grabber.requests().empty());
    EXPECT_TRUE(recognizer.images.empty());
}

TEST_F(CaptureServiceTest, RecognitionRunsOnlyWhenTheTextIsThin)
{
    struct Case {
        const char* name;
        QString bundleIdentifier;
        std::vector<AXNode> tree;
        QString text;
        bool screenRecording;
        bool recognised;
        QStringList warnings;
        bool contentUnread = false;
    };
    // Kept as a variable so the last case can mark one of its nodes as a web area.
    std::vector<AXNode> browserTree = treeOf(8);
    // Four nodes are thin and five with text are not; whitespace-only text is thin at any size; a
    // Chromium identifier (matched here as "CHROME") without an AXWebArea adds W9 and is
    // recognised; no screenshot means no recognition; and contentUnread forces recognition on a
    // large tree.
    const std::vector<Case> cases = {
        {"four nodes", u"org.example.editor"_s, treeOf(4), u"Document"_s, true, true, {W8, W10}},
        {"five nodes with text", u"org.example.editor"_s, treeOf(5), u"Document"_s, true, false, {W8}},
        {"many nodes, blank text", u"org.example.editor"_s, treeOf(9), u" \n\t"_s, true, true, {W8, W10}},
        {"a browser without a document", u"com.google.CHROME"_s, browserTree, u"Document"_s, true, true,
         {W8, W9, W10}},
        {"no screenshot, no recognition", u"org.example.editor"_s, treeOf(2), u"Document"_s, false, false,
         {W4, W8}},
        {"a document whose content went unread", u"org.example.editor"_s, treeOf(9), u"Document"_s, true, true,
         {W8, W10}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recognizer.images.clear();
        // These settings persist past the loop; the final case below sets its own bundle
        // identifier and Screen Recording state.
        target.bundleIdentifier = c.bundleIdentifier;
        permissions.current.screenRecording = c.screenRecording;
        // The fourth field is contentUnread, false unless the case sets it.
        reader.readResult = {c.tree, c.text, {}, c.contentUnread};
        auto run = capture();
        ASSERT_TRUE(run->outcome && run->outcome->has_value());
        EXPECT_EQ(recognizer.images.size(), c.recognised ? 1u : 0u);
        EXPECT_EQ(run->result().ocrText, c.recognised ? u"recognised text"_s : QString());
        EXPECT_EQ(run->result().warnings, c.warnings);
    }

    SCOPED_TRACE("a browser showing its document");
    browserTree[0].children[3].role = u"AXWebArea"_s;
    target.bundleIdentifier = u"com.google.Chrome"_s;
    permissions.current.screenRecording = true;
    reader.readResult = {browserTree, u"Document"_s, {}};
    recognizer.images.clear();
    auto run = capture();
    ASSERT_TRUE(run->outcome && run->outcome->has_value());
    EXPECT_TRUE(recognizer.images.empty());
    EXPECT_EQ(run->result().warnings, QStringList{W8});
}

TEST_F(CaptureServiceTest, RecognitionOutcomesBecomeWarnings)
{
    reader.readResult = {{}, {}, {emptyTree}};

    // An empty string is a successful recognition: W10 is still added and ocrText stays empty.
    recognizer.result = QString();
    auto found = capture();
    ASSERT_TRUE(found->outcome && found->outcome->has_value());
    EXPECT_TRUE(found->result().ocrText.isEmpty());
    EXPECT_EQ(found->result().warnings, (QStringList{emptyTree, W10})) << "an empty recognition still ran";

    // A failed recognition gives its own warning in place of W10, and the capture still succeeds
    // because the screenshot remains.
    recognizer.result = unexpected(u"Text recognition could not process the image."_s);
    auto failed = capture();
    ASSERT_TRUE(failed->outcome && failed->outcome->has_value()) << "the screenshot alone is a capture";
    EXPECT_TRUE(failed->result().ocrText.isEmpty());
    EXPECT_EQ(failed->result().warnings,
              (QStringList{emptyTree, u"Local text recognition failed: Text recognition could not process the image."_s}));

    // A language of the user's that recognition could not read is noted after the recognition's note; not
    // where recognition failed, which its own note says.
    const QString japanese = u"Text recognition could not read Japanese: Tesseract's Japanese language data is not "
                             u"installed (package tesseract-ocr-jpn)."_s;
    // The recognizer's note follows W10 on success; on failure only the failure warning appears,
    // so the note is dropped.
    recognizer.note = japanese;
    recognizer.result = u"Settings saved"_s;
    auto noted = capture();
    ASSERT_TRUE(noted->outcome && noted->outcome->has_value());
    EXPECT_EQ(noted->result().warnings, (QStringList{emptyTree, W10, japanese}));
    recognizer.result = unexpected(u"Text recognition could not process the image."_s);
    auto notedFailure = capture();
    ASSERT_TRUE(notedFailure->outcome && notedFailure->outcome->has_value());
    EXPECT_EQ(notedFailure->result().warnings,
              (QStringList{emptyTree, u"Local text recognition failed: Text recognition could not process the image."_s}));
}

TEST_F(CaptureServiceTest, TitleComesFromTheSnapshotThenTheChosenWindow)
{
    struct Case {
        const char* name;
        std::optional<AccessibilityWindowSnapshot> snapshot;
        std::vector<WindowListEntry> windows;
        QString title;
    };
    // One accessible reference for every case; only the snapshot's title and bounds vary.
    const AccessibleRef element{u":1.5"_s, u"/w"_s};
    // An empty snapshot title falls back to the chosen window's name, even an empty one. Only when
    // no window is chosen (no bounds, an empty title and a lone window that is not active) does
    // the title become "Untitled window".
    const std::vector<Case> cases = {
        {"snapshot title", AccessibilityWindowSnapshot{element, u"Focused"_s, QRectF(0, 0, 300, 200)},
         {entry(1, u"Listed"_s, {0, 0, 300, 200})}, u"Focused"_s},
        {"hidden snapshot title: the chosen window's name",
         AccessibilityWindowSnapshot{element, u""_s, QRectF(0, 0, 300, 200)},
         {entry(1, u"Listed"_s, {0, 0, 300, 200})}, u"Listed"_s},
        {"a chosen window without a name stays untitled-but-empty",
         AccessibilityWindowSnapshot{element, u""_s, QRectF(0, 0, 300, 200)}, {entry(1, u""_s, {0, 0, 300, 200})},
         u""_s},
        {"nothing chosen, no snapshot title", AccessibilityWindowSnapshot{element, u""_s, std::nullopt},
         {entry(1, u"Listed"_s, {0, 0, 300, 200})}, u"Untitled window"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reader.snapshot = c.snapshot;
        windowList.entries = c.windows;
        auto run = capture();
        ASSERT_TRUE(run->outcome && run->outcome->has_value());
        EXPECT_EQ(run->result().windowTitle, c.title);
    }
}

TEST_F(CaptureServiceTest, WarningsFromTheWalkFollowTheScreenshotsAndAreNotRepeated)
{
    // With no Screen Recording, W4 is the first warning, ahead of everything the walk returns.
    permissions.current.screenRecording = false;
    const QString note = u"Accessibility tree truncated at 1500 elements."_s;
    // The walk repeats its note and also returns W8 itself; each appears once, in first-seen
    // order, and the service's own W8 is not added again.
    reader.readResult = {treeOf(7), u"Document"_s, {note, W8, note}};
    auto run = capture();
    ASSERT_TRUE(run->outcome && run->outcome->has_value());
    EXPECT_EQ(run->result().warnings, (QStringList{W4, note, W8}));
}

TEST_F(CaptureServiceTest, ServiceGoneMidCaptureReportsNothing)
{
    // The walk is held until after the service is destroyed, so its completion arrives at a
    // service that no longer exists.
    reader.hold = true;
    auto run = start();
    runUntil([&] { return !run->early.empty(); });
    service.reset();
    reader.release();
    // Running the work posted after the reset must invoke neither handler.
    scheduler.runUntilIdle();
    EXPECT_FALSE(run->outcome);
}

TEST(CaptureServiceThreads, CaptureIsLetGoOnTheMainThread)
{
    // What a capture holds (the caller's handlers, the result) belongs to the main thread: the screenshot's
    // worker must not be left holding the last reference to it.
    HandOffScheduler scheduler;
    FakeProcessTable processes;
    processes.running = {targetPid};
    FakePermissionService permissions;
    FakeWindowList windowList;
    windowList.entries = {entry(12, u"Document"_s, {100, 80, 640, 480})};
    FakeWindowGrabber grabber;
    FakeAccessibilityReading reader{scheduler};
    reader.snapshot = AccessibilityWindowSnapshot{{u":1.5"_s, u"/w"_s}, u"Document"_s, QRectF(100, 80, 640, 480)};
    // Six nodes with text, so no recognition runs and the capture's work ends with the
    // screenshot's worker.
    reader.readResult = {treeOf(6), u"Document\nLine 2"_s, {}};  // no recognition
    FakeTextRecognizing recognizer{scheduler};
    FakeApplicationIcons icons;
    // diedOn is expected to end as the thread on which the probe, held only by the early handler,
    // is finally released.
    auto diedOn = std::make_shared<QThread*>(nullptr);
    bool done = false;
    {
        CaptureService service(scheduler, processes, permissions, windowList, grabber, reader, recognizer, icons);
        auto probe = std::make_shared<ThreadProbe>(diedOn);
        service.capture(
            CaptureTarget{.pid = targetPid}, [probe](const CaptureResult&) {},
            [&done](Result<CaptureResult, CaptureServiceError>) { done = true; });
        // After this reset the early handler's copy is the probe's last reference, so it is
        // released wherever the capture lets go of its handlers.
        probe.reset();
        // Same bounded loop as runUntil: up to 100 rounds, with a wait of up to 2 seconds for the
        // worker when no work ran.
        for (int round = 0; round < 100 && !done; ++round) {
            if (scheduler.manual.runUntilIdle() == 0)
                scheduler.manual.waitForWork(2s);
        }
    }  // waits for the screenshot's worker to let go of what it holds
    // Leaving the block destroyed the service, which waited for the worker; only then are the
    // completion and the probe's thread checked.
    EXPECT_TRUE(done);
    EXPECT_EQ(*diedOn, QThread::currentThread());
}

// The capture's focused-window snapshot and its walk open their accessibility sessions on workers only:
// opening one may wait on the accessibility bus, which the main thread must never do.
TEST_F(CaptureServiceTest, OpensAccessibilitySessionsOnlyOffTheMainThread)
{
    // The graph counts every session opening and those made on the main thread; the real
    // AccessibilityReader opens them for the snapshot and the walk.
    FakeAccessibilityGraph graph;
    const AccessibleRef text = graph.add({.kind = AccessibleKind{.role = u"AXStaticText"_s},
                                          .texts = AccessibleTexts{.value = u"Line 2"_s}});
    const AccessibleRef window = graph.add({.kind = AccessibleKind{.role = u"AXWindow"_s},
                                            .texts = AccessibleTexts{.title = u"Document"_s},
                                            .children = {text},
                                            .frame = QRectF(100, 80, 640, 480),
                                            .title = u"Document"_s});
    // The focused window's frame equals entry 12's, so the real snapshot selects window 12.
    graph.setFocusedWindow(targetPid, window);
    AccessibilityReader realReader(graph, scheduler);
    service = std::make_unique<CaptureService>(scheduler, processes, permissions, windowList, grabber, realReader,
                                               recognizer, icons);
    // Declared after realReader, so it is destroyed first and resets the service before the reader
    // it references is destroyed.
    const struct EndsBeforeTheReader {
        std::unique_ptr<CaptureService>& service;
        ~EndsBeforeTheReader() { service.reset(); }
    } ending{service};

    const auto run = capture();
    ASSERT_TRUE(run->outcome && run->outcome->has_value());
    EXPECT_EQ(run->result().windowID, std::optional<quint32>(12));
    EXPECT_TRUE(run->result().accessibilityText.contains(u"Line 2"_s)) << run->result().accessibilityText.toStdString();
    // At least one opening for the snapshot and one for the walk, none of them on the main thread.
    EXPECT_GE(graph.openings(), 2u) << "the snapshot and the walk";
    EXPECT_EQ(graph.mainThreadOpenings(), 0u);
}

TEST_F(CaptureServiceTest, AWindowOfNoKnownProcessIsCapturedByItselfWithANoteThatItsApplicationIsUnknown)
{
    const QString unknownWithoutScreenshot = u"This window's application is unknown: the window does not say which "
                                             u"program it belongs to, so its text and element tree could not be read."_s;
    const QString unknownApplication = unknownWithoutScreenshot + u" The screenshot is of the window itself."_s;
    // A window with pid 0 and no process running, so only the window id in the target can aim the
    // capture.
    windowList.entries.push_back({.id = 21, .pid = 0, .title = u"Message"_s, .bounds = {400, 300, 240, 90}});
    processes.running.clear();
    // target.window names the window directly, which avoids the closed failure that an empty
    // process table would otherwise give.
    target = {.pid = 0, .appName = u"Xmessage"_s, .bundleIdentifier = u"xmessage"_s, .window = 21};

    const auto run = capture();
    ASSERT_TRUE(run->outcome && run->outcome->has_value());
    const CaptureResult& result = run->result();
    EXPECT_EQ(result.windowID, std::optional<quint32>(21));
    EXPECT_EQ(result.windowTitle, u"Message"_s);
    EXPECT_EQ(result.appName, u"Xmessage"_s);
    // The grab asks for window 21 with pid 0; there is no process to ask for a snapshot or a walk,
    // so recognition runs on the shot and adds W10.
    EXPECT_EQ(grabber.requests(), (std::vector<std::pair<quint32, qint32>>{{21, 0}}));
    EXPECT_TRUE(reader.snapshotRequests.empty()) << "no process to ask";
    EXPECT_EQ(result.ocrText, u"recognised text"_s);
    EXPECT_EQ(result.warnings, (QStringList{unknownApplication, W10}));

    // Without the window there is nothing to aim at; with it gone, nothing to capture, and the failure
    // speaks of no screenshot.
    target.window = 0;
    EXPECT_EQ(capture()->outcome->error().description(), closedText);
    // Window 22 is not in the list, so nothing can be grabbed; the failure joins the
    // unknown-application note without its screenshot sentence and W5.
    target.window = 22;
    const auto gone = capture();
    ASSERT_TRUE(gone->outcome && !gone->outcome->has_value());
    EXPECT_EQ(gone->outcome->error().description(), unknownWithoutScreenshot + u"\n\n"_s + W5);

    // So also when the window goes between the window list and the screenshot.
    target.window = 21;
    // The window is listed but the grab fails, so the failure ends with W6Vanished instead of W5.
    grabber.response = [](quint32, qint32) -> Result<WindowScreenshot> {
        return unexpected(u"The originally selected window is no longer available for capture."_s);
    };
    const auto vanished = capture();
    ASSERT_TRUE(vanished->outcome && !vanished->outcome->has_value());
    EXPECT_EQ(vanished->outcome->error().description(), unknownWithoutScreenshot + u"\n\n"_s + W6Vanished);
}

TEST(AccessibilityClientThreads, ASessionOpenedOnTheMainThreadIsCounted)
{
    FakeAccessibilityGraph graph;
    // An opening on another thread counts only toward openings(); the next one, on the test's
    // thread, also counts as a main-thread opening.
    std::thread([&] { graph.open(1s); }).join();
    EXPECT_EQ(graph.mainThreadOpenings(), 0u);
    graph.open(1s);
    EXPECT_EQ(graph.openings(), 2u);
    EXPECT_EQ(graph.mainThreadOpenings(), 1u);
}


// A window whose controls read well but whose document's children never come (a browser's long page still
// being built) is recognised from its screenshot: the user gets the text the page shows.
TEST_F(CaptureServiceTest, AWindowWhoseDocumentCouldNotBeReadIsRecognised)
{
    FakeAccessibilityGraph graph;
    std::vector<AccessibleRef> controls;
    // Five labelled buttons, so the controls alone make a tree that is not thin.
    for (const QString& name : {u"Back"_s, u"Forward"_s, u"Reload"_s, u"Address"_s, u"Menu"_s})
        controls.push_back(graph.add({.kind = AccessibleKind{.role = u"AXButton"_s},
                                      .texts = AccessibleTexts{.title = name}}));
    // The toolbar holds the five buttons, read in full by the walk.
    const AccessibleRef toolbar = graph.add({.kind = AccessibleKind{.role = u"AXToolbar"_s}, .children = controls});
    // The page counts its paragraphs and gives none of them, however often asked.
    const AccessibleRef page = graph.add({.kind = AccessibleKind{.role = u"AXWebArea"_s, .document = true},
                                          .childCount = 250});
    // Eight nodes in all (window, toolbar, five buttons, web area), enough that only the unread
    // document calls for recognition.
    const AccessibleRef window = graph.add({.kind = AccessibleKind{.role = u"AXWindow"_s},
                                            .texts = AccessibleTexts{.title = u"Long page"_s},
                                            .children = {toolbar, page},
                                            .frame = QRectF(100, 80, 640, 480),
                                            .title = u"Long page"_s});
    graph.setFocusedWindow(targetPid, window);
    AccessibilityReader realReader(graph, scheduler);
    service = std::make_unique<CaptureService>(scheduler, processes, permissions, windowList, grabber, realReader,
                                               recognizer, icons);
    // Resets the service before realReader, declared earlier, is destroyed.
    const struct EndsBeforeTheReader {
        std::unique_ptr<CaptureService>& service;
        ~EndsBeforeTheReader() { service.reset(); }
    } ending{service};

    const auto run = capture();
    ASSERT_TRUE(run->outcome && run->outcome->has_value());
    const CaptureResult& result = run->result();
    EXPECT_TRUE(result.accessibilityText.contains(u"Reload"_s)) << result.accessibilityText.toStdString();
    EXPECT_EQ(recognizer.images.size(), 1u);
    EXPECT_EQ(result.ocrText, u"recognised text"_s);
    // The reader's note on partial child lists comes first, then W8, then W10 from recognition.
    EXPECT_EQ(result.warnings,
              (QStringList{u"Some accessibility child lists could not be read; the tree is partial."_s, W8, W10}));
}

// A window whose document answers too late for the walk (its application busy), or whose controls take the
// walk's whole time before it reaches the document, is recognised from its screenshot, as one with no text
// would be, however many controls were read; one whose document answered is not.
TEST_F(CaptureServiceTest, AWindowWhoseDocumentTheWalkDidNotReachIsRecognised)
{
    struct Case {
        const char* name;
        Duration documentDelay;  // how long the document's application takes to answer about it
        Duration requestCost;    // what every request costs the walk
        bool recognised;
        QString note;
    };
    // A 1-second delay leaves the document unread with the per-call timeout note; 150 ms per
    // request makes the walk stop at its time limit; 100 ms lets the document answer, with no note
    // and no recognition.
    const std::vector<Case> cases = {
        {"the document answers too late", 1s, 0ms, true,
         u"Some accessibility elements did not respond within the per-call timeout and were skipped."_s},
        {"the controls take the walk's time", 0ms, 150ms, true,
         u"Accessibility tree truncated after 6 seconds to keep the app responsive."_s},
        {"the document answers in time", 100ms, 0ms, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh graph, reader and service on each round, so openings, timing and the
        // recognizer's images start anew.
        FakeAccessibilityGraph graph;
        std::vector<AccessibleRef> controls;
        for (const QString& name : {u"Save"_s, u"Undo"_s, u"Redo"_s, u"Bold"_s, u"Italic"_s, u"Underline"_s,
                                    u"Styles"_s, u"Font"_s, u"Size"_s, u"Zoom"_s})
            controls.push_back(graph.add({.kind = AccessibleKind{.role = u"AXButton"_s},
                                          .texts = AccessibleTexts{.title = name}}));
        const AccessibleRef toolbar = graph.add({.kind = AccessibleKind{.role = u"AXToolbar"_s}, .children = controls});
        const AccessibleRef paragraph = graph.add({.kind = AccessibleKind{.role = u"AXStaticText"_s},
                                                   .texts = AccessibleTexts{.value = u"The report's first line"_s}});
        // The document marks itself with document = true; only its answer is delayed, while the
        // toolbar and buttons answer at once.
        const AccessibleRef document = graph.add({.kind = AccessibleKind{.role = u"AXDocument"_s, .document = true},
                                                  .children = {paragraph},
                                                  .answerDelay = c.documentDelay});
        const AccessibleRef window = graph.add({.kind = AccessibleKind{.role = u"AXWindow"_s},
                                                .texts = AccessibleTexts{.title = u"Report"_s},
                                                .children = {toolbar, document},
                                                .frame = QRectF(100, 80, 640, 480),
                                                .title = u"Report"_s});
        graph.setFocusedWindow(targetPid, window);
        graph.setRequestCost(c.requestCost);
        // The reader is given the graph's own clock, the same one that documentDelay and
        // requestCost are set against.
        AccessibilityReader realReader(graph, scheduler, {}, graph.clock());
        recognizer.images.clear();
        service = std::make_unique<CaptureService>(scheduler, processes, permissions, windowList, grabber,
                                                   realReader, recognizer, icons);
        // Declared after realReader within the loop body, so each round's service is reset before
        // that round's reader is destroyed.
        const struct EndsBeforeTheReader {
            std::unique_ptr<CaptureService>& service;
            ~EndsBeforeTheReader() { service.reset(); }
        } ending{service};

        const auto run = capture();
        ASSERT_TRUE(run->outcome && run->outcome->has_value());
        const CaptureResult& result = run->result();
        // Ten buttons, the toolbar and the window already make twelve nodes, so recognition in the
        // first two cases comes from the unreached document, not from the count.
        EXPECT_GE(result.elementCount(), 5) << "a tree that is not thin";
        EXPECT_TRUE(result.accessibilityText.contains(u"Save"_s)) << result.accessibilityText.toStdString();
        // The paragraph's text appears exactly when the document answered, which is also when
        // recognition is skipped.
        EXPECT_EQ(result.accessibilityText.contains(u"The report's first line"_s), !c.recognised);
        EXPECT_EQ(recognizer.images.size(), c.recognised ? 1u : 0u);
        EXPECT_EQ(result.ocrText, c.recognised ? u"recognised text"_s : QString());
        EXPECT_EQ(result.warnings.contains(W10), c.recognised);
        // The third case expects no note, so its empty string skips the check.
        if (!c.note.isEmpty())
            EXPECT_TRUE(result.warnings.contains(c.note)) << result.warnings.join(u' ').toStdString();
    }
}

}  // namespace
