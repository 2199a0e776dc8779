// Window capture against real windows in the virtual desktop: the window list, single-window
// screenshots (covered, partly off-screen, minimised, closed, hung), recognition of a real window, the
// permissions of the session, and the capture service end to end with the real accessibility reader.
#include "DesktopSupport.h"
#include "Fakes/RecognitionFixtures.h"
#include "Fakes/ManualScheduler.h"

#include "Platform/Linux/AtspiAccessibilityClient.h"
#include "Platform/Linux/FreedesktopPrivacyControls.h"
#include "Platform/Linux/ProcfsProcessTable.h"
#include "Platform/Linux/Recognition/TesseractTextRecognizer.h"
#include "Platform/Linux/XcbConnection.h"
#include "Platform/Linux/XcbWindowGrabber.h"
#include "Platform/Linux/XcbWindowList.h"
#include "Services/AccessibilityReader.h"
#include "Services/CaptureService.h"
#include "Services/OCRService.h"
#include "Services/PermissionService.h"
#include "Support/QtScheduler.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>

#include <xcb/xcb.h>

using namespace corvalume;
using namespace corvalume::desktop;
using namespace Qt::StringLiterals;

namespace {

// The title passed to the fixture on its command line. Tests compare it with the captured window's
// title and with the root node of the accessibility tree.
const QString captureFixtureTitle = u"Capture Fixture"_s;
// The fixture's requested window size. Grabs that read the whole window, with no frame extents
// set, are expected to come back exactly this size.
const QSize fixtureSize(480, 320);
// The capture's warning, word for word, for when the focused window cannot be found through
// accessibility. Tests compare whole warning entries against it, so any change to the service's
// wording fails them.
const QString noFocusedWindowNote = u"The app did not expose its focused window through Accessibility. The "
                                    u"screenshot uses its frontmost standard window, if available."_s;
// The warning expected when local recognition ran on the screenshot. The no-tree test expects it
// second, after noFocusedWindowNote.
const QString recognitionNote = u"The accessibility tree was unavailable or limited; local OCR was run on the "
                                u"screenshot and is shown separately."_s;

// The window's area in root coordinates, straight from the X server.
QRect rootGeometry(quint32 window)
{
    // Reads the server's current geometry on every call. Tests poll it after moving or resizing a
    // window until the change has landed.
    return serverWindow(window).geometry;
}

int screenWidth()
{
    // Opens a fresh connection each call, so the width can be read inside polling lambdas without
    // a shared connection.
    return XcbConnection().screenWidth();
}

// Dark pixels: the fixture's text has painted.
bool hasText(const QImage& image)
{
    // Samples every second pixel in each direction, a quarter of them, and counts gray values
    // below 80. Example: a 480x320 image gives 240x160 = 38400 samples. An all-white or all-red
    // image yields zero dark samples and returns false.
    int dark = 0;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2)
            dark += qGray(image.pixel(x, y)) < 80;
    }
    // More than 30 dark samples count as painted text.
    return dark > 30;
}

// Counts exact RGB matches over every pixel. Both sides are masked with 0xFFFFFF, so an alpha byte
// that differs between the grab and the wanted color does not matter.
int pixelsOfColor(const QImage& image, QRgb color)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += (image.pixel(x, y) & 0xFFFFFF) == (color & 0xFFFFFF);
    }
    return count;
}

// The share of pixels whose RGB differs, from 0 to 1. Images of different sizes count as wholly
// different, 1.0. Example: two 480x320 images differing in 3072 pixels give 3072 / 153600 = 0.02.
double differingShare(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return 1.0;
    int differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x)
            differing += (a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF);
    }
    return double(differing) / (a.width() * a.height());
}

// Depth-first and pre-order: a node is tested before its children, so the first match in tree
// order is returned. The pointer points into the given tree and is valid only while that tree
// lives unchanged.
const AXNode* findNode(const std::vector<AXNode>& tree, const std::function<bool(const AXNode&)>& matches)
{
    for (const AXNode& node : tree) {
        if (matches(node))
            return &node;
        if (const AXNode* found = findNode(node.children, matches))
            return found;
    }
    return nullptr;
}

// The fixture application with its window shown, painted and active.
struct Fixture {
    // `environment` adds to the application's environment ("NAME=value").
    explicit Fixture(const QStringList& environment = {})
        : app(QString::fromUtf8(CORVALUME_FIXTURE_APP),
              {u"--title"_s, captureFixtureTitle, u"--size"_s, u"%1x%2"_s.arg(fixtureSize.width()).arg(fixtureSize.height())},
              environment)
    {
    }

    // The running fixture application. The closed-window test expects its process to be gone once
    // the Fixture is destroyed.
    PeerProcess app;
    // Stays 0 until start has found and activated the window.
    quint32 window = 0;

