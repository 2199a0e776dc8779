// Escape during a drag of the capture card, as people press it: with the button still down over another
// application that takes drops, from the XTest keyboard and from the X server's own keyboard device. The drag
// ends with no drop and the card comes back to rest, then lands, as after a drag nobody took; the application in
// front never gets the Escape. Let go without Escape, the same drag drops once. The drops, keys and button releases are
// what a GTK window that takes text and pictures writes down.
#include "ApplicationDriving.h"
#include "KeyPresses.h"

#include "Support/ScreenSpace.h"
#include "Windows/CaptureCardController.h"
#include "Windows/CaptureCardPanel.h"
#include "Windows/CaptureCardWindow.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <optional>

#include <gtest/gtest.h>

using namespace corvalume;
using namespace corvalume::desktop;
using namespace Qt::StringLiterals;

namespace {

// A GTK window that takes drops of text and pictures, as an editor does. It writes one JSON line to the file it
// is given for each drag that comes over it, each drop, each key press and each button release it gets.
const char dropLogScript[] = R"(
import json, sys, gi
gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk
log = open(sys.argv[1], "a", buffering=1)
def note(entry):
    log.write(json.dumps(entry) + "\n")
window = Gtk.Window(title="Drop log")
window.set_default_size(900, 600)
window.move(60, 120)
area = Gtk.EventBox()
area.add_events(Gdk.EventMask.BUTTON_PRESS_MASK | Gdk.EventMask.BUTTON_RELEASE_MASK)
window.add(area)
targets = [Gtk.TargetEntry.new(t, 0, i) for i, t in enumerate(["image/png", "text/plain;charset=utf-8", "UTF8_STRING"])]
area.drag_dest_set(Gtk.DestDefaults.ALL, targets, Gdk.DragAction.COPY)
over = [False]
def motion(widget, context, x, y, time):
    if not over[0]:
        over[0] = True
        note({"over": True})
    return False
def left(widget, context, time):
    over[0] = False
area.connect("drag-motion", motion)
area.connect("drag-leave", left)
area.connect("drag-data-received", lambda w, c, x, y, data, i, t: note({"drop": data.get_data_type().name()}))
area.connect("button-release-event", lambda w, e: note({"release": e.button}) or False)
window.connect("key-press-event", lambda w, e: note({"key": Gdk.keyval_name(e.keyval)}) or False)
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
)";

// How many lines of the log at `path` have `field` (with `value`, when given).
qsizetype loggedWith(const QString& path, const QString& field, const std::optional<QJsonValue>& value = {})
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    qsizetype count = 0;
    while (!file.atEnd()) {
        const QJsonObject entry = QJsonDocument::fromJson(file.readLine()).object();
        count += entry.contains(field) && (!value || entry.value(field) == *value);
    }
    return count;
}

// The log at `path`, for a failure's message.
std::string logText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().replace('\n', ' ').toStdString() : std::string();
}

// The store over every real service, the card wired to its hooks. A card rests 4 s before it lands: long enough
// for a drag to start, short enough to see it land after one.
struct EscapeDragDesk {
    EscapeDragDesk()
        : store(services->storeServices(), restingTiming())
        , controller(store, true, [] { return false; }, CaptureCardEnvironment::standard(store))
    {
        store.onPresentCard = [this](const CaptureResult& capture) { controller.present(capture); };
        store.onDismissCard = [this] { controller.dismiss(); };
        store.onLandCard = [this](std::function<void()> finish) { controller.landInShelf(std::move(finish)); };
    }
    ~EscapeDragDesk() { store.stop(); }

