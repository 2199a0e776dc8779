// Assisted paste through a remote desktop, as people use one: x11vnc serves the test's desktop, the TigerVNC
// viewer shows it in a second X display of the test's own, and Ctrl+V is held down in the viewer. x11vnc turns
// the desktop's autorepeat off while a viewer is connected; the viewer repeats a held key by itself and x11vnc
// passes each repeat on as one more press of V. A short press and a long one each give one picture, then the
// text once, in a GTK text view that takes pictures and text and writes down every paste it gets; into one that
// assisted paste cannot see into, a long press gives one regular paste, also when the application is busy for a
// while right after it. And the keys the user presses and holds while a paste cycle runs are as they hold them
// afterwards, on every keyboard.
#include "DesktopSupport.h"
#include "KeyPresses.h"
#include "ShortcutCapture.h"

#include "Platform/AccessibleFocusLookup.h"
#include "Platform/Linux/XcbConnection.h"
#include "Platform/Linux/XcbPasteKeyboard.h"
#include "Services/CaptureClipboardService.h"
#include "Support/ScreenshotImage.h"

#include <QBuffer>
#include <QFile>
#include <QScopeGuard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

using namespace corvalume;
using namespace corvalume::desktop;
using namespace Qt::StringLiterals;

namespace {

// A GTK text view that takes pictures and text, as a word processor does. It writes one JSON line per paste it
// makes (a picture's size, or the text), per press of Ctrl+V or F9 that reaches it, and per letter typed without
// Ctrl, to the file it is given.
const char pasteLogViewScript[] = R"(
import json, sys, gi
gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk
log = open(sys.argv[1], "a", buffering=1)
def note(entry):
    log.write(json.dumps(entry) + "\n")
window = Gtk.Window(title="Paste log")
window.set_default_size(500, 300)
view = Gtk.TextView()
window.add(view)
clipboard = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD)
def pressed(widget, event):
    name = Gdk.keyval_name(event.keyval)
    control = event.state & Gdk.ModifierType.CONTROL_MASK
    if name == "F9" or (name == "v" and control):
        note({"key": name})
    elif len(name) == 1 and not control:
        note({"typed": name})
    return False
def paste(widget):
    widget.stop_emission_by_name("paste-clipboard")
    buffer = widget.get_buffer()
    picture = clipboard.wait_for_image() if clipboard.wait_is_image_available() else None
    if picture is not None:
        buffer.insert_pixbuf(buffer.get_iter_at_mark(buffer.get_insert()), picture)
        note({"picture": [picture.get_width(), picture.get_height()]})
        return
    text = clipboard.wait_for_text()
    if text is not None:
        buffer.insert_at_cursor(text)
    note({"text": text})
view.connect("key-press-event", pressed)
view.connect("paste-clipboard", paste)
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
)";

// What the text view wrote down, line by line.
std::vector<QJsonObject> pasteLog(const QString& path)
{
    std::vector<QJsonObject> entries;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        if (line.endsWith('\n'))
            entries.push_back(QJsonDocument::fromJson(line).object());
    }
    return entries;
}

QString describe(const std::vector<QJsonObject>& entries)
{
    QStringList lines;
    for (const QJsonObject& entry : entries)
        lines << QString::fromUtf8(QJsonDocument(entry).toJson(QJsonDocument::Compact)).left(80);
    return lines.join(u" | "_s);
}

// Whether the X server of `display` (empty: $DISPLAY) repeats held keys.
std::optional<bool> autorepeatOn(const QByteArray& display = {})
{
    XcbConnection x(display);
    if (!x.isValid())
        return std::nullopt;
    XcbReply<xcb_get_keyboard_control_reply_t> control(
        xcb_get_keyboard_control_reply(x.get(), xcb_get_keyboard_control(x.get()), nullptr));
    if (!control)
        return std::nullopt;
    return control->global_auto_repeat == XCB_AUTO_REPEAT_MODE_ON;
}

void setAutorepeat(bool on)
{
    XcbConnection x;
    if (!x.isValid())
        return;
    const uint32_t mode = on ? XCB_AUTO_REPEAT_MODE_ON : XCB_AUTO_REPEAT_MODE_OFF;
    XcbReply<xcb_generic_error_t> error(
        xcb_request_check(x.get(), xcb_change_keyboard_control_checked(x.get(), XCB_KB_AUTO_REPEAT_MODE, &mode)));
}