    // Runs three steps in order: wait for the window, activate it, then poll grabs until text
    // shows. Returns false if no window appears, activation fails or the text never paints. The
    // given grabber takes the polling grabs, so its own mode is the one exercised first.
    bool start(WindowGrabber& grabber)
    {
        const auto found = app.waitForWindow();
        if (!found || !activateWindow(*found))
            return false;
        // Set only after activation succeeded, so a failed start leaves it 0.
        window = *found;
        // Polling real grabs for dark pixels, rather than trusting the mapped state, ensures later
        // comparisons see the fixture's painted text and not a blank window.
        return waitFor(
            [&] {
                const auto shot = grabber.grab(window, pid());
                return shot && hasText(shot->image);
            }, bound::pictureSettles);
    }
    // Narrows the process id to qint32, the type that grabs, window lists and capture targets
    // take.
    qint32 pid() const { return static_cast<qint32>(app.pid()); }
};

// Stops a process for as long as it lives.
struct Stopped {
    // Stops the process on construction and continues it on destruction, so an assertion that
    // returns early still resumes it. The process must outlive this object: declare Stopped after
    // the Fixture, so it is destroyed first.
    explicit Stopped(const PeerProcess& process) : process(process) { process.signal(SIGSTOP); }
    ~Stopped() { process.signal(SIGCONT); }
    const PeerProcess& process;
};

// The capture service with the real window list, screenshots, process check, permissions, accessibility
// reader and recognition.
struct RealCapture {
    // Members initialise in declaration order, so services must stay declared before the three
    // references into it.
    std::unique_ptr<AppServices> services = realServices();
    XcbWindowGrabber& grabber = services->grabber;
    AccessibilityReader& reader = services->reader;
    CaptureService& service = services->captureService;

    // What the service reports: each early result handed to the first callback, and the final
    // result or error handed to the second.
    struct Outcome {
        std::vector<CaptureResult> early;
        // Empty until the completion callback runs; the wait below polls on it.
        std::optional<Result<CaptureResult, CaptureServiceError>> done;
    };
    // Waits until the completion callback has run or bound::reaction runs out. On a timeout it
    // records a failure but still returns, with done empty, so callers check done before using it.
    Outcome capture(qint32 pid)
    {
        // Shared with both callbacks, so a callback arriving after this function has returned
        // still writes into a live object.
        auto outcome = std::make_shared<Outcome>();
        service.capture(
            CaptureTarget{pid, u"Fixture"_s, u"corvalume_fixture_app"_s},
            [outcome](const CaptureResult& early) { outcome->early.push_back(early); },
            [outcome](Result<CaptureResult, CaptureServiceError> done) { outcome->done = std::move(done); });
        if (!waitFor([&] { return outcome->done.has_value(); }, bound::reaction))
            ADD_FAILURE() << "the capture did not finish";
        // Returns a copy of the outcome as it stands now; any later callback writes only to the
        // shared original.
        return *outcome;
    }
};

// The full path with a working accessibility tree: window, PNG, frame, tree contents, protected
// elements and warnings.
TEST(WindowCapture, CapturesTheFocusedWindowOfARealApplication)
{
    RealCapture capture;
    Fixture fixture;
    ASSERT_TRUE(fixture.start(capture.grabber));
    // Waiting until the reader already sees the focused window keeps the capture below from
    // depending on the bridge's start-up time.
    ASSERT_TRUE(waitFor([&] { return capture.reader.snapshotFocusedWindow(fixture.pid()).has_value(); },
                        bound::accessibleAnswers))
        << "the fixture's window is focused on the accessibility bus";

    // Counter read before the capture. An equal count afterwards shows the capture opened no
    // accessibility session on the main thread.
    const quint64 onMainThread = capture.services->accessibility.mainThreadOpenings();
    const auto outcome = capture.capture(fixture.pid());
    ASSERT_TRUE(outcome.done && outcome.done->has_value())
        << (outcome.done ? outcome.done->error().description().toStdString() : "no answer");
    EXPECT_EQ(capture.services->accessibility.mainThreadOpenings(), onMainThread)
        << "the snapshot and the walk open their sessions on workers";
    const CaptureResult& result = **outcome.done;
    // Exactly one early result, carrying the same id and PNG bytes as the final one.
    ASSERT_EQ(outcome.early.size(), 1u);
    EXPECT_EQ(outcome.early.front().id, result.id);
    EXPECT_EQ(outcome.early.front().pngData, result.pngData);

    EXPECT_EQ(result.windowID, std::optional<quint32>(fixture.window));
    EXPECT_EQ(result.windowTitle, captureFixtureTitle);
    ASSERT_TRUE(result.pngData);
    const QImage png = QImage::fromData(*result.pngData, "PNG");
    EXPECT_EQ(png.size(), fixtureSize);
    EXPECT_TRUE(hasText(png));
    // The source frame equals the server's geometry of the window, since no frame extents are set
    // on the fixture here.
    EXPECT_EQ(result.sourceWindowFrame, std::optional<QRectF>(QRectF(rootGeometry(fixture.window))));

    // One root, the focused window, named as the fixture's title.
    ASSERT_EQ(result.axTree.size(), 1u);
    EXPECT_EQ(result.axTree.front().title, captureFixtureTitle);
    EXPECT_GE(result.elementCount(), 6);
    const AXNode* search = findNode(result.axTree, [](const AXNode& n) { return n.title == u"Search field"_s; });
    ASSERT_TRUE(search);
    EXPECT_EQ(search->role, u"AXTextField"_s);
    EXPECT_EQ(search->value, u"initial line text"_s);
    // The first protected node in tree order must carry neither title nor value.
    const AXNode* password = findNode(result.axTree, [](const AXNode& n) { return n.isProtected; });
    ASSERT_TRUE(password);
    EXPECT_TRUE(password->title.isEmpty() && password->value.isEmpty());
    EXPECT_TRUE(result.accessibilityText.contains(u"initial line text"_s)) << result.accessibilityText.toStdString();
    EXPECT_TRUE(result.accessibilityText.contains(u"Run search"_s));
    // Checks the whole context text, which includes the accessibility text, so the password's
    // content cannot reach the result by any route.
    EXPECT_FALSE(result.contextText().contains(u"hunter2"_s)) << "the password stays out";
    // With enough text from the tree, recognition is not run and ocrText stays empty.
    EXPECT_TRUE(result.ocrText.isEmpty()) << "the tree has enough text";
    // Exactly two warnings. Only the first one's opening is checked.
    EXPECT_EQ(result.warnings.size(), 2) << result.warnings.join(u" | "_s).toStdString();
    EXPECT_TRUE(result.warnings.front().startsWith(u"Protected accessibility elements were omitted."_s));
}

