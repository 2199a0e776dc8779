// The capture card on the virtual desktop, over a real application's window: it shows over the captured
// window, flies into the notch and leaves the capture on the shelf (with and without a compositor);
// Escape dismisses it; an xdotool drag of its screenshot onto a drop target lands it, one that nobody takes
// sends the drag's image back to the card and then brings the card back where it rested, as the X server
// shows them, and one into a GTK text entry pastes the capture's context text there, also when the entry's
// application answers only after the drag was let go, while one let go over an entry whose application
// never answers goes back to the card once the card has waited its patience. Screenshots of the entrance,
// the preview and the flight, and a strip of the image going back, are saved in the build folder.
#include "ApplicationDriving.h"
#include "DesktopSupport.h"
#include "PictureStrip.h"
#include "WindowFollower.h"

#include "Platform/AccessibleFocusLookup.h"
#include "Platform/Linux/XcbDropWhereLetGo.h"
#include "Platform/PasteboardType.h"
#include "Presentation/CaptureCardGeometry.h"
#include "Support/ScreenSpace.h"
#include "Windows/CaptureCardController.h"
#include "Windows/CaptureCardPanel.h"
#include "Windows/CaptureCardWindow.h"

#include <QAbstractNativeEventFilter>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <QScreen>
#include <QTest>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <iterator>
#include <memory>
#include <utility>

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

// The store over every real service, the card wired to its hooks, its drags run by `dropping`.
struct Desktop {
    explicit Desktop(bool compositing, CaptureStore::Timing timing = {}, XcbDropWhereLetGo dropping = {})
        : store(services->storeServices(), timing)
        , controller(store, true, [] { return false; },
                     CaptureCardEnvironment::standard(store, [compositing] { return compositing; }, {}, {},
                                                      dropping))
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
    return waitFor([&] { return desktop.controller.captureID().has_value(); }, bound::reaction);
}

// A timing in which the card rests until the test moves it.
CaptureStore::Timing slowLanding()
{
    CaptureStore::Timing slow;
    slow.landingPreviewDelay = std::chrono::seconds(30);
    return slow;
}

// picom drawing the desktop while the result lives, when `compositing`.
std::optional<PeerProcess> compositorWhen(bool compositing)
{
    if (!compositing)
        return std::nullopt;
    return std::optional<PeerProcess>(std::in_place, u"picom"_s,
                                      QStringList{u"--backend"_s, u"xrender"_s, u"--no-fading-openclose"_s});
}

// Captures the front window and waits until its card rests, showing the completed capture.
bool captureToRest(Desktop& desktop)
{
    return startCapture(desktop) && waitFor([&] {
        return desktop.controller.phase() == u"preview"_s && !desktop.store.isCapturing();
    }, bound::reaction);
}

class CaptureCardDesktop : public ::testing::TestWithParam<bool> {};

TEST_P(CaptureCardDesktop, ShowsOverTheWindowThenLandsInTheNotch)
{
    const bool compositing = GetParam();
    const std::optional<PeerProcess> compositor = compositorWhen(compositing);
    Peer peer;
    ASSERT_TRUE(peer.window && activateWindow(*peer.window));

    Desktop desktop(compositing);
    desktop.store.setOpenShelfAfterCapture(false);  // no notch panel here: the card vanishes into the notch
    ASSERT_TRUE(startCapture(desktop)) << (desktop.store.statusMessage() ? desktop.store.statusMessage()->toStdString() : "");
    const QString suffix = compositing ? u"-composited"_s : QString();
    saveScreenNamed(u"capture-card-entrance"_s + suffix);

    ASSERT_TRUE(waitFor([&] { return desktop.controller.phase() == u"preview"_s; }, bound::reaction));
    EXPECT_TRUE(desktop.panel().isVisible());
    const QRect expected = ScreenSpace::current().toQtWindow(desktop.controller.previewFrame());
    EXPECT_EQ(desktop.panel().geometry(), expected);
    const std::optional<CaptureResult> pending = desktop.store.pendingCapture();
    ASSERT_TRUE(pending && pending->sourceWindowFrame);
    EXPECT_TRUE(QRectF(expected).intersects(*pending->sourceWindowFrame)) << "the card stands over the window";
    saveScreenNamed(u"capture-card-preview"_s + suffix);

    ASSERT_TRUE(waitFor([&] { return desktop.controller.phase() == u"flight"_s; }, bound::reaction));
    QTest::qWait(200);
    saveScreenNamed(u"capture-card-flight"_s + suffix);

    ASSERT_TRUE(waitFor([&] { return !desktop.store.captures().empty(); }, bound::reaction));
    EXPECT_EQ(desktop.store.captures().front().id, pending->id);
    ASSERT_TRUE(waitFor([&] { return desktop.controller.phase() == u"idle"_s; }, bound::reaction));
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
    ASSERT_TRUE(waitFor([&] { return desktop.panel().isActiveWindow(); }, bound::windowActive));
    ASSERT_EQ(runTool(u"xdotool"_s, {u"key"_s, u"Escape"_s}).exitCode, 0);
    ASSERT_TRUE(waitFor([&] { return !desktop.store.pendingCapture(); }, bound::reaction));
    EXPECT_TRUE(desktop.store.captures().empty());
    EXPECT_FALSE(desktop.panel().isVisible());
}