// The desktop's autorepeat comes back as it was, however the test ends.
class AutorepeatKept {
public:
    AutorepeatKept() : m_on(autorepeatOn().value_or(true)) {}
    ~AutorepeatKept() { setAutorepeat(m_on); }
    AutorepeatKept(const AutorepeatKept&) = delete;
    AutorepeatKept& operator=(const AutorepeatKept&) = delete;

private:
    bool m_on;
};

// The TigerVNC viewer's window on `display`: the one viewable window there.
std::optional<quint32> viewerWindow(const QByteArray& display)
{
    XcbConnection x(display);
    if (!x.isValid())
        return std::nullopt;
    for (quint32 window : childWindows(x, x.root())) {
        const ServerWindow seen = serverWindow(x, window);
        if (seen.viewable && seen.geometry.width() > 100)
            return window;
    }
    return std::nullopt;
}

bool focusWindow(const QByteArray& display, quint32 window)
{
    XcbConnection x(display);
    if (!x.isValid())
        return false;
    xcb_set_input_focus(x.get(), XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    XcbReply<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(x.get(), xcb_get_input_focus(x.get()), nullptr));
    return focus && focus->focus == window;
}

// An X server of the test's own (Xvfb), which writes its display number to `displayFile`. It does not reset
// when its last client goes: the test's own looks at it come and go, and a program connecting while it reset
// would find no display.
std::unique_ptr<PeerProcess> startXServer(const QString& displayFile)
{
    return std::make_unique<PeerProcess>(
        u"/bin/sh"_s,
        QStringList{u"-c"_s, u"exec Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>\"$0\""_s,
                    displayFile});
}

// The display of the X server that wrote `displayFile`, once it has written all of its number (the line
// ends); empty when it did not.
QByteArray displayOf(const QString& displayFile)
{
    QByteArray display;
    (void)QTest::qWaitFor([&] {
        QFile file(displayFile);
        const QByteArray line = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        display = line.endsWith('\n') && !line.trimmed().isEmpty() ? ':' + line.trimmed() : QByteArray();
        return !display.isEmpty();
    }, bound::ms(bound::processStarts));
    return display;
}

// Once the user has let go of every key: no key is down on the desktop's keyboard, nor on its XTest keyboard.
void expectNoKeyDown()
{
    const auto names = [](KeySource source) {
        std::string all;
        for (const std::string& key : keysDownOn(source).value_or(std::vector<std::string>{"(unread)"}))
            all += (all.empty() ? "" : " ") + key;
        return all;
    };
    EXPECT_EQ(names(KeySource::keyboard), "") << "down on the keyboard";
    EXPECT_EQ(names(KeySource::xtest), "") << "down on the XTest keyboard";
}

QByteArray remotePng()
{
    QImage image(320, 200, QImage::Format_RGB32);
    image.fill(Qt::darkYellow);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Puts the window of `view` in front, and waits until assisted paste finds the view's focused field there.
void focusAsTarget(AppServices& services, PeerProcess& view)
{
    const std::optional<quint32> viewWindow = view.waitForWindow();
    ASSERT_TRUE(viewWindow);
    ASSERT_TRUE(activateWindow(*viewWindow));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        std::optional<std::optional<AssistedPasteTarget>> answer;
        services.assistedPasteEnvironment.currentTarget([&](std::optional<AssistedPasteTarget> t) { answer = t; });
        return QTest::qWaitFor([&] { return answer.has_value(); },
                               bound::ms(bound::accessibleAnswers)) && answer->has_value()
            && answer->value().processIdentifier == qint32(view.pid());
    }, bound::ms(bound::accessibleAnswers))) << "the text view does not have the focus";
}