// With no accessibility tree, the capture falls back to local recognition of the screenshot.
TEST(WindowCapture, RecognisesTheWindowsTextWhenItHasNoTree)
{
    RealCapture capture;
    // Without a session bus the application cannot find the accessibility bus: it has no tree.
    Fixture fixture({u"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent"_s});
    ASSERT_TRUE(fixture.start(capture.grabber));

    const auto outcome = capture.capture(fixture.pid());
    ASSERT_TRUE(outcome.done && outcome.done->has_value());
    const CaptureResult& result = **outcome.done;
    EXPECT_EQ(result.windowID, std::optional<quint32>(fixture.window));
    // With no tree, the title can only come from the window list.
    EXPECT_EQ(result.windowTitle, captureFixtureTitle) << "the window list's name";
    EXPECT_TRUE(result.ocrText.contains(u"Run search"_s)) << result.ocrText.toStdString();
    EXPECT_TRUE(result.ocrText.contains(u"Search the fixture"_s)) << result.ocrText.toStdString();
    EXPECT_TRUE(result.axTree.empty());
    // Compares the whole list in order, so an extra warning or a different order fails.
    EXPECT_EQ(result.warnings, (QStringList{noFocusedWindowNote, recognitionNote}));
}

// A terminal exposes no text, so recognition is all of its capture: a real xterm in its default bitmap
// font, showing a listing and prose, comes back row by row, in order.
TEST(WindowCapture, ReadsATerminalRowByRow)
{
    using namespace corvalume::recognition;
    // The first recognition fixture. Its truth name picks both the text file the terminal shows
    // and the lines expected back.
    const RecognitionFixture& fixture = recognitionFixtures.front();
    const QString shown = recognitionFixturePath(QString::fromLatin1(fixture.truth) + u".txt"_s);
    RealCapture capture;
    // sh -c receives the file path as $0. cat prints it, and sleep keeps the terminal open for up
    // to 60 seconds while the test captures it. The LC_ALL entry gives the terminal a UTF-8
    // locale.
    PeerProcess xterm(u"xterm"_s,
                      {u"-geometry"_s, u"80x22"_s, u"-e"_s, u"sh"_s, u"-c"_s,
                       u"printf '\\033[?25l'; cat \"$0\"; sleep 60"_s, shown},
                      {u"LC_ALL=C.UTF-8"_s});
    const std::optional<quint32> window = xterm.waitForWindow();
    ASSERT_TRUE(window);
    // Wait for the listing's last row: ink in the twentieth of the 22 rows.
    ASSERT_TRUE(waitFor(
        [&] {
            // Crops one row's strip starting at height*19/22, with height/22 rows of pixels.
            // Example: a 286 px tall terminal gives a strip at y = 247, 13 px high.
            const auto shot = capture.grabber.grab(*window, qint32(xterm.pid()));
            return shot && hasText(shot->image.copy(0, shot->image.height() * 19 / 22, shot->image.width(),
                                                     shot->image.height() / 22));
        }, bound::pictureSettles));

    const auto outcome = capture.capture(qint32(xterm.pid()));
    ASSERT_TRUE(outcome.done && outcome.done->has_value());
    const CaptureResult& result = **outcome.done;
    EXPECT_EQ(result.windowID, window);
    // The recognised text is split into rows and compared with the fixture's expected rows.
    const QStringList lines = readLines(result.ocrText), truth = recognitionFixtureTruth(fixture);
    // An empty list from rowsOutOfPlace is the pass. The next check then allows a character error
    // rate below 0.09.
    EXPECT_EQ(rowsOutOfPlace(lines, truth), QStringList());
    EXPECT_LT(characterErrorRate(lines, truth), 0.09) << result.ocrText.toStdString();
}