// The focused field of the front application, as assisted paste finds it.
std::optional<AccessibleRef> focusedField(AppServices& services)
{
    std::optional<AccessibleRef> field;
    const bool found = waitFor(
        [&] {
            // Shared with the callback, which may answer after this wait has given up.
            auto answer = std::make_shared<std::optional<std::optional<AssistedPasteTarget>>>();
            services.assistedPasteEnvironment.currentTarget(
                [answer](std::optional<AssistedPasteTarget> target) { *answer = std::move(target); });
            if (!waitFor([&] { return answer->has_value(); }, bound::accessibleAnswers) || !answer->value())
                return false;
            field = answer->value()->focusIdentity.value<AccessibleFocusIdentity>().element;
            return true;
        }, bound::accessibleAnswers);
    return found ? field : std::nullopt;
}

// Runs `released` once, as the X server's word that a mouse button went up reaches this application and
// before the application has handled it: through XInput 2, as Qt reads the pointer where the server has
// it, or as a core event.
class ReleaseWatch final : public QAbstractNativeEventFilter {
public:
    explicit ReleaseWatch(std::function<void()> released) : m_released(std::move(released))
    {
        auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        const xcb_query_extension_reply_t* input
            = x11 && x11->connection() ? xcb_get_extension_data(x11->connection(), &xcb_input_id) : nullptr;
        if (input && input->present)
            m_inputOpcode = input->major_opcode;
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~ReleaseWatch() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
    ReleaseWatch(const ReleaseWatch&) = delete;
    ReleaseWatch& operator=(const ReleaseWatch&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t" || !m_released)
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
        const quint8 kind = event->response_type & 0x7f;
        if (kind == XCB_BUTTON_RELEASE
            || (kind == XCB_GE_GENERIC && m_inputOpcode && generic->extension == *m_inputOpcode
                && generic->event_type == XCB_INPUT_BUTTON_RELEASE))
            std::exchange(m_released, {})();
        return false;
    }

private:
    std::function<void()> m_released;
    std::optional<quint8> m_inputOpcode;
};

// Drags with the left button from `from` to `to` in 20 steps 30 ms apart, as XDND needs, and waits for
// the release; `released` runs as the release reaches this application, before the drag has seen it
// (inside the drag's own event loop, inside this wait).
bool drag(QPoint from, QPoint to, std::function<void()> released = {})
{
    QStringList steps{u"mousemove"_s, QString::number(from.x()), QString::number(from.y()), u"mousedown"_s, u"1"_s};
    for (int i = 1; i <= 20; ++i) {
        const QPoint at = from + (to - from) * i / 20;
        steps << u"sleep"_s << u"0.03"_s << u"mousemove"_s << QString::number(at.x()) << QString::number(at.y());
    }
    steps << u"sleep"_s << u"0.1"_s << u"mouseup"_s << u"1"_s;
    std::optional<ReleaseWatch> watch;
    if (released)
        watch.emplace(std::move(released));
    QProcess xdotool;
    xdotool.start(u"xdotool"_s, steps);
    return waitFor([&] { return xdotool.state() == QProcess::NotRunning; }, bound::processEnds)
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
    ASSERT_TRUE(waitFor([&] { return !desktop.store.captures().empty(); }, bound::reaction));
    EXPECT_EQ(desktop.store.captures().front().id, id);
    EXPECT_FALSE(desktop.controller.isDragging());
    EXPECT_FALSE(desktop.panel().isVisible());
}

std::string rectText(const QRect& r)
{
    return QStringLiteral("(%1, %2, %3 x %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

double distanceBetween(QPoint a, QPoint b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

// The share (0 to 1) of the pixels of `frame` whose colour differs between `a` and `b` by more than a
// rounding's worth in some channel; 1 when either picture is missing.
double changedShare(const QImage& a, const QImage& b, const QRect& frame)
{
    const QRect inside = frame & a.rect() & b.rect();
    if (a.isNull() || b.isNull() || inside.isEmpty())
        return 1;
    int changed = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            changed += std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                 std::abs(qBlue(p) - qBlue(q))}) > 24;
        }
    }
    return double(changed) / (double(inside.width()) * inside.height());
}