// Arms assisted paste for the copied shot, lets `press` happen, and reads what reached the text view that
// logs to `log`: the pastes it made, from the press to F9, which `mark` sends the way the press came.
class PasteLogReader {
public:
    explicit PasteLogReader(AppServices& services) : m_services(services)
    {
        m_services.assistedPaste.onResult = [this](const AssistedPasteResult& result) {
            results.push_back(result);
            // The application busy with something else right after its paste, before it reads what the X
            // server says of the keys it posted.
            std::this_thread::sleep_for(busyAfterResult);
        };
        capture.appName = u"Notes"_s;
        capture.windowTitle = u"Remote draft"_s;
        capture.accessibilityText = u"pasted through the remote desktop 58"_s;
        capture.pngData = remotePng();
        item = CaptureClipboardService::makeItem(capture);
    }

    void pasteWith(const QString& log, const std::function<bool()>& press, const std::function<bool()>& mark,
                   std::vector<QJsonObject>& pastes)
    {
        const size_t before = pasteLog(log).size();
        results.clear();
        m_services.clipboard.clearContents();
        ASSERT_TRUE(m_services.clipboard.write(item));
        ASSERT_TRUE(m_services.assistedPaste.arm(capture, ScreenshotImage::prepare(*capture.pngData),
                                                 m_services.clipboard));
        ASSERT_TRUE(press());
        // As long as the cycle's own bounds let it run.
        const auto bound = m_services.assistedPaste.timing().longestCycle(1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !results.empty() && !m_services.assistedPaste.isPasting(); },
                                    int(std::chrono::duration_cast<std::chrono::milliseconds>(bound).count())));
        // F9 comes after everything the press sent; once it has arrived, every Ctrl+V that reached the text
        // view has been pasted.
        ASSERT_TRUE(mark());
        const bool settled = QTest::qWaitFor([&] {
            const std::vector<QJsonObject> entries = pasteLog(log);
            pastes.clear();
            qsizetype presses = 0;
            bool marked = false;
            for (size_t i = before; i < entries.size(); ++i) {
                const QString key = entries[i].value(u"key"_s).toString();
                marked = marked || key == u"F9"_s;
                presses += key == u"v"_s;
                if (!entries[i].contains(u"key"_s))
                    pastes.push_back(entries[i]);
            }
            return marked && qsizetype(pastes.size()) == presses;
        }, bound::ms(bound::reaction));
        ASSERT_TRUE(settled) << describe(pasteLog(log)).toStdString();
    }

    // One picture, then the text once, and the copied shot back.
    void expectOnePictureThenTheText(const std::vector<QJsonObject>& pastes)
    {
        EXPECT_EQ(pastes, (std::vector{picture, QJsonObject{{u"text"_s, capture.contextText()}}}))
            << describe(pastes).toStdString();
        expectResult(AssistedPasteResult::eventsSent());
    }
    void expectResult(const AssistedPasteResult& result)
    {
        EXPECT_EQ(results, std::vector{result})
            << (results.empty() ? std::string() : results.front().message().toStdString());
        EXPECT_EQ(m_services.clipboard.currentItem(), item) << "the copied shot is back";
    }

    const QJsonObject picture{{u"picture"_s, QJsonArray{320, 200}}};

    std::chrono::milliseconds busyAfterResult{0};
    CaptureResult capture;
    PasteboardItem item;
    std::vector<AssistedPasteResult> results;

private:
    AppServices& m_services;
};