TEST(WindowCapture, CoveredWindowKeepsItsOwnPixels)
{
    // The default grabber. When it uses Composite, it reads the window's own pixmap rather than
    // the screen.
    XcbWindowGrabber grabber;
    if (!grabber.usesComposite())
        GTEST_SKIP() << "the X server has no Composite extension";
    // Reads from the screen, so it sees the cover. It is used only to confirm that the cover is
    // visible before the real check.
    XcbWindowGrabber screen(XcbWindowGrabber::Composite::never);
    Fixture fixture;
    ASSERT_TRUE(fixture.start(grabber));
    const auto uncovered = grabber.grab(fixture.window, fixture.pid());
    ASSERT_TRUE(uncovered);

    // A red window over the fixture, placed without the window manager's help.
    const QRgb red = qRgb(255, 0, 0);
    // Bypassing the window manager makes the cover an override-redirect window. It lands exactly
    // at the geometry set below, undecorated and not moved.
    QWidget cover(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    cover.setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(red));
    cover.setPalette(palette);
    // Moves the top-left corner in by 40 px and keeps the bottom-right corner. The cover is then
    // 440x280 = 123200 px over the 480x320 = 153600 px window, above the half (76800) the wait
    // demands.
    cover.setGeometry(rootGeometry(fixture.window).adjusted(40, 40, 0, 0));
    cover.show();
    ASSERT_TRUE(waitFor(
        [&] {
            const auto onScreen = screen.grab(fixture.window, fixture.pid());
            return onScreen && pixelsOfColor(onScreen->image, red) > fixtureSize.width() * fixtureSize.height() / 2;
        }, bound::pictureSettles))
        << "the cover is on screen";

    // The same Composite grabber as before the cover, now with the cover on screen.
    const auto covered = grabber.grab(fixture.window, fixture.pid());
    ASSERT_TRUE(covered);
    EXPECT_EQ(covered->image.size(), fixtureSize);
    EXPECT_EQ(pixelsOfColor(covered->image, red), 0);
    // The covered grab must match the uncovered one but for at most 2 percent of its pixels.
    EXPECT_LT(differingShare(covered->image, uncovered->image), 0.02);
}

// A grab through shared memory and one through the socket that agree, with the pixels of the agreeing pair.
// The fixture's text cursor blinks: pairs are taken until one falls between two blinks.
struct AgreeingGrabs {
    // True only if some pair agreed before the bound ran out.
    bool same = false;
    // The last pair taken, agreeing or not, so a failing test can still report how far they
    // differ.
    std::optional<QImage> shared, socket;
};
// Takes the two grabs back to back until both succeed, the shared-memory image has expectedSize
// and the two images are equal. A pair with a failed grab leaves the previous pair in place.
AgreeingGrabs grabBothWays(XcbWindowGrabber& shared, XcbWindowGrabber& socket, const Fixture& fixture,
                           QSize expectedSize)
{
    AgreeingGrabs grabs;
    grabs.same = waitFor(
        [&] {
            const auto first = shared.grab(fixture.window, fixture.pid());
            const auto second = socket.grab(fixture.window, fixture.pid());
            if (!first || !second)
                return false;
            grabs.shared = first->image;
            grabs.socket = second->image;
            return grabs.shared->size() == expectedSize && *grabs.shared == *grabs.socket;
        }, bound::pictureSettles);
    return grabs;
}

TEST(WindowCapture, SharedMemoryAndTheSocketReadTheSamePixels)
{
    using Composite = XcbWindowGrabber::Composite;
    using SharedMemory = XcbWindowGrabber::SharedMemory;
    // A default grabber, used only to check for shared memory and to start the fixture.
    XcbWindowGrabber probe;
    if (!probe.usesSharedMemory())
        GTEST_SKIP() << "the X server offers no shared memory";
    Fixture fixture;
    ASSERT_TRUE(fixture.start(probe));
    // Tries both sources: the window's pixmap where Composite is available, and the screen.
    for (const Composite composite : {Composite::whenAvailable, Composite::never}) {
        SCOPED_TRACE(composite == Composite::never ? "from the screen" : "from the window's pixmap");
        XcbWindowGrabber shared(composite, {}, SharedMemory::whenAvailable);
        XcbWindowGrabber socket(composite, {}, SharedMemory::never);
        EXPECT_TRUE(shared.usesSharedMemory());
        EXPECT_FALSE(socket.usesSharedMemory());
        const AgreeingGrabs grabs = grabBothWays(shared, socket, fixture, fixtureSize);
        ASSERT_TRUE(grabs.shared && grabs.socket);
        EXPECT_TRUE(grabs.same) << "differing share " << differingShare(*grabs.shared, *grabs.socket);
        EXPECT_EQ(grabs.shared->size(), fixtureSize);
        EXPECT_EQ(grabs.shared->format(), grabs.socket->format());
        EXPECT_TRUE(hasText(*grabs.shared));
        // Checked again after the grabs: shared memory is still in use, so the grabber did not
        // drop back to the socket.
        EXPECT_TRUE(shared.usesSharedMemory()) << "the server took the segment";
    }
}

// System V segments this process created that still exist.
std::vector<int> ownSharedSegments()
{
    std::vector<int> ids;
    QFile table(u"/proc/sysvipc/shm"_s);
    if (!table.open(QIODevice::ReadOnly))
        return ids;
    table.readLine();  // the column names
    const QString pid = QString::number(QCoreApplication::applicationPid());
    while (!table.atEnd()) {
        // simplified collapses the runs of spaces that align the columns, so splitting on a single
        // space yields one entry per column.
        const QStringList columns = QString::fromLatin1(table.readLine()).simplified().split(u' ');
        if (columns.size() > 4 && columns[4] == pid)
            ids.push_back(columns[1].toInt());
    }
    return ids;
}