class CaptureCardDesktopSlideBack : public ::testing::TestWithParam<bool> {};

TEST_P(CaptureCardDesktopSlideBack, ADragNobodyTakesSlidesBackThenTheCardRestsWhereItWas)
{
    using screens::WindowFollower;
    const bool compositing = GetParam();
    const std::optional<PeerProcess> compositor = compositorWhen(compositing);
    Peer peer;
    ASSERT_TRUE(peer.window && activateWindow(*peer.window));
    Desktop desktop(compositing, slowLanding());
    ASSERT_TRUE(captureToRest(desktop));
    const quint32 card = quint32(desktop.panel().winId());
    // Everything here is in root pixels, as the server and xdotool have them.
    const QRect rest = qtOnRoot(QRectF(ScreenSpace::current().toQtWindow(desktop.controller.previewFrame())));
    const QRect screen = qtOnRoot(QRectF(QGuiApplication::primaryScreen()->geometry()));
    const double slack = 1.5 * QGuiApplication::primaryScreen()->devicePixelRatio();
    // The card and the drag's image as the server shows them, in the order it changed them.
    WindowFollower windows(QCoreApplication::applicationPid(),
                           {u"Corvalume capture preview"_s, u"Corvalume drag image"_s});
    ASSERT_TRUE(waitFor([&] { return windows.isFollowing(); }, bound::reaction)) << "no connection to the X server";

    // Grabbed in the middle of the card, dropped low on the right on the bare desktop, where no window
    // takes drops; pictures of everything between from the image's first move.
    const QPoint grabbed = rest.center();
    const QPoint reach(screen.width() / 7, screen.height() / 7);
    const QPoint dropped = screen.bottomRight() - reach;
    const QRect area = (rest | QRect(dropped - reach, dropped + reach)) & screen;
    const QRect restInArea = rest.translated(-area.topLeft());
    // The card at rest as the screen shows it, once two pictures in a row agree: a compositor draws the
    // card's last frame a moment after it has come to rest, on a busy machine seconds after.
    QImage resting = WindowFollower::grab(area);
    ASSERT_TRUE(waitFor([&] {
        const QImage previous = std::exchange(resting, WindowFollower::grab(area));
        return changedShare(previous, resting, restInArea) == 0;
    }, bound::pictureSettles)) << "the card at rest does not hold still on the screen";
    windows.grabWhenMoved(area);
    bool dragged = false;
    QObject::connect(&desktop.store, &CaptureStore::isDraggingCardChanged,
                     [&] { dragged |= desktop.store.isDraggingCard(); });
    ASSERT_TRUE(drag(grabbed, dropped));

    // The card comes back where it rested once the image has gone back and been unmapped.
    std::vector<WindowFollower::Change> image;
    std::optional<WindowFollower::Change> cardBack;
    const bool settled = waitFor([&] {
        image.clear();
        cardBack.reset();
        bool cardLeft = false;
        for (const WindowFollower::Change& change : windows.changes()) {
            if (change.window != card) {
                if (cardLeft && !cardBack)
                    image.push_back(change);
            } else if (!change.mapped) {
                cardLeft = true;
            } else if (cardLeft && !cardBack) {
                cardBack = change;
            }
        }
        return cardBack.has_value();
    }, bound::reaction);
    // And it shows again as it rested: the server maps it at once, a compositor draws it a moment later,
    // which on a busy machine may be seconds.
    double changed = 1;
    QImage back;
    const bool drawnBack = settled && waitFor([&] {
        back = WindowFollower::grab(area);
        changed = changedShare(resting, back, restInArea);
        return changed < 0.1;
    }, bound::pictureSettles);
    windows.stopGrabbing();
    ASSERT_TRUE(dragged) << "no drag";
    ASSERT_TRUE(settled) << "the card's window was not mapped again after the drag";
    EXPECT_TRUE(drawnBack) << "the card is mapped again, but " << int(changed * 100)
                           << " % of its pixels differ from the card at rest";
    EXPECT_EQ(cardBack->geometry, rest) << "the card comes back at " << rectText(cardBack->geometry)
                                        << ", not where it rested, " << rectText(rest);
    EXPECT_FALSE(desktop.controller.isDragging());
    EXPECT_TRUE(desktop.store.pendingCapture().has_value());
    EXPECT_TRUE(desktop.store.captures().empty());

    // Before that, the image's window: shown under the pointer where the drag was let go, moving from there
    // back to where the card held it, holding on to the image where it was grabbed, then unmapped.
    std::vector<QRect> frames;
    for (const WindowFollower::Change& change : image) {
        if (change.mapped)
            frames.push_back(change.geometry);
    }
    ASSERT_FALSE(frames.empty()) << "no window showed the drag's image";
    ASSERT_FALSE(image.back().mapped) << "the image's window is still mapped as the card comes back";
    const QRect first = frames.front();
    const QRect last = frames.back();
    EXPECT_TRUE(first.contains(dropped)) << "the image first shows at " << rectText(first);
    EXPECT_TRUE(rest.contains(last)) << "the image ends at " << rectText(last) << ", off the card "
                                     << rectText(rest);
    EXPECT_LE(distanceBetween(grabbed - last.topLeft(), dropped - first.topLeft()), slack)
        << "the image comes back to another place than where it was grabbed";
    EXPECT_TRUE(std::ranges::all_of(frames, [&](const QRect& frame) { return frame.size() == first.size(); }));
    const auto left = [&](const QRect& frame) { return distanceBetween(frame.topLeft(), last.topLeft()); };
    const auto grows
        = std::ranges::adjacent_find(frames, [&](const QRect& a, const QRect& b) { return left(b) > left(a); });
    EXPECT_TRUE(grows == frames.end()) << "the image moves away from the card, from " << rectText(*grows) << " to "
                                       << rectText(*std::next(grows));
    EXPECT_TRUE(std::ranges::any_of(frames, [&](const QRect& frame) {
        return left(frame) > 0.2 * left(first) && left(frame) < 0.8 * left(first);
    })) << "the image jumps from where it was let go to the card";

    std::vector<screens::StripFrame> pictures{{resting, u"resting"_s}};
    std::ranges::copy(screens::spreadFrames(windows.pictures(), cardBack->time, 8), std::back_inserter(pictures));
    pictures.push_back({back, u"the card back"_s});
    const QDir folder(QString::fromUtf8(CORVALUME_BINARY_DIR) + u"/acceptance"_s);
    ASSERT_TRUE(folder.mkpath(u"."_s));
    const QString name = compositing ? u"card-drag-slide-back-composited.png"_s : u"card-drag-slide-back.png"_s;
    EXPECT_TRUE(screens::strip(pictures).save(folder.filePath(name)));
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutCompositor, CaptureCardDesktopSlideBack, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "picom" : "plain"; });

