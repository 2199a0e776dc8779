// The capture card on the virtual desktop, over a real application's window: it shows over the captured
// window, flies into the notch and leaves the capture on the shelf (with and without a compositor);
// Escape dismisses it; an xdotool drag of its screenshot onto a drop target lands it, one that nobody takes
// brings the card back where it rested, as the X server shows it, and one into a GTK text entry pastes the
// capture's context text there. Screenshots of the entrance, the preview and the flight are saved in the
// build folder.
#include "DesktopSupport.h"

#include "Platform/AccessibleFocusLookup.h"
#include "Platform/PasteboardType.h"
#include "Presentation/CaptureCardGeometry.h"
#include "Support/ScreenSpace.h"
#include "Windows/CaptureCardController.h"
#include "Windows/CaptureCardPanel.h"
#include "Windows/CaptureCardWindow.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QScreen>
#include <QTest>

#include <memory>

#include <gtest/gtest.h>

using namespace corvalume;
using namespace corvalume::desktop;
using namespace Qt::StringLiterals;

namespace {

const QString fixtureTitle = u"Card Fixture"_s;

void saveScreenNamed(const QString& name)
{
    const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
    screen.save(QDir::current().filePath(name + u".png"_s));
}

// The store over every real service, the card wired to its hooks.
struct Desktop {
    explicit Desktop(bool compositing, CaptureStore::Timing timing = {})
        : store(services->storeServices(), timing)
        , controller(store, true, [] { return false; },
                     CaptureCardEnvironment::standard(store, [compositing] { return compositing; }))
    {
        store.onPresentCard = [this](const CaptureResult& capture) { controller.present(capture); };
        store.onDismissCard = [this] { controller.dismiss(); };
        store.onLandCard = [this](std::function<void()> finish) { controller.landInShelf(std::move(finish)); };
    }
    ~Desktop() { store.stop(); }

    CaptureCardPanel& panel() { return static_cast<CaptureCardWindow&>(controller.surface()).panel(); }

    std::unique_ptr<AppServices> services = realServices();
    CaptureStore store;
    CaptureCardController controller;
};

struct Peer {
    Peer() : app(QString::fromUtf8(CORVALUME_FIXTURE_APP), {u"--title"_s, fixtureTitle})
    {
        window = app.waitForWindow();
    }
    PeerProcess app;
    std::optional<quint32> window;
};

bool startCapture(Desktop& desktop)
{
    desktop.store.start();
    desktop.store.captureFrontmost();
    return QTest::qWaitFor([&] { return desktop.controller.captureID().has_value(); }, 15000);
}

// A timing in which the card rests until the test moves it.
CaptureStore::Timing slowLanding()
{
    CaptureStore::Timing slow;
    slow.landingPreviewDelay = std::chrono::seconds(30);
    return slow;
}

// Captures the front window and waits until its card rests, showing the completed capture.
bool captureToRest(Desktop& desktop)
{
    return startCapture(desktop) && QTest::qWaitFor([&] {
        return desktop.controller.phase() == u"preview"_s && !desktop.store.isCapturing();
    }, 30000);
}

class CaptureCardDesktop : public ::testing::TestWithParam<bool> {};

TEST_P(CaptureCardDesktop, ShowsOverTheWindowThenLandsInTheNotch)
{
    const bool compositing = GetParam();
    std::optional<PeerProcess> compositor;
    if (compositing)
        compositor.emplace(u"picom"_s, QStringList{u"--backend"_s, u"xrender"_s, u"--no-fading-openclose"_s});
    Peer peer;
    ASSERT_TRUE(peer.window && activateWindow(*peer.window));

    Desktop desktop(compositing);
    desktop.store.setOpenShelfAfterCapture(false);  // no notch panel here: the card vanishes into the notch
    ASSERT_TRUE(startCapture(desktop)) << (desktop.store.statusMessage() ? desktop.store.statusMessage()->toStdString() : "");
    const QString suffix = compositing ? u"-composited"_s : QString();
    saveScreenNamed(u"capture-card-entrance"_s + suffix);

    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop.controller.phase() == u"preview"_s; }, 5000));
    EXPECT_TRUE(desktop.panel().isVisible());
    const QRect expected = ScreenSpace::current().toQtWindow(desktop.controller.previewFrame());
    EXPECT_EQ(desktop.panel().geometry(), expected);
    const std::optional<CaptureResult> pending = desktop.store.pendingCapture();
    ASSERT_TRUE(pending && pending->sourceWindowFrame);
    EXPECT_TRUE(QRectF(expected).intersects(*pending->sourceWindowFrame)) << "the card stands over the window";
    saveScreenNamed(u"capture-card-preview"_s + suffix);

    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop.controller.phase() == u"flight"_s; }, 30000));
    QTest::qWait(200);
    saveScreenNamed(u"capture-card-flight"_s + suffix);

    ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop.store.captures().empty(); }, 5000));
    EXPECT_EQ(desktop.store.captures().front().id, pending->id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop.controller.phase() == u"idle"_s; }, 5000));
    EXPECT_FALSE(desktop.panel().isVisible());
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutCompositor, CaptureCardDesktop, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "picom" : "plain"; });