TEST(WindowCapture, KeptSegmentReadsLargerThenSmallerThenLargerWindows)
{
    using SharedMemory = XcbWindowGrabber::SharedMemory;
    XcbWindowGrabber shared;
    if (!shared.usesSharedMemory())
        GTEST_SKIP() << "the X server offers no shared memory";
    XcbWindowGrabber socket(XcbWindowGrabber::Composite::whenAvailable, {}, SharedMemory::never);
    Fixture fixture;
    ASSERT_TRUE(fixture.start(shared));
    // The segment size after the fixture's first grabs. Every resize below must leave it
    // unchanged.
    const qsizetype kept = shared.sharedSegmentSize();
    EXPECT_GT(kept, 0);

    // Past 2 MiB of pixels an image lives in a mapping of its own; below it, in the heap.
    for (const QSize requested : {QSize(1000, 700), QSize(360, 240), QSize(1200, 800)}) {
        SCOPED_TRACE(QString(u"%1x%2"_s).arg(requested.width()).arg(requested.height()).toStdString());
        // xdotool asks for the new size. The wait then polls the server until the geometry
        // actually matches, before the grabs compare pixels.
        runTool(u"xdotool"_s, {u"windowsize"_s, QString::number(fixture.window), QString::number(requested.width()),
                               QString::number(requested.height())});
        ASSERT_TRUE(waitFor([&] { return rootGeometry(fixture.window).size() == requested; }, bound::reaction));
        const AgreeingGrabs grabs = grabBothWays(shared, socket, fixture, requested);
        ASSERT_TRUE(grabs.shared && grabs.socket);
        EXPECT_EQ(grabs.shared->size(), requested);
        EXPECT_TRUE(grabs.same) << "differing share " << differingShare(*grabs.shared, *grabs.socket);
        EXPECT_TRUE(hasText(*grabs.shared));
        // Example: 1000x700 at four bytes a pixel is 2.8 MB and 360x240 is 345600 bytes. Both, and
        // 1200x800, fit the one kept segment.
        EXPECT_EQ(shared.sharedSegmentSize(), kept) << "one segment serves every window up to the screen's size";
    }

    // An image handed out keeps its pixels when the next grab reuses the segment.
    const auto first = shared.grab(fixture.window, fixture.pid());
    // copy makes a deep copy, so before keeps the pixels whatever happens to the segment.
    ASSERT_TRUE(first);
    const QImage before = first->image.copy();
    runTool(u"xdotool"_s, {u"windowsize"_s, QString::number(fixture.window), u"600"_s, u"400"_s});
    // Polls until a grab at the new size succeeds; that grab reused the segment under the first
    // image.
    ASSERT_TRUE(waitFor([&] {
        const auto next = shared.grab(fixture.window, fixture.pid());
        return next && next->image.size() == QSize(600, 400);
    }, bound::reaction));
    EXPECT_TRUE(first->image == before);
}

TEST(WindowCapture, KeptSegmentIsReleasedWhenIdleAndWhenTheGrabberEnds)
{
    // The manual scheduler drives the idle release, so the test advances time instead of waiting
    // it out.
    ManualScheduler scheduler;
    // The baseline taken before the grabber exists; gone compares against it.
    const std::vector<int> before = ownSharedSegments();
    auto grabber = std::make_unique<XcbWindowGrabber>(XcbWindowGrabber::Composite::whenAvailable, QByteArray(),
                                                      XcbWindowGrabber::SharedMemory::whenAvailable, &scheduler);
    if (!grabber->usesSharedMemory())
        GTEST_SKIP() << "the X server offers no shared memory";
    Fixture fixture;
    ASSERT_TRUE(fixture.start(*grabber));
    const auto gone = [&] { return ownSharedSegments() == before; };
    EXPECT_GT(grabber->sharedSegmentSize(), 0);
    EXPECT_FALSE(gone());

    // Each grab restarts the quiet minute.
    scheduler.advance(std::chrono::seconds(30));
    // After 30 s a grab restarts the count. 59 s later, 89 s after the first grab but only 59 s
    // after this one, the segment is still kept. One more second reaches 60 s and releases it.
    ASSERT_TRUE(grabber->grab(fixture.window, fixture.pid()));
    scheduler.advance(std::chrono::seconds(59));
    EXPECT_GT(grabber->sharedSegmentSize(), 0);
    scheduler.advance(std::chrono::seconds(1));
    EXPECT_EQ(grabber->sharedSegmentSize(), 0);
    // The size drops at once. The segment leaves the table only after the server has let go of it,
    // hence the poll.
    EXPECT_TRUE(waitFor(gone, bound::reaction)) << "the server let go of the segment and it was removed";

    // A grab after the release creates a new segment.
    const auto again = grabber->grab(fixture.window, fixture.pid());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->image.size(), fixtureSize);
    EXPECT_GT(grabber->sharedSegmentSize(), 0);
    EXPECT_FALSE(gone());
    // Destroying the grabber removes its segment without any scheduler advance.
    grabber.reset();
    EXPECT_TRUE(waitFor(gone, bound::reaction));
    scheduler.advance(XcbWindowGrabber::segmentIdleRelease);  // a release due after the grabber ended does nothing
}