// An emptied GTK entry on the left, and the card of a capture of a window on the right, resting clear of it;
// a drag of the card let go over the entry waits `answerPatience` for each answer of the entry's application.
struct GtkDrop {
    explicit GtkDrop(std::chrono::milliseconds answerPatience = XcbDropWhereLetGo().answerPatience)
        : desktop(false, slowLanding(), {answerPatience})
    {
    }

    void setUp()
    {
        // Both windows shown before the entry is given the keys: the window manager gives the keyboard to a
        // window as it maps, which on a busy machine may be long after its program started.
        const std::optional<quint32> gtkWindow = gtk.waitForWindow();
        const std::optional<quint32> peerWindow = peer.waitForWindow();
        ASSERT_TRUE(gtkWindow && peerWindow);
        ASSERT_EQ(runTool(u"xdotool"_s, {u"windowmove"_s, QString::number(*gtkWindow), u"0"_s, u"0"_s}).exitCode, 0);
        ASSERT_TRUE(activateWindow(*gtkWindow));
        entry = focusedField(*desktop.services);
        ASSERT_TRUE(entry) << "the widget factory starts with an entry focused";
        ASSERT_EQ(runTool(u"xdotool"_s, {u"key"_s, u"ctrl+a"_s, u"BackSpace"_s}).exitCode, 0);
        QString left;
        ASSERT_TRUE(waitFor([&] { return (left = accessibleText(*entry)).isEmpty(); }, bound::accessibleAnswers))
            << "the entry still holds: " << left.toStdString();
        ASSERT_TRUE(waitFor([&] { return !(entryBox = accessibleExtents(*entry)).isEmpty(); },
                            bound::accessibleAnswers));

        ASSERT_EQ(
            runTool(u"xdotool"_s, {u"windowmove"_s, QString::number(*peerWindow), u"1300"_s, u"400"_s}).exitCode, 0);
        ASSERT_TRUE(activateWindow(*peerWindow));
        ASSERT_TRUE(captureToRest(desktop));
        capture = desktop.store.pendingCapture();
        ASSERT_TRUE(capture);
        ASSERT_FALSE(desktop.panel().geometry().intersects(entryBox));
    }