TEST(RemoteDesktopPaste, AHeldCtrlVGivesOnePictureThenTheTextOnceHoweverItRepeats)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString logPath = folder.filePath(u"pastes.jsonl"_s);
    std::unique_ptr<AppServices> services = realServices();
    ASSERT_TRUE(services->assistedPasteEnvironment.isAvailable());
    PasteLogReader reader(*services);

    // The destination, in front on the test's desktop, its text view focused.
    PeerProcess view(u"/usr/bin/python3"_s, {u"-c"_s, QString::fromUtf8(pasteLogViewScript), logPath});
    ASSERT_NO_FATAL_FAILURE(focusAsTarget(*services, view));
    const AutorepeatKept autorepeat;
    ASSERT_EQ(autorepeatOn(), true) << "the desktop starts without autorepeat";

    // The viewer's own X display, x11vnc on the test's desktop, and the viewer connected to it.
    const std::unique_ptr<PeerProcess> viewerX = startXServer(folder.filePath(u"display"_s));
    const QByteArray viewerDisplay = displayOf(folder.filePath(u"display"_s));
    ASSERT_FALSE(viewerDisplay.isEmpty()) << "the viewer's X server did not start";
    const QString socket = folder.filePath(u"vnc.socket"_s);
    PeerProcess server(u"x11vnc"_s, {u"-display"_s, qEnvironmentVariable("DISPLAY"), u"-rfbport"_s, u"0"_s,
                                     u"-unixsock"_s, socket, u"-nopw"_s, u"-forever"_s, u"-shared"_s, u"-nosel"_s,
                                     u"-norc"_s, u"-nocmds"_s, u"-noremote"_s, u"-quiet"_s});
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(socket); }, bound::ms(bound::processStarts)))
        << "x11vnc did not start";
    PeerProcess viewer(u"xtigervncviewer"_s,
                       {u"-display"_s, QString::fromUtf8(viewerDisplay), u"-geometry"_s, u"800x600+0+0"_s,
                        u"-AcceptClipboard=0"_s, u"-SendClipboard=0"_s, u"-SendPrimary=0"_s, u"-SetPrimary=0"_s,
                        u"-RemoteResize=0"_s, socket},
                       {u"HOME="_s + folder.path()});
    // x11vnc turns the desktop's autorepeat off once a viewer is connected.
    ASSERT_TRUE(QTest::qWaitFor([&] { return autorepeatOn() == false; }, bound::ms(bound::windowShows)))
        << "the viewer did not connect";
    std::optional<quint32> remote;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (remote = viewerWindow(viewerDisplay)).has_value(); },
                                bound::ms(bound::windowShows)))
        << "the viewer shows no window";
    ASSERT_TRUE(focusWindow(viewerDisplay, *remote));

    // Held in the viewer, which repeats the key by itself and sends each repeat on as another press.
    for (const auto hold : {100ms, 400ms, 1500ms}) {
        SCOPED_TRACE("Ctrl+V held " + std::to_string(hold.count()) + " ms in the viewer");
        std::vector<QJsonObject> pastes;
        ASSERT_NO_FATAL_FAILURE(
            reader.pasteWith(logPath, [&] { return pressCtrlV({KeySource::xtest, hold, false, viewerDisplay}); },
                             [&] { return pressKey("F9", KeySource::xtest, viewerDisplay); }, pastes));
        reader.expectOnePictureThenTheText(pastes);
    }

    // Into a text view assisted paste cannot see into: one regular paste of the shot, which the view takes as
    // its picture, however long the viewer repeats the key after it, also when the application is busy for a
    // while right after its paste (its own keys, and the V it put back down, then come back late).
    const QString plainLog = folder.filePath(u"plain-pastes.jsonl"_s);
    PeerProcess plain(u"/usr/bin/python3"_s, {u"-c"_s, QString::fromUtf8(pasteLogViewScript), plainLog},
                      {u"NO_AT_BRIDGE=1"_s});
    const std::optional<quint32> plainWindow = plain.waitForWindow();
    ASSERT_TRUE(plainWindow);
    ASSERT_TRUE(activateWindow(*plainWindow));
    for (const auto busy : {0ms, 1500ms}) {
        SCOPED_TRACE("Ctrl+V held 1500 ms in the viewer, into a view without accessibility, the application busy "
                     + std::to_string(busy.count()) + " ms after its paste");
        reader.busyAfterResult = busy;
        const auto notBusy = qScopeGuard([&] { reader.busyAfterResult = 0ms; });
        std::vector<QJsonObject> pastes;
        ASSERT_NO_FATAL_FAILURE(
            reader.pasteWith(plainLog, [&] { return pressCtrlV({KeySource::xtest, 1500ms, false, viewerDisplay}); },
                             [&] { return pressKey("F9", KeySource::xtest, viewerDisplay); }, pastes));
        EXPECT_EQ(pastes, std::vector{reader.picture}) << describe(pastes).toStdString();
        reader.expectResult(AssistedPasteResult::cancelled(u"This destination used a regular paste instead."_s));
    }
}