TEST(CaptureCardDesktopKeys, EscapeDismissesTheCard)
{
    Peer peer;
    ASSERT_TRUE(peer.window && activateWindow(*peer.window));
    Desktop desktop(false, slowLanding());
    ASSERT_TRUE(captureToRest(desktop));

    // A click on the card gives it the keyboard; then Escape.
    const QPoint header = desktop.panel().geometry().topLeft() + QPoint(60, 20);
    ASSERT_EQ(runTool(u"xdotool"_s, {u"mousemove"_s, QString::number(header.x()), QString::number(header.y()), u"click"_s, u"1"_s}).exitCode, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop.panel().isActiveWindow(); }, 5000));
    ASSERT_EQ(runTool(u"xdotool"_s, {u"key"_s, u"Escape"_s}).exitCode, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop.store.pendingCapture(); }, 5000));
    EXPECT_TRUE(desktop.store.captures().empty());
    EXPECT_FALSE(desktop.panel().isVisible());
}

// The focused field of the front application, as assisted paste finds it.
std::optional<AccessibleRef> focusedField(AppServices& services)
{
    std::optional<AccessibleRef> field;
    const bool found = QTest::qWaitFor(
        [&] {
            // Shared with the callback, which may answer after this wait has given up.
            auto answer = std::make_shared<std::optional<std::optional<AssistedPasteTarget>>>();
            services.assistedPasteEnvironment.currentTarget(
                [answer](std::optional<AssistedPasteTarget> target) { *answer = std::move(target); });
            if (!QTest::qWaitFor([&] { return answer->has_value(); }, 5000) || !answer->value())
                return false;
            field = answer->value()->focusIdentity.value<AccessibleFocusIdentity>().element;
            return true;
        },
        10000);
    return found ? field : std::nullopt;
}

// Drags with the left button from `from` to `to` in 20 steps 30 ms apart, as XDND needs, and waits for
// the release.
bool drag(QPoint from, QPoint to)
{
    QStringList steps{u"mousemove"_s, QString::number(from.x()), QString::number(from.y()), u"mousedown"_s, u"1"_s};
    for (int i = 1; i <= 20; ++i) {
        const QPoint at = from + (to - from) * i / 20;
        steps << u"sleep"_s << u"0.03"_s << u"mousemove"_s << QString::number(at.x()) << QString::number(at.y());
    }
    steps << u"sleep"_s << u"0.1"_s << u"mouseup"_s << u"1"_s;
    QProcess xdotool;
    xdotool.start(u"xdotool"_s, steps);
    return QTest::qWaitFor([&] { return xdotool.state() == QProcess::NotRunning; }, 20000)
        && xdotool.exitCode() == 0;
}

// Stands in for the notch panel's drop host: takes the drag the store takes.
class DropTarget final : public QWidget {
public:
    explicit DropTarget(CaptureStore& store) : m_store(store)
    {
        setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        setAcceptDrops(true);
        setGeometry(40, 40, 300, 120);
    }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override
    {
        if (m_store.canReceiveDrop(*event->mimeData()))
            event->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent* event) override { event->acceptProposedAction(); }
    void dropEvent(QDropEvent* event) override
    {
        if (m_store.receiveDrop(*event->mimeData()))
            event->acceptProposedAction();
    }

private:
    CaptureStore& m_store;
};