    // Whether the entry comes to hold the capture's context text. The entry asks the card for the text over
    // the drop's selection, which an instrumented build on a busy machine answers slowly.
    ::testing::AssertionResult entryHoldsTheContextText()
    {
        if (waitFor([&] { return accessibleText(*entry) == capture->contextText(); }, bound::accessibleAnswers))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the entry holds: " << accessibleText(*entry).toStdString();
    }

    Desktop desktop;
    PeerProcess gtk{u"gtk3-widget-factory"_s, {}};
    PeerProcess peer{QString::fromUtf8(CORVALUME_FIXTURE_APP), {u"--title"_s, fixtureTitle, u"--size"_s, u"480x360"_s}};
    std::optional<AccessibleRef> entry;
    QRect entryBox;
    std::optional<CaptureResult> capture;
};

TEST(CaptureCardDesktopDrag, DraggingTheScreenshotIntoAGtkEntryPastesTheContextText)
{
    GtkDrop drop;
    ASSERT_NO_FATAL_FAILURE(drop.setUp());
    ASSERT_TRUE(drag(drop.desktop.panel().geometry().center(), drop.entryBox.center()));
    EXPECT_TRUE(drop.entryHoldsTheContextText());
    EXPECT_FALSE(drop.desktop.controller.isDragging());
}

// The drag is let go over the entry while the entry's application is stopped, so before it has said that it
// takes the drag there, as on a busy machine where the application answers late.
struct LateAnswer {
    const char* name;
    // The application goes on as the release reaches the card, and answers; or only once the drag has ended.
    bool answers;
    // How long the card waits for each of its answers: as long as a busy machine may take to answer, or a
    // moment, for the application that never does.
    std::chrono::milliseconds answerPatience;
};

// Named in test output by its name alone.
void PrintTo(const LateAnswer& row, std::ostream* os)
{
    *os << row.name;
}

class CaptureCardDesktopLateAnswer : public ::testing::TestWithParam<LateAnswer> {};

TEST_P(CaptureCardDesktopLateAnswer, LetGoBeforeTheEntrysApplicationAnswers)
{
    const LateAnswer& row = GetParam();
    GtkDrop drop(row.answerPatience);
    ASSERT_NO_FATAL_FAILURE(drop.setUp());
    ASSERT_TRUE(drop.gtk.signal(SIGSTOP));
    bool resumed = false;
    QElapsedTimer sinceRelease;
    const bool dragged = drag(drop.desktop.panel().geometry().center(), drop.entryBox.center(), [&] {
        sinceRelease.start();
        resumed = row.answers && drop.gtk.signal(SIGCONT);
    });
    const bool ended = waitFor([&] { return !drop.desktop.controller.isDragging(); }, bound::reaction);
    const std::chrono::milliseconds held(sinceRelease.isValid() ? sinceRelease.elapsed() : 0);
    ASSERT_TRUE(resumed || drop.gtk.signal(SIGCONT));
    ASSERT_TRUE(dragged);
    ASSERT_TRUE(sinceRelease.isValid()) << "the release did not reach the card";
    ASSERT_TRUE(ended) << "the drag still runs";
    if (row.answers) {
        // It still drops where it was let go.
        EXPECT_TRUE(drop.entryHoldsTheContextText());
        return;
    }
    // Given up once the card has waited its patience (a timer may fire a twentieth early), the image goes
    // back and the card rests again with its capture.
    EXPECT_GE(held, row.answerPatience * 9 / 10) << "the card gave up after " << held.count() << " ms";
    EXPECT_TRUE(drop.desktop.panel().isVisible());
    const std::optional<CaptureResult> pending = drop.desktop.store.pendingCapture();
    EXPECT_TRUE(pending && pending->id == drop.capture->id) << "the card no longer holds its capture";
    EXPECT_TRUE(drop.desktop.store.captures().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, CaptureCardDesktopLateAnswer,
    ::testing::Values(LateAnswer{"ItStillDropsThereOnceItAnswers", true, bound::reaction},
                      LateAnswer{"ItGoesBackAfterThePatienceWhenItNeverAnswers", false, std::chrono::seconds(2)}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