    static CaptureStore::Timing restingTiming()
    {
        CaptureStore::Timing timing;
        timing.landingPreviewDelay = std::chrono::seconds(4);
        return timing;
    }
    // The card on the root, as xdotool and the server have it.
    QRect card() { return qtOnRoot(QRectF(static_cast<CaptureCardWindow&>(controller.surface()).panel().geometry())); }
    bool cardRests()
    {
        const CaptureCardPanel& panel = static_cast<CaptureCardWindow&>(controller.surface()).panel();
        return controller.phase() == u"preview"_s && !controller.isDragging() && panel.isVisible()
            && panel.geometry() == ScreenSpace::current().toQtWindow(controller.previewFrame());
    }

    std::unique_ptr<AppServices> services = realServices();
    CaptureStore store;
    CaptureCardController controller;
};

// xdotool's steps for the button down at `from` and the pointer moved to `to` in 20 steps 30 ms apart, as XDND
// needs.
QStringList pressAndMove(QPoint from, QPoint to)
{
    QStringList steps{u"mousemove"_s, QString::number(from.x()), QString::number(from.y()), u"mousedown"_s, u"1"_s};
    for (int i = 1; i <= 20; ++i) {
        const QPoint at = from + (to - from) * i / 20;
        steps << u"sleep"_s << u"0.03"_s << u"mousemove"_s << QString::number(at.x()) << QString::number(at.y());
    }
    return steps;
}

// A drag of the card runs its own event loop inside the test's waits, from the moment the pointer has moved
// with the button down until the drag ends: what the user does during the drag is done from the event loop,
// and never waits in a loop of its own there. Such a wait runs every deferred deletion at once, the drag's
// own among them once Escape cancelled it, while the drag's loop still uses it.
// The button goes down on the card and the pointer moves over the drop window; once the window has seen the
// drag come over it, `then` runs.
class DragOverTheWindow {
public:
    DragOverTheWindow(QPoint from, QPoint to, std::function<bool()> isOver, std::function<void()> then)
    {
        QObject::connect(&m_steps, &QTimer::timeout, [this, isOver = std::move(isOver), then = std::move(then)] {
            if (m_mouse.state() != QProcess::NotRunning || !isOver())
                return;
            m_steps.stop();
            then();
            m_done = true;
        });
        m_steps.start(20);
        m_mouse.start(u"xdotool"_s, pressAndMove(from, to));
    }
    bool done() const { return m_done; }

private:
    QTimer m_steps;
    QProcess m_mouse;
    bool m_done = false;
};