TEST(CaptureCardDesktopDrag, DraggingTheScreenshotOntoTheDropTargetLandsIt)
{
    Peer peer;
    ASSERT_TRUE(peer.window && activateWindow(*peer.window));
    Desktop desktop(false, slowLanding());
    DropTarget target(desktop.store);
    target.show();
    ASSERT_TRUE(captureToRest(desktop));
    const QUuid id = *desktop.controller.captureID();

    ASSERT_TRUE(drag(desktop.panel().geometry().center(), target.geometry().center()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop.store.captures().empty(); }, 5000));
    EXPECT_EQ(desktop.store.captures().front().id, id);
    EXPECT_FALSE(desktop.controller.isDragging());
    EXPECT_FALSE(desktop.panel().isVisible());
}

TEST(CaptureCardDesktopDrag, ADragNobodyTakesBringsTheCardBackWhereItRested)
{
    Peer peer;
    ASSERT_TRUE(peer.window && activateWindow(*peer.window));
    Desktop desktop(false, slowLanding());
    ASSERT_TRUE(captureToRest(desktop));
    const quint32 card = quint32(desktop.panel().winId());
    const QRect rest = ScreenSpace::current().toQtWindow(desktop.controller.previewFrame());

    // Dropped on the bare desktop, where no window takes drops.
    bool dragged = false;
    QObject::connect(&desktop.store, &CaptureStore::isDraggingCardChanged,
                     [&] { dragged |= desktop.store.isDraggingCard(); });
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    ASSERT_TRUE(drag(desktop.panel().geometry().center(), screen.bottomRight() - QPoint(8, 8)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dragged && !desktop.controller.isDragging(); }, 5000)) << "no drag";
    EXPECT_TRUE(desktop.store.pendingCapture().has_value());
    EXPECT_TRUE(desktop.store.captures().empty());
    // The server shows the card again, where it rested and at its own size.
    ServerWindow shown;
    EXPECT_TRUE(QTest::qWaitFor([&] {
        shown = serverWindow(card);
        return shown.viewable && shown.geometry == rest;
    }, 5000)) << "the card's window is " << (shown.viewable ? "at " : "unmapped at ") << shown.geometry.x() << ", "
              << shown.geometry.y() << ", " << shown.geometry.width() << " x " << shown.geometry.height()
              << ", not where it rested";
}

TEST(CaptureCardDesktopDrag, DraggingTheScreenshotIntoAGtkEntryPastesTheContextText)
{
    Desktop desktop(false, slowLanding());

    // A GTK entry on the left, emptied, and where it is.
    PeerProcess gtk(u"gtk3-widget-factory"_s, {});
    const std::optional<quint32> gtkWindow = gtk.waitForWindow();
    ASSERT_TRUE(gtkWindow);
    ASSERT_EQ(runTool(u"xdotool"_s, {u"windowmove"_s, QString::number(*gtkWindow), u"0"_s, u"0"_s}).exitCode, 0);
    ASSERT_TRUE(activateWindow(*gtkWindow));
    const std::optional<AccessibleRef> entry = focusedField(*desktop.services);
    ASSERT_TRUE(entry) << "the widget factory starts with an entry focused";
    ASSERT_EQ(runTool(u"xdotool"_s, {u"key"_s, u"ctrl+a"_s, u"BackSpace"_s}).exitCode, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return accessibleText(*entry).isEmpty(); }, 5000));
    QRect entryBox;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !(entryBox = accessibleExtents(*entry)).isEmpty(); }, 5000));

    // The captured window on the right, so the card stands clear of the entry.
    PeerProcess peer(QString::fromUtf8(CORVALUME_FIXTURE_APP), {u"--title"_s, fixtureTitle, u"--size"_s, u"480x360"_s});
    const std::optional<quint32> peerWindow = peer.waitForWindow();
    ASSERT_TRUE(peerWindow);
    ASSERT_EQ(runTool(u"xdotool"_s, {u"windowmove"_s, QString::number(*peerWindow), u"1300"_s, u"400"_s}).exitCode, 0);
    ASSERT_TRUE(activateWindow(*peerWindow));
    ASSERT_TRUE(captureToRest(desktop));
    const std::optional<CaptureResult> capture = desktop.store.pendingCapture();
    ASSERT_TRUE(capture);
    ASSERT_FALSE(desktop.panel().geometry().intersects(entryBox));

    ASSERT_TRUE(drag(desktop.panel().geometry().center(), entryBox.center()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return accessibleText(*entry) == capture->contextText(); }, 5000))
        << "the entry holds: " << accessibleText(*entry).toStdString();
    EXPECT_FALSE(desktop.controller.isDragging());
}

}  // namespace