// Someone pastes with Ctrl+V on their keyboard and goes on at once: a Shift for a capital letter, or an Alt for
// Alt+Tab, pressed while V is down and held until the cycle has ended. Each paste of the cycle lets go of that
// key and puts it down again; afterwards it is down nowhere once the user has let go of it, on their keyboard as
// on the XTest keyboard, through which on-screen keyboards, remote desktops and scripts type: a Shift that XTest
// still held would take their next Shift, and xdotool's Shift+E would type "e". A key held through XTest is let
// go of as well.
TEST(RemoteDesktopPaste, AModifierPressedDuringACycleIsUpOnEveryKeyboardOnceLetGo)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString logPath = folder.filePath(u"pastes.jsonl"_s);
    std::unique_ptr<AppServices> services = realServices();
    ASSERT_TRUE(services->assistedPasteEnvironment.isAvailable());
    PasteLogReader reader(*services);
    PeerProcess view(u"/usr/bin/python3"_s, {u"-c"_s, QString::fromUtf8(pasteLogViewScript), logPath});
    ASSERT_NO_FATAL_FAILURE(focusAsTarget(*services, view));
    const auto typed = [&] {
        std::vector<QString> letters;
        for (const QJsonObject& entry : pasteLog(logPath)) {
            if (entry.contains(u"typed"_s))
                letters.push_back(entry.value(u"typed"_s).toString());
        }
        return letters;
    };

    struct Row {
        const char* key;
        KeySource source;
    };
    for (const Row& row : {Row{"Shift_L", KeySource::keyboard}, Row{"Alt_L", KeySource::keyboard},
                           Row{"Shift_L", KeySource::xtest}}) {
        SCOPED_TRACE(std::string(row.key) + (row.source == KeySource::xtest ? " through XTest" : " on the keyboard"));
        const auto letGo = qScopeGuard([&] { sendKey(row.key, false, row.source); });
        std::vector<QJsonObject> pastes;
        const auto press = [&] {
            const bool sent = sendKey("Control_L", true, KeySource::keyboard);
            QTest::qWait(25);
            const bool pasted = sendKey("v", true, KeySource::keyboard);
            QTest::qWait(50);
            const bool held = sendKey(row.key, true, row.source);
            QTest::qWait(70);
            const bool released = sendKey("v", false, KeySource::keyboard);
            QTest::qWait(25);
            return sent && pasted && held && released && sendKey("Control_L", false, KeySource::keyboard);
        };
        // The cycle has ended when the mark is sent: the key goes up first.
        const auto mark = [&] { return sendKey(row.key, false, row.source) && pressKey("F9", KeySource::keyboard); };
        ASSERT_NO_FATAL_FAILURE(reader.pasteWith(logPath, press, mark, pastes));
        reader.expectOnePictureThenTheText(pastes);
        expectNoKeyDown();

        // A capital typed through XTest, as an on-screen keyboard types it.
        const size_t before = typed().size();
        ASSERT_EQ(runTool(u"xdotool"_s, {u"key"_s, u"shift+e"_s}).exitCode, 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return typed().size() > before; }, bound::ms(bound::reaction)))
            << "the letter did not arrive";
        EXPECT_EQ(typed().back().toStdString(), "E");
    }
}

// Whether another client could take Ctrl+V right now: nobody holds it grabbed.
bool ctrlVFree()
{
    XcbConnection x;
    if (!x.isValid())
        return false;
    XcbReply<xcb_generic_error_t> error(xcb_request_check(
        x.get(), xcb_grab_key_checked(x.get(), 0, x.root(), XCB_MOD_MASK_CONTROL, 55, XCB_GRAB_MODE_ASYNC,
                                      XCB_GRAB_MODE_ASYNC)));
    xcb_ungrab_key(x.get(), 55, x.root(), XCB_MOD_MASK_ANY);
    x.flush();
    return !error;
}