TEST(WindowCapture, PartlyOffScreenWindow)
{
    XcbWindowGrabber grabber;
    XcbWindowGrabber screen(XcbWindowGrabber::Composite::never);
    Fixture fixture;
    ASSERT_TRUE(fixture.start(grabber));
    const int visibleWidth = 200;
    // Asks for x = screen width minus 200; on a 1920 px screen that is 1720. The test then uses
    // the geometry read back, not the asked-for place.
    runTool(u"xdotool"_s, {u"windowmove"_s, QString::number(fixture.window),
                           QString::number(screenWidth() - visibleWidth), u"100"_s});
    // Waits until the window's right edge reaches the screen's edge.
    ASSERT_TRUE(waitFor([&] { return rootGeometry(fixture.window).right() >= screenWidth(); }, bound::reaction));
    const QRect frame = rootGeometry(fixture.window);

    const auto clipped = screen.grab(fixture.window, fixture.pid());
    ASSERT_TRUE(clipped) << clipped.error().toStdString();
    // From the screen only the visible part is read, screenWidth - x wide. Example: 1920 - 1720 =
    // 200 by 320.
    EXPECT_EQ(clipped->image.size(), QSize(screenWidth() - frame.x(), fixtureSize.height()));
    // The reported frame stays the whole window, even though the image is clipped.
    EXPECT_EQ(clipped->frame, QRectF(frame)) << "the frame is the whole window";

    // Through Composite, the whole window's pixels are read, including the part off the screen.
    if (grabber.usesComposite()) {
        const auto whole = grabber.grab(fixture.window, fixture.pid());
        ASSERT_TRUE(whole);
        EXPECT_EQ(whole->image.size(), fixtureSize);
        EXPECT_EQ(whole->frame, QRectF(frame));
    }
}

TEST(WindowCapture, FrameExtentsNarrowTheCaptureOnlyWithinTheWindow)
{
    XcbWindowGrabber grabber;
    XcbWindowList list;
    Fixture fixture;
    ASSERT_TRUE(fixture.start(grabber));
    const QRect window = rootGeometry(fixture.window);
    ASSERT_EQ(window.size(), fixtureSize);

    struct Case {
        const char* name;
        QString values;  // left, right, top, bottom, as xprop writes them into a CARDINAL property
        QMargins removed;
    };
    // Only the first case narrows: it removes 10 left, 20 right, 5 top and 15 bottom, turning
    // 480x320 into 450x300. Every other case must leave the capture the whole window.
    const std::vector<Case> cases = {
        {"a shadow inside the window", u"10, 20, 5, 15"_s, QMargins(10, 5, 20, 15)},
        {"negative margins", u"-1000, -1000, -1000, -1000"_s, {}},
        {"one negative margin", u"0, 0, 0, -1"_s, {}},
        {"the largest signed value", u"2147483647, 2147483647, 2147483647, 2147483647"_s, {}},
        {"a margin wider than the window", u"481, 0, 0, 0"_s, {}},
        {"a pair as wide as the window", u"240, 240, 0, 0"_s, {}},
        {"a pair taller than the window", u"10, 10, 200, 200"_s, {}},
        {"margins summing past 2^32", u"4294967295, 1, 0, 0"_s, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case overwrites the _GTK_FRAME_EXTENTS property the previous case left.
        const ToolResult set = runTool(u"xprop"_s, {u"-id"_s, QString::number(fixture.window), u"-f"_s,
                                                    u"_GTK_FRAME_EXTENTS"_s, u"32c"_s, u"-set"_s,
                                                    u"_GTK_FRAME_EXTENTS"_s, c.values});
        ASSERT_EQ(set.exitCode, 0);
        // With empty margins, marginsRemoved returns the window unchanged.
        const QRect expected = window.marginsRemoved(c.removed);

        const auto shot = grabber.grab(fixture.window, fixture.pid());
        ASSERT_TRUE(shot) << shot.error().toStdString();
        EXPECT_EQ(shot->frame, QRectF(expected));
        EXPECT_EQ(shot->image.size(), expected.size());
        EXPECT_TRUE(QRectF(window).contains(shot->frame)) << "never more than the window";

        // The window list must report the same narrowed bounds as the grab.
        const std::vector<WindowListEntry> listed = list.windows(fixture.pid());
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_EQ(listed.front().bounds, QRectF(expected));
    }
}

TEST(WindowCapture, MinimisedAndClosedWindowsAreNoLongerAvailable)
{
    const QString vanished = u"The originally selected window is no longer available for capture."_s;
    XcbWindowList list;
    XcbWindowGrabber grabber;
    ProcfsProcessTable processes;
    // Held by pointer so the fixture, and its process, can be ended partway through the test.
    auto fixture = std::make_unique<Fixture>();
    ASSERT_TRUE(fixture->start(grabber));
    const qint32 pid = fixture->pid();
    const quint32 window = fixture->window;
    ASSERT_EQ(list.windows(pid).size(), 1u);

    runTool(u"xdotool"_s, {u"windowminimize"_s, QString::number(window)});
    ASSERT_TRUE(waitFor([&] { return list.windows(pid).empty(); }, bound::reaction))
        << "a minimised window is not listed";
    // A minimised window is not grabbed; the grab fails with the vanished message.
    const auto minimised = grabber.grab(window, pid);
    ASSERT_FALSE(minimised);
    EXPECT_EQ(minimised.error(), vanished);

    EXPECT_TRUE(processes.isRunning(pid));
    fixture.reset();
    EXPECT_FALSE(processes.isRunning(pid));
    // The server forgets the window once it has noticed that its client is gone.
    Result<WindowScreenshot> closed = WindowScreenshot{};
    EXPECT_TRUE(waitFor([&] { return !(closed = grabber.grab(window, pid)); }, bound::processEnds));
    ASSERT_FALSE(closed);
    EXPECT_EQ(closed.error(), vanished);
    EXPECT_TRUE(list.windows(pid).empty());

    // A capture of a process whose window is gone ends with the targetClosed error, not a result.
    RealCapture capture;
    const auto outcome = capture.capture(pid);
    ASSERT_TRUE(outcome.done && !outcome.done->has_value());
    EXPECT_EQ(outcome.done->error().kind, CaptureServiceError::Kind::targetClosed);
}

// The longest wait between the firings of a 10 ms timer on the main thread, for as long as it lives.
struct MainThreadGaps {
    MainThreadGaps()
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            // restart returns the milliseconds since the previous start or restart and starts
            // counting again, so each firing measures one gap.
            longest = std::max(longest, sinceLast.restart());
        });
        // Started before the timer, so the first firing measures from construction.
        sinceLast.start();
        timer.start();
    }
    QTimer timer;
    QElapsedTimer sinceLast;
    qint64 longest = 0;  // milliseconds
};