TEST(CardDragEscape, EscapeFromAnyKeyboardCancelsTheDragAndTheCardGoesOnAsIfNobodyTookIt)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString log = folder.filePath(u"drops.jsonl"_s);
    PeerProcess target(u"/usr/bin/python3"_s, {u"-c"_s, QString::fromUtf8(dropLogScript), log});
    const std::optional<quint32> targetWindow = target.waitForWindow();
    ASSERT_TRUE(targetWindow);
    ASSERT_TRUE(activateWindow(*targetWindow));

    // The window in front is captured; its card rests over it.
    EscapeDragDesk desk;
    desk.store.start();
    const auto capture = [&] {
        desk.store.captureFrontmost();
        return QTest::qWaitFor([&] { return desk.cardRests() && !desk.store.isCapturing(); },
                               bound::ms(bound::reaction));
    };
    ASSERT_TRUE(capture()) << "no card at rest";
    const std::optional<QUuid> id = desk.controller.captureID();
    ASSERT_TRUE(id);
    const QRect over = serverWindow(*targetWindow).geometry;
    const QRect card = desk.card();
    // Dropped in the window, beside the card (which hides while it is dragged).
    const QPoint dropAt(std::max(over.left() + 40, card.left() - 120), card.center().y());
    ASSERT_TRUE(over.contains(dropAt) && !card.contains(dropAt));
    const auto release = qScopeGuard([] { xdotool({u"mouseup"_s, u"1"_s}); });

    for (const KeySource source : {KeySource::xtest, KeySource::keyboard}) {
        SCOPED_TRACE(source == KeySource::xtest ? "Escape through XTest" : "Escape from the server's keyboard");
        const qsizetype overBefore = loggedWith(log, u"over"_s);
        const qsizetype releasesBefore = loggedWith(log, u"release"_s);
        bool dragged = false;
        const QMetaObject::Connection watch = QObject::connect(&desk.store, &CaptureStore::isDraggingCardChanged,
                                                               [&] { dragged |= desk.store.isDraggingCard(); });
        {
            // Should the drag go on after Escape, the button is let go after a while, so that the test fails
            // rather than waits for ever.
            QTimer giveUp;
            giveUp.setSingleShot(true);
            QObject::connect(&giveUp, &QTimer::timeout, [] { xdotool({u"mouseup"_s, u"1"_s}); });
            // Escape goes down, and up a moment later, each from the event loop.
            QTimer letGoOfEscape;
            letGoOfEscape.setSingleShot(true);
            bool pressed = false;
            bool released = false;
            QObject::connect(&letGoOfEscape, &QTimer::timeout,
                             [&] { released = sendKey("Escape", false, source); });
            const DragOverTheWindow escape(desk.card().center(), dropAt,
                                           [&] { return loggedWith(log, u"over"_s) > overBefore; },
                                           [&] {
                                               pressed = sendKey("Escape", true, source);
                                               letGoOfEscape.start(25);
                                               giveUp.start(bound::ms(bound::reaction));
                                           });
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return escape.done() && released && !desk.store.isDraggingCard(); }, bound::ms(bound::reaction)))
                << "the drag goes on after Escape";
            ASSERT_TRUE(pressed);
            ASSERT_TRUE(released);
        }
        QObject::disconnect(watch);
        ASSERT_TRUE(dragged) << "no drag";
        ASSERT_TRUE(xdotool({u"mouseup"_s, u"1"_s}));
        // The release goes to the window under the pointer, as after any drag that ended; a drop would have
        // come before it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return loggedWith(log, u"release"_s) > releasesBefore; },
                                    bound::ms(bound::reaction)))
            << "the window did not get the button's release";
        EXPECT_EQ(loggedWith(log, u"drop"_s), 0);
        EXPECT_EQ(loggedWith(log, u"key"_s, u"Escape"_s), 0) << "the application in front got the Escape";
        // As after a drag nobody took: the card back where it rested, its capture still waiting to land.
        EXPECT_TRUE(QTest::qWaitFor([&] { return desk.cardRests(); }, bound::ms(bound::reaction)))
            << "the card did not come back";
        EXPECT_EQ(desk.controller.captureID(), id);
        EXPECT_TRUE(desk.store.pendingCapture().has_value());
        EXPECT_TRUE(desk.store.captures().empty());
    }
    // ... and then it lands on the shelf.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !desk.store.captures().empty(); }, bound::ms(bound::reaction)))
        << "the card did not land";
    EXPECT_EQ(desk.store.captures().front().id, id);

    // Let go without Escape, a new card: one drop, and the card is taken.
    ASSERT_TRUE(QTest::qWaitFor([&] { return desk.controller.phase() == u"idle"_s; }, bound::ms(bound::reaction)));
    ASSERT_TRUE(capture()) << "no second card at rest";
    const qsizetype overBefore = loggedWith(log, u"over"_s);
    const DragOverTheWindow letGo(desk.card().center(), dropAt, [&] { return loggedWith(log, u"over"_s) > overBefore; },
                                  [] { xdotool({u"mouseup"_s, u"1"_s}); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return letGo.done() && !desk.store.isDraggingCard(); },
                                bound::ms(bound::reaction)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return loggedWith(log, u"drop"_s) > 0; }, bound::ms(bound::reaction)))
        << "no drop: " << logText(log);
    EXPECT_TRUE(QTest::qWaitFor([&] { return desk.store.captures().size() == 2; }, bound::ms(bound::reaction)));
    EXPECT_EQ(loggedWith(log, u"drop"_s), 1);
}

}  // namespace