// A tool that sends keys through XTest and repeats a held key by itself, where the server repeats keys too: our
// paste released the V, so the tool's next repeat is a new press to the server. Once the watch stops, the grab
// stays on the V it took, so that press does not reach the application, until the V is let go; the next press
// is the application's again.
TEST(RemoteDesktopPaste, AVHeldThroughXTestStaysOnePressAfterTheWatchStops)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString logPath = folder.filePath(u"pastes.jsonl"_s);
    std::unique_ptr<AppServices> services = realServices();
    const AutorepeatKept autorepeat;
    setAutorepeat(true);
    PeerProcess view(u"/usr/bin/python3"_s, {u"-c"_s, QString::fromUtf8(pasteLogViewScript), logPath});
    const std::optional<quint32> viewWindow = view.waitForWindow();
    ASSERT_TRUE(viewWindow);
    ASSERT_TRUE(activateWindow(*viewWindow));
    const auto pressesOfV = [&] {
        return std::ranges::count_if(pasteLog(logPath),
                                     [](const QJsonObject& entry) { return entry.value(u"key"_s) == u"v"_s; });
    };

    XcbPasteKeyboard keyboard(services->scheduler);
    std::vector<AssistedPasteEvent> events;
    keyboard.onEvent = [&](const AssistedPasteEvent& event) {
        events.push_back(event);
        return true;  // held back
    };
    ASSERT_TRUE(keyboard.start());
    const auto release = qScopeGuard([] { runTool(u"xdotool"_s, {u"keyup"_s, u"v"_s, u"ctrl"_s}); });
    ASSERT_EQ(runTool(u"xdotool"_s, {u"keydown"_s, u"ctrl+v"_s}).exitCode, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !events.empty(); }, bound::ms(bound::reaction)));
    EXPECT_EQ(events, std::vector{AssistedPasteEvent::paste(false)});
    ASSERT_TRUE(keyboard.postPaste());
    ASSERT_TRUE(QTest::qWaitFor([&] { return pressesOfV() == 1; }, bound::ms(bound::reaction)))
        << "our paste did not arrive";
    keyboard.stop();

    // More presses of the held V, as the tool repeats it.
    for (int repeat = 0; repeat < 3; ++repeat)
        ASSERT_EQ(runTool(u"xdotool"_s, {u"keydown"_s, u"v"_s}).exitCode, 0);
    ASSERT_EQ(runTool(u"xdotool"_s, {u"keyup"_s, u"v"_s}).exitCode, 0);
    EXPECT_TRUE(QTest::qWaitFor(ctrlVFree, bound::ms(bound::reaction)))
        << "Ctrl+V stays grabbed after the V was let go";

    // A new press goes to the application, after everything before it.
    ASSERT_EQ(runTool(u"xdotool"_s, {u"keydown"_s, u"v"_s}).exitCode, 0);
    ASSERT_EQ(runTool(u"xdotool"_s, {u"keyup"_s, u"v"_s, u"ctrl"_s}).exitCode, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pressesOfV() > 1; }, bound::ms(bound::reaction)))
        << "the new press did not arrive";
    EXPECT_EQ(pressesOfV(), 2) << describe(pasteLog(logPath)).toStdString();
    EXPECT_EQ(events.size(), 1u) << "the watch reported after it stopped";
}