TEST(WindowCapture, HungApplicationIsStillCapturedAndTheMainThreadGapIsReported)
{
    RealCapture capture;
    Fixture fixture;
    ASSERT_TRUE(fixture.start(capture.grabber));

    // Stopped while the capture runs: the focused-window lookup waits out its time-outs.
    Stopped stopped(fixture.app);
    // Created after the process is stopped and before the capture starts, so the measured gaps
    // cover the capture.
    MainThreadGaps gaps;
    // The same callbacks RealCapture::capture uses, written out here so the gaps timer stays alive
    // and measuring throughout.
    auto pending = std::make_shared<RealCapture::Outcome>();
    capture.service.capture(
        CaptureTarget{fixture.pid(), u"Fixture"_s, u"corvalume_fixture_app"_s},
        [pending](const CaptureResult& early) { pending->early.push_back(early); },
        [pending](Result<CaptureResult, CaptureServiceError> done) { pending->done = std::move(done); });
    ASSERT_TRUE(waitFor([&] { return pending->done.has_value(); }, bound::reaction)) << "the capture did not finish";
    // Stopped at once, so the checks below add nothing to the recorded gap.
    gaps.timer.stop();
    // The gap is reported on stdout and as a test property; no limit is asserted on it.
    std::printf("longest gap of a 10 ms main-thread timer during the capture of a stopped application: %lld ms\n",
                static_cast<long long>(gaps.longest));
    ::testing::Test::RecordProperty("longestMainThreadGapMs", static_cast<int>(gaps.longest));

    const auto outcome = *pending;
    ASSERT_TRUE(outcome.done && outcome.done->has_value());
    const CaptureResult& result = **outcome.done;
    ASSERT_TRUE(result.pngData);
    EXPECT_EQ(QImage::fromData(*result.pngData, "PNG").size(), fixtureSize);
    // A stopped application cannot answer on the bus, so the tree is empty and the
    // no-focused-window warning appears.
    EXPECT_TRUE(result.axTree.empty());
    EXPECT_TRUE(result.warnings.contains(noFocusedWindowNote)) << result.warnings.join(u" | "_s).toStdString();
}

// Replaces the window's _NET_WM_WINDOW_TYPE with the single DOCK atom, format 32 and one element.
void markAsDock(quint32 window)
{
    XcbConnection x;
    const quint32 dockType = x.atom("_NET_WM_WINDOW_TYPE_DOCK");
    xcb_change_property(x.get(), XCB_PROP_MODE_REPLACE, window, x.atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1,
                        &dockType);
    // A request that needs a reply. Since the server handles one connection's requests in order,
    // the property change has been processed once this returns, before the connection closes.
    XcbReply<xcb_get_input_focus_reply_t> sync(xcb_get_input_focus_reply(x.get(), xcb_get_input_focus(x.get()), nullptr));
}