// Assisted paste running on the desktop of a remote desktop viewer, as people use one: the TigerVNC viewer shows
// another desktop (x11vnc serving a display of the test's own), where a text view has the focus. Assisted paste
// cannot see into the viewer, so a Ctrl+V held in it is passed on as one regular paste, which the remote view
// makes from the remote clipboard (a text of the test's own there: whether the viewer shares the clipboard
// is the viewer's business). The viewer, which let go of the keys it had passed on while the grab held the
// keyboard, must see Ctrl go down again with the V, however long V is held: a V without it types a "v" into the
// remote document. Once the user lets go, Ctrl is up on every keyboard.
TEST(RemoteDesktopPaste, ARegularPasteIntoAViewerKeepsTheKeysTheUserHolds)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString logPath = folder.filePath(u"pastes.jsonl"_s);
    std::unique_ptr<AppServices> services = realServices();
    ASSERT_TRUE(services->assistedPasteEnvironment.isAvailable());
    PasteLogReader reader(*services);

    // The remote desktop: its own X server, the text view focused on it, and x11vnc serving it with its clipboard.
    const std::unique_ptr<PeerProcess> remoteX = startXServer(folder.filePath(u"display"_s));
    const QByteArray remoteDisplay = displayOf(folder.filePath(u"display"_s));
    ASSERT_FALSE(remoteDisplay.isEmpty()) << "the remote desktop's X server did not start";
    ASSERT_TRUE(QTest::qWaitFor([&] { return XcbConnection(remoteDisplay).isValid(); }, bound::ms(bound::processStarts)))
        << "the remote desktop's X server " << remoteDisplay.toStdString() << " takes no connection";
    PeerProcess view(u"/usr/bin/python3"_s, {u"-c"_s, QString::fromUtf8(pasteLogViewScript), logPath},
                     {u"DISPLAY="_s + QString::fromUtf8(remoteDisplay)});
    std::optional<quint32> viewWindow;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (viewWindow = viewerWindow(remoteDisplay)).has_value(); },
                                bound::ms(bound::windowShows)))
        << "the text view shows no window on the remote desktop " << remoteDisplay.toStdString() << " (its X server "
        << (XcbConnection(remoteDisplay).isValid() ? "takes" : "takes no") << " connections; the view "
        << (view.isRunning() ? "runs)" : "has ended)");
    ASSERT_TRUE(QTest::qWaitFor([&] { return focusWindow(remoteDisplay, *viewWindow); }, bound::ms(bound::windowActive)));
    const QString remoteText = u"the remote clipboard's own text 83"_s;
    const QString remoteTextFile = folder.filePath(u"remote.txt"_s);
    ASSERT_TRUE(writeFile(remoteTextFile, remoteText.toUtf8()));
    PeerProcess remoteClipboard(u"xclip"_s, {u"-display"_s, QString::fromUtf8(remoteDisplay), u"-selection"_s,
                                             u"clipboard"_s, u"-quiet"_s, u"-i"_s, remoteTextFile});
    const QString socket = folder.filePath(u"vnc.socket"_s);
    PeerProcess server(u"x11vnc"_s, {u"-display"_s, QString::fromUtf8(remoteDisplay), u"-rfbport"_s, u"0"_s,
                                     u"-unixsock"_s, socket, u"-nopw"_s, u"-forever"_s, u"-shared"_s, u"-nosel"_s,
                                     u"-norc"_s, u"-nocmds"_s, u"-noremote"_s, u"-quiet"_s});
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(socket); }, bound::ms(bound::processStarts)))
        << "x11vnc did not start";

    // The viewer on the test's desktop, in front.
    PeerProcess viewer(u"xtigervncviewer"_s,
                       {u"-geometry"_s, u"800x600+0+0"_s, u"-AcceptClipboard=0"_s, u"-SendClipboard=0"_s,
                        u"-SendPrimary=0"_s, u"-SetPrimary=0"_s, u"-RemoteResize=0"_s, socket},
                       {u"HOME="_s + folder.path()});
    const std::optional<quint32> viewerShown = viewer.waitForWindow();
    ASSERT_TRUE(viewerShown) << "the viewer shows no window";
    ASSERT_TRUE(activateWindow(*viewerShown));
    std::optional<AssistedPasteLookup> lookup;
    services->assistedPasteEnvironment.lookUpTarget([&](AssistedPasteLookup found) { lookup = found; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return lookup.has_value(); }, bound::ms(bound::accessibleAnswers)));
    ASSERT_FALSE(lookup->target) << "assisted paste sees a field in the viewer";

    const std::vector pasted{QJsonObject{{u"text"_s, remoteText}}};
    for (const CtrlVPress& press : {CtrlVPress{KeySource::keyboard, 1500ms}, CtrlVPress{KeySource::keyboard, 120ms},
                                    CtrlVPress{KeySource::xtest, 1500ms}, CtrlVPress{KeySource::keyboard, 600ms, true}}) {
        SCOPED_TRACE(std::string(press.source == KeySource::xtest ? "XTest" : "keyboard") + ", V held "
                     + std::to_string(press.hold.count()) + " ms" + (press.controlReleasedFirst ? ", Ctrl first" : ""));
        std::vector<QJsonObject> pastes;
        ASSERT_NO_FATAL_FAILURE(reader.pasteWith(logPath, [&] { return pressCtrlV(press); },
                                                 [&] { return pressKey("F9", KeySource::keyboard); }, pastes));
        EXPECT_EQ(pastes, pasted) << describe(pastes).toStdString();
        reader.expectResult(AssistedPasteResult::cancelled(u"This destination used a regular paste instead."_s));
        expectNoKeyDown();
    }
}

}  // namespace