TEST(WindowCapture, ListIsFrontToBackWithoutDocks)
{
    XcbWindowList list;
    const qint32 pid = static_cast<qint32>(QCoreApplication::applicationPid());
    // Four windows of this process: two standard ones, a Qt::Tool palette and one marked as a
    // dock.
    QWidget first, second, palette(nullptr, Qt::Tool), dock;
    first.setWindowTitle(u"First window"_s);
    second.setWindowTitle(u"Second window"_s);
    palette.setWindowTitle(u"Palette"_s);
    // winId creates the native window, so the dock type is set before the window is shown.
    markAsDock(static_cast<quint32>(dock.winId()));
    for (QWidget* w : {&first, &second, &palette, &dock}) {
        w->resize(240, 160);
        w->show();
    }
    const auto ids = [&] {
        std::vector<quint32> result;
        for (const WindowListEntry& e : list.windows(pid))
            result.push_back(e.id);
        return result;
    };
    const auto id = [](QWidget& w) { return static_cast<quint32>(w.winId()); };
    // Three, because the dock is never listed.
    ASSERT_TRUE(waitFor([&] { return ids().size() == 3; }, bound::windowShows));

    // Activating first and then second checks that the list follows the stacking, with the active
    // window at the front each time.
    ASSERT_TRUE(activateWindow(id(first)));
    ASSERT_TRUE(waitFor([&] { return !ids().empty() && ids().front() == id(first); }, bound::windowActive));
    ASSERT_TRUE(activateWindow(id(second)));
    ASSERT_TRUE(waitFor([&] { return !ids().empty() && ids().front() == id(second); }, bound::windowActive));

    const std::vector<WindowListEntry> entries = list.windows(pid);
    for (const WindowListEntry& e : entries) {
        EXPECT_NE(e.id, id(dock)) << "docks are not windows to capture";
        EXPECT_EQ(e.pid, pid);
        if (e.id == id(second)) {
            EXPECT_EQ(e.title, u"Second window"_s);
            // The bounds are the server's geometry, without the window manager's decorations.
            EXPECT_EQ(e.bounds, QRectF(rootGeometry(e.id)));
            EXPECT_EQ(e.layer, 0);
            EXPECT_TRUE(e.active);
            // With the window manager's border and title bar, as its frame extents give them.
            const std::vector<quint32> extents = [&] {
                XcbConnection x;
                return windowProperty(x, e.id, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL);
            }();
            ASSERT_EQ(extents.size(), 4u);
            EXPECT_EQ(e.decoratedBounds,
                      e.bounds.marginsAdded(QMarginsF(extents[0], extents[2], extents[1], extents[3])));
        } else {
            // Every listed window other than second must be inactive.
            EXPECT_FALSE(e.active) << "one window is active";
        }
        if (e.id == id(palette)) {
            // The palette is listed, but in layer 1 rather than 0.
            EXPECT_EQ(e.layer, 1) << "a tool window is not a standard window";
        }
    }
}

// Sets the session's accessibility switch, and always switches it back on.
struct AccessibilitySwitch {
    // The destructor sets the switch on whatever it was before, so a test always leaves
    // accessibility enabled.
    explicit AccessibilitySwitch(bool on) { set(on); }
    ~AccessibilitySwitch() { set(true); }
    static void set(bool on)
    {
        // A Properties.Set call on the accessibility bus launcher, for org.a11y.Status IsEnabled.
        // It blocks up to 2000 ms; the reply is not checked.
        QDBusMessage message = QDBusMessage::createMethodCall(u"org.a11y.Bus"_s, u"/org/a11y/bus"_s,
                                                              u"org.freedesktop.DBus.Properties"_s, u"Set"_s);
        // Wrapping the value in QDBusVariant sends it as a D-Bus variant, the type the Set
        // method's third argument takes.
        message << u"org.a11y.Status"_s << u"IsEnabled"_s << QVariant::fromValue(QDBusVariant(on));
        QDBusConnection::sessionBus().call(message, QDBus::Block, 2000);
    }
};

TEST(WindowCapture, PermissionsFollowTheSession)
{
    FreedesktopPrivacyControls controls;
    PermissionService permissions(controls);
    EXPECT_EQ(permissions.status(), (PermissionStatus{true, true}));

    // Off until the end of the test, when the destructor switches it back on.
    AccessibilitySwitch off(false);
    EXPECT_EQ(permissions.status(), (PermissionStatus{false, true})) << "switched off, and within reach";
    {
        // Where no settings program can be found, whatever is installed here: the request only switches
        // it on. (SettingsProgramTest starts one.)
        const QByteArray path = qgetenv("PATH");
        // Puts PATH back at the end of this block, so the code after it sees the original search
        // path.
        const auto restore = qScopeGuard([&] { qputenv("PATH", path); });
        // An empty directory as the whole PATH; it is removed when the block ends.
        const QTemporaryDir empty;
        qputenv("PATH", QFile::encodeName(empty.path()));
        permissions.requestAccessibility();
    }
    // Polled, since the switch may not report on at once after the request.
    EXPECT_TRUE(waitFor([&] { return permissions.status().accessibility; }, bound::reaction));

    // A connection under a name that was never connected, so the controls cannot reach any bus.
    FreedesktopPrivacyControls disconnected(QDBusConnection(u"nowhere"_s));
    EXPECT_EQ(disconnected.accessibilityState(), AccessibilityState::unreachable);
    // Unreachable controls give the three-value status with both the first and third false.
    EXPECT_EQ(PermissionService(disconnected).status(), (PermissionStatus{false, true, false}));
}

}  // namespace
