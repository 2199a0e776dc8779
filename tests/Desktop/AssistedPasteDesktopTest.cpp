// Assisted paste against real applications: the user's Ctrl+V (typed with xdotool) is held back, the
// screenshot and then the text are pasted into the focused field of the fixture application, and the copied
// item is back on the X11 clipboard afterwards, as xclip reads it; nothing stays grabbed.
#include "DesktopSupport.h"
#include "KeyPresses.h"
#include "PlainGtkTextView.h"
#include "ShortcutCapture.h"

#include "Platform/AccessibleFocusLookup.h"
#include "Platform/Linux/AtspiAccessibilityClient.h"
#include "Platform/Linux/XcbConnection.h"
#include "Platform/PasteboardType.h"
#include "Services/CaptureClipboardService.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <xcb/xcb.h>

#include <csignal>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace corvalume {
// Failures name the sentence a cycle ended with.
static void PrintTo(const AssistedPasteResult& result, std::ostream* os)
{
    *os << int(result.kind()) << " \"" << result.message().toStdString() << '"';
}
}  // namespace corvalume

using namespace corvalume;
using namespace corvalume::desktop;
using namespace Qt::StringLiterals;

namespace {

QByteArray pngOf(QColor colour)
{
    QImage image(320, 200, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Whether another client can take Ctrl+V and the keyboard right now: nothing of ours is left grabbed.
bool nothingGrabbed()
{
    const bool keyboardFree = canGrabKeyboard();
    XcbConnection x;
    if (!x.isValid())
        return false;
    bool keysFree = true;
    for (quint16 locks : {0, 2, 16, 18}) {
        XcbReply<xcb_generic_error_t> error(xcb_request_check(
            x.get(), xcb_grab_key_checked(x.get(), 0, x.root(), quint16(4 | locks), 55, XCB_GRAB_MODE_ASYNC,
                                          XCB_GRAB_MODE_ASYNC)));
        keysFree = keysFree && !error;
    }
    xcb_ungrab_key(x.get(), 55, x.root(), XCB_MOD_MASK_ANY);
    x.flush();
    return keyboardFree && keysFree;
}

// The element named `name` in the focused window of the process, found by walking the window's tree.
std::optional<AccessibleRef> elementNamed(qint64 pid, const QString& name)
{
    AtspiAccessibilityClient client;
    const std::unique_ptr<AccessibilitySession> session = client.open(2s);
    const std::optional<AccessibleRef> window = session->focusedWindow(qint32(pid));
    std::vector<AccessibleRef> level = window ? std::vector{*window} : std::vector<AccessibleRef>{};
    for (int depth = 0; depth < 12 && !level.empty(); ++depth) {
        std::vector<AccessibleRef> next;
        for (const AccessibleRef& element : level) {
            if (session->title(element) == name)
                return element;
            if (const auto children = session->children(element, 100))
                next.insert(next.end(), children->begin(), children->end());
        }
        level = std::move(next);
    }
    return std::nullopt;
}

const QString textOnly = u"Pasted the text only. This destination did not take the screenshot."_s;
const QString regularPaste = u"This destination used a regular paste instead."_s;

// How long a test waits for a cycle of one screenshot that `service` runs to end: as long as its own bounds
// let it run.
int cycleBound(const AssistedPasteService& service)
{
    return int(std::chrono::duration_cast<std::chrono::milliseconds>(service.timing().longestCycle(1)).count());
}

// How often `text` occurs in `in`.
qsizetype occurrences(const QString& in, const QString& text)
{
    return in.count(text);
}

// Every way of pressing Ctrl+V the paste tests press: through XTest and from a keyboard of the server's own,
// V held briefly and past the start of autorepeat, Ctrl let go first, a quick tap.
const std::vector<std::pair<const char*, CtrlVPress>> presses = {
    {"XTest, V held 120 ms", {KeySource::xtest, 120ms}},
    {"XTest, V held 600 ms", {KeySource::xtest, 600ms}},
    {"keyboard, V held 120 ms", {KeySource::keyboard, 120ms}},
    {"keyboard, V held 600 ms", {KeySource::keyboard, 600ms}},
    {"keyboard, Ctrl released first", {KeySource::keyboard, 200ms, true}},
    {"keyboard, a 10 ms tap", {KeySource::keyboard, 10ms}},
    {"keyboard, V held 1 s, past the start of autorepeat", {KeySource::keyboard, 1000ms}},
};

class AssistedPasteDesktop : public ::testing::Test {
protected:
    AssistedPasteDesktop()
    {
        service.onResult = [this](const AssistedPasteResult& result) { results.push_back(result); };
        capture.appName = u"Notes"_s;
        capture.windowTitle = u"Draft"_s;
        capture.accessibilityText = u"pasted by assisted paste 42"_s;
        capture.pngData = pngOf(Qt::darkCyan);
    }

    void SetUp() override
    {
        ASSERT_TRUE(environment.isAvailable()) << environment.unavailableReason().toStdString();
        // What each cycle saw of its destination, timed, in the output of a test that fails: a cycle that ends
        // otherwise than expected on a busy machine is read from it.
        QLoggingCategory::setFilterRules(u"corvalume.paste.debug=true"_s);
        qSetMessagePattern(u"%{time process} %{category} %{message}"_s);
    }

    void copyCapture()
    {
        item = CaptureClipboardService::makeItem(capture);
        clipboard.clearContents();
        ASSERT_TRUE(clipboard.write(item));
    }

    std::optional<AssistedPasteTarget> lookUpTarget()
    {
        std::optional<std::optional<AssistedPasteTarget>> answer;
        const quint64 onMainThread = services->accessibility.mainThreadOpenings();
        environment.currentTarget([&](std::optional<AssistedPasteTarget> target) { answer = target; });
        EXPECT_TRUE(waitFor([&] { return answer.has_value(); }, bound::accessibleAnswers));
        EXPECT_EQ(services->accessibility.mainThreadOpenings(), onMainThread) << "the lookup opens its session on a worker";
        return answer.value_or(std::nullopt);
    }

    // The focused field of `app`'s window, once the window is in front.
    void focusedEntry(PeerProcess& app, std::optional<AccessibleRef>& entry)
    {
        const auto window = app.waitForWindow();
        ASSERT_TRUE(window.has_value());
        ASSERT_TRUE(activateWindow(*window));
        std::optional<AssistedPasteTarget> field;
        ASSERT_TRUE(waitFor([&] { return (field = lookUpTarget()).has_value(); }, bound::accessibleAnswers));
        entry = field->focusIdentity.value<AccessibleFocusIdentity>().element;
    }
    // Empties the focused field, whose text `fieldText` reads.
    static void empty(const std::function<QString()>& fieldText)
    {
        ASSERT_TRUE(xdotoolKey(u"ctrl+a"_s) && xdotoolKey(u"BackSpace"_s));
        ASSERT_TRUE(waitFor([&] { return fieldText().isEmpty(); }, bound::accessibleAnswers));
    }
    static void empty(const AccessibleRef& entry)
    {
        empty([&] { return accessibleText(entry); });
    }

    // Arms for the copied capture, presses Ctrl+V as `press` says and waits until the cycle has ended.
    void pasteWith(const CtrlVPress& press, AssistedPasteService* with = nullptr)
    {
        AssistedPasteService& cycle = with ? *with : service;
        results.clear();
        copyCapture();
        ASSERT_TRUE(cycle.arm(capture, ScreenshotImage::prepare(*capture.pngData), clipboard));
        ASSERT_TRUE(pressCtrlV(press));
        ASSERT_TRUE(waitFor([&] { return !results.empty() && !cycle.isPasting(); }, cycleBound(cycle)));
    }

    // Pastes the copied shot into the focused field once with each way of pressing Ctrl+V: each cycle ends as
    // `expected`, the text arrives once and the picture `pictures` times, as `fieldText` reads them (a picture is
    // one object replacement character there, as in an element's accessible text), and the copied shot is back on
    // the clipboard.
    void pasteOnceEachWay(const std::function<QString()>& fieldText, const AssistedPasteResult& expected,
                          qsizetype pictures = 0)
    {
        for (const auto& [name, press] : presses) {
            SCOPED_TRACE(name);
            ASSERT_NO_FATAL_FAILURE(empty(fieldText));
            ASSERT_NO_FATAL_FAILURE(pasteWith(press));
            EXPECT_EQ(results, std::vector{expected});
            EXPECT_TRUE(waitFor(
                [&] {
                    const QString shown = fieldText();
                    return occurrences(shown, capture.accessibilityText) == 1
                        && occurrences(shown, QString(QChar::ObjectReplacementCharacter)) == pictures;
                },
                bound::accessibleAnswers))
                << fieldText().toStdString();
            EXPECT_EQ(readClipboard(PasteboardType::png), *capture.pngData) << "the copied shot is back";
            EXPECT_EQ(clipboard.currentItem(), item);
            // A V held through XTest keeps Ctrl+V grabbed until its release has been read.
            EXPECT_TRUE(QTest::qWaitFor(nothingGrabbed, bound::ms(bound::reaction)));
        }
    }

    std::unique_ptr<AppServices> services = realServices();
    QtClipboardPasteboard& clipboard = services->clipboard;
    XcbAssistedPasteEnvironment& environment = services->assistedPasteEnvironment;
    AssistedPasteService& service = services->assistedPaste;
    std::vector<AssistedPasteResult> results;
    CaptureResult capture;
    PasteboardItem item;
};

TEST_F(AssistedPasteDesktop, FindsTheFocusedFieldButNeverAPasswordField)
{
    PeerProcess app(QStringLiteral(CORVALUME_FIXTURE_APP), {u"--title"_s, u"Focus target"_s});
    const auto window = app.waitForWindow();
    ASSERT_TRUE(window.has_value());
    ASSERT_TRUE(activateWindow(*window));
    ASSERT_EQ(environment.frontmostProcessIdentifier(), qint32(app.pid()));

    std::optional<AssistedPasteTarget> search;
    ASSERT_TRUE(waitFor([&] { return (search = lookUpTarget()).has_value(); }, bound::accessibleAnswers))
        << "the search field has the focus when the fixture starts";
    EXPECT_EQ(search->processIdentifier, qint32(app.pid()));
    EXPECT_EQ(lookUpTarget(), search) << "the same field twice is the same target";
    const AccessibleRef field = search->focusIdentity.value<AccessibleFocusIdentity>().element;
    EXPECT_EQ(accessibleText(field), u"initial line text"_s);

    ASSERT_EQ(runTool(u"xdotool"_s, {u"key"_s, u"Tab"_s}).exitCode, 0);  // to the password field
    EXPECT_TRUE(waitFor([&] { return !lookUpTarget().has_value(); }, bound::reaction));
}

TEST_F(AssistedPasteDesktop, CtrlVPastesTheScreenshotThenTheTextAndPutsTheShotBack)
{
    struct Destination {
        const char* name;
        QString program;
        QStringList arguments;
    };
    const std::vector<Destination> destinations = {
        {"Qt line edit", QStringLiteral(CORVALUME_FIXTURE_APP), {u"--title"_s, u"Paste target"_s, u"--text"_s, u""_s}},
        {"GTK entry", u"gtk3-widget-factory"_s, {}},
    };
    for (const Destination& destination : destinations) {
        SCOPED_TRACE(destination.name);
        results.clear();
        PeerProcess app(destination.program, destination.arguments);
        const auto window = app.waitForWindow();
        ASSERT_TRUE(window.has_value());
        ASSERT_TRUE(activateWindow(*window));
        std::optional<AssistedPasteTarget> field;
        ASSERT_TRUE(waitFor([&] { return (field = lookUpTarget()).has_value(); }, bound::accessibleAnswers));
        const AccessibleRef fieldElement = field->focusIdentity.value<AccessibleFocusIdentity>().element;

        copyCapture();
        ASSERT_TRUE(service.arm(capture, ScreenshotImage::prepare(*capture.pngData), clipboard));
        ASSERT_EQ(runTool(u"xdotool"_s, {u"key"_s, u"ctrl+v"_s}).exitCode, 0);

        ASSERT_TRUE(waitFor([&] { return !results.empty() && !service.isPasting(); }, cycleBound(service)));
        EXPECT_EQ(results, std::vector{AssistedPasteResult::cancelled(textOnly)}) << "a text field takes no picture";

        EXPECT_TRUE(waitFor(
            [&] { return accessibleText(fieldElement).contains(u"pasted by assisted paste 42"_s); },
            bound::accessibleAnswers));
        EXPECT_EQ(readClipboard(PasteboardType::png), *capture.pngData) << "the copied shot is back";
        EXPECT_EQ(QString::fromUtf8(readClipboard(PasteboardType::plainText)), capture.contextText());
        EXPECT_EQ(clipboard.currentItem(), item);
        EXPECT_TRUE(nothingGrabbed());
    }
}

TEST_F(AssistedPasteDesktop, TheFocusMovingToAnotherFieldStopsTheTextPaste)
{
    PeerProcess app(QStringLiteral(CORVALUME_FIXTURE_APP), {u"--title"_s, u"Focus mover"_s, u"--text"_s, u""_s});
    const auto window = app.waitForWindow();
    ASSERT_TRUE(window.has_value());
    ASSERT_TRUE(activateWindow(*window));
    std::optional<AssistedPasteTarget> search;
    ASSERT_TRUE(waitFor([&] { return (search = lookUpTarget()).has_value(); }, bound::accessibleAnswers));
    const AccessibleRef searchField = search->focusIdentity.value<AccessibleFocusIdentity>().element;
    const std::optional<AccessibleRef> notes = elementNamed(app.pid(), u"Notes"_s);
    ASSERT_TRUE(notes.has_value());

    // A long pause after the screenshot, so that the focus surely moves within it on a busy machine.
    AssistedPasteService::Timing timing;
    timing.imageDelay = 5s;
    AssistedPasteService slow(environment, services->scheduler, timing);
    slow.onResult = [this](const AssistedPasteResult& result) { results.push_back(result); };
    copyCapture();
    ASSERT_TRUE(slow.arm(capture, ScreenshotImage::prepare(*capture.pngData), clipboard));
    ASSERT_EQ(runTool(u"xdotool"_s, {u"key"_s, u"ctrl+v"_s}).exitCode, 0);
    ASSERT_TRUE(waitFor([&] {
        const PasteboardItem stage = clipboard.currentItem();
        return stage.data(PasteboardType::png) && !stage.data(PasteboardType::plainText);
    }, bound::reaction)) << "the screenshot was not put up";

    // No key and no click: the application moves its focus to the notes, as a screen reader can make it.
    ASSERT_TRUE(grabAccessibleFocus(*notes));
    ASSERT_TRUE(waitFor([&] { return !results.empty(); }, cycleBound(slow)));
    EXPECT_EQ(results, std::vector{AssistedPasteResult::cancelled(
                           u"Paste assistance stopped because the focused field changed."_s)});
    EXPECT_FALSE(accessibleText(*notes).contains(u"pasted by assisted paste 42"_s));
    EXPECT_FALSE(accessibleText(searchField).contains(u"pasted by assisted paste 42"_s));
    EXPECT_EQ(clipboard.currentItem(), item) << "the copied shot is back";
    EXPECT_TRUE(nothingGrabbed());
}

TEST_F(AssistedPasteDesktop, ADeclinedCtrlVStillReachesTheApplication)
{
    // With this application in front there is no destination: the Ctrl+V is declined and posted again,
    // so our own field pastes the copied item as usual.
    QLineEdit own;
    own.setWindowTitle(u"Own window"_s);
    own.resize(400, 40);
    own.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&own));
    std::optional<quint32> ownWindow;
    ASSERT_TRUE(waitFor(
        [&] {
            for (quint32 w : clientWindows()) {
                if (windowPid(w) == QCoreApplication::applicationPid())
                    ownWindow = w;
            }
            return ownWindow.has_value();
        }, bound::windowShows));
    ASSERT_TRUE(activateWindow(*ownWindow));
    ASSERT_TRUE(waitFor([&] { return own.hasFocus(); }, bound::windowActive));

    copyCapture();
    ASSERT_TRUE(service.arm(capture, ScreenshotImage::prepare(*capture.pngData), clipboard));
    ASSERT_EQ(runTool(u"xdotool"_s, {u"key"_s, u"ctrl+v"_s}).exitCode, 0);

    ASSERT_TRUE(waitFor([&] { return !results.empty(); }, bound::reaction));
    EXPECT_EQ(results, std::vector{AssistedPasteResult::cancelled(
                           u"Paste assistance stopped because the destination is unavailable."_s)});
    EXPECT_TRUE(waitFor([&] { return own.text().contains(u"pasted by assisted paste 42"_s); }, bound::reaction));
    EXPECT_EQ(clipboard.currentItem(), item);
    EXPECT_TRUE(nothingGrabbed());
}

// People hold V for a while, from a physical keyboard or through XTest, and let go of Ctrl first or last:
// every way gives the assisted paste, in five rounds in a row (rounds()), into one GTK entry started once.
TEST_F(AssistedPasteDesktop, EveryWayOfPressingCtrlVGivesOnePaste)
{
    PeerProcess app(u"gtk3-widget-factory"_s, {});
    std::optional<AccessibleRef> focused;
    ASSERT_NO_FATAL_FAILURE(focusedEntry(app, focused));
    const AccessibleRef entry = *focused;

    for (const auto& [name, press] : presses) {
        for (int round = 1; round <= rounds(5); ++round) {
            SCOPED_TRACE(std::string(name) + ", round " + std::to_string(round));
            ASSERT_NO_FATAL_FAILURE(empty(entry));
            ASSERT_NO_FATAL_FAILURE(pasteWith(press));
            // A lookup of the entry that does not answer in time makes it a regular paste: one paste still.
            EXPECT_THAT(results, ::testing::AnyOf(std::vector{AssistedPasteResult::cancelled(textOnly)},
                                                  std::vector{AssistedPasteResult::cancelled(regularPaste)}));
            EXPECT_TRUE(waitFor(
                [&] { return occurrences(accessibleText(entry), capture.accessibilityText) == 1; },
                bound::accessibleAnswers))
                << accessibleText(entry).toStdString();
            EXPECT_EQ(clipboard.currentItem(), item) << "the copied shot is back";
            // A V held through XTest keeps Ctrl+V grabbed until its release has been read.
            EXPECT_TRUE(QTest::qWaitFor(nothingGrabbed, bound::ms(bound::reaction)));
        }
    }
}

// The text editors people paste into, with every way of pressing Ctrl+V once each: none of them takes a
// picture from the clipboard, so the picture is passed by, the text arrives once (as the editor's own
// accessible text shows it), and the copied shot is back on the clipboard afterwards.
TEST_F(AssistedPasteDesktop, EveryWayOfPressingCtrlVIntoTextEditorsPastesTheTextOnce)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Settings and state of their own, so that no earlier session comes back.
    const QStringList ownSettings{u"XDG_CONFIG_HOME="_s + folder.filePath(u"config"_s),
                                  u"XDG_DATA_HOME="_s + folder.filePath(u"data"_s),
                                  u"XDG_STATE_HOME="_s + folder.filePath(u"state"_s),
                                  u"XDG_CACHE_HOME="_s + folder.filePath(u"cache"_s), u"GSETTINGS_BACKEND=memory"_s};
    struct Destination {
        const char* name;
        QString program;
        QStringList arguments;
        QStringList environment;
        QString focusOn;  // the accessible name of the field to paste into; empty: the one focused at the start
    };
    const std::vector<Destination> destinations = {
        {"GTK 3 text view (Mousepad)", u"mousepad"_s, {folder.filePath(u"mousepad.txt"_s)}, ownSettings, {}},
        {"GTK 4 text view (GNOME Text Editor)", u"gnome-text-editor"_s,
         {u"--standalone"_s, folder.filePath(u"editor.txt"_s)}, ownSettings, {}},
        {"Qt text edit", QStringLiteral(CORVALUME_FIXTURE_APP), {u"--title"_s, u"Qt notes"_s}, {}, u"Notes"_s},
    };
    for (const Destination& destination : destinations) {
        SCOPED_TRACE(destination.name);
        for (const QString& argument : destination.arguments) {
            QFile document(argument);
            ASSERT_TRUE(!argument.startsWith(folder.path()) || document.open(QIODevice::WriteOnly));
        }
        PeerProcess app(destination.program, destination.arguments, destination.environment);
        const auto window = app.waitForWindow();
        ASSERT_TRUE(window.has_value());
        ASSERT_TRUE(activateWindow(*window));
        if (!destination.focusOn.isEmpty()) {
            std::optional<AccessibleRef> named;
            ASSERT_TRUE(waitFor(
                [&] { return (named = elementNamed(app.pid(), destination.focusOn)).has_value(); },
                bound::accessibleAnswers));
            ASSERT_TRUE(grabAccessibleFocus(*named));
        }
        std::optional<AssistedPasteTarget> field;
        ASSERT_TRUE(waitFor([&] { return (field = lookUpTarget()).has_value(); }, bound::accessibleAnswers));
        const AccessibleRef element = field->focusIdentity.value<AccessibleFocusIdentity>().element;
        ASSERT_NO_FATAL_FAILURE(pasteOnceEachWay([&] { return accessibleText(element); }, AssistedPasteResult::cancelled(textOnly)));
    }
}

// A browser's text area and its editable page (a contenteditable element, the editor of web mail and chat), in
// Chromium and in Firefox, with every way of pressing Ctrl+V once each: the text arrives once, as the page shows
// it, and the copied shot comes back. Chromium fetches the picture for the page's paste event, which the text area
// then leaves out, and Firefox passes it by: each cycle into the text area says that the text alone went in. The
// editable page takes the picture once, inserted by the page's own process after the browser fetched it (and shown
// to no accessibility reader), and then the text: success. Chromium reads the text once more to insert it, and
// drops it when the clipboard changed meanwhile: the copied shot comes back only once the text shows.
TEST_F(AssistedPasteDesktop, EveryWayOfPressingCtrlVIntoABrowserField)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString page = folder.filePath(u"page.html"_s);
    // The editable page writes what it holds into the window's title, between guillemets, each picture as an
    // object replacement character: its accessible text holds each pasted line as an element of its own.
    ASSERT_TRUE(writeFile(page, R"(<!DOCTYPE html><html><head><meta charset="utf-8"><title>Paste page</title></head>
<body><textarea autofocus aria-label="Text area" rows="12" cols="60"></textarea>
<div id="page" contenteditable="true" aria-label="Editable page" style="min-height: 12em; border: 1px solid"></div>
<script>
const page = document.getElementById("page");
new MutationObserver(() => {
    const shown = page.cloneNode(true);
    shown.querySelectorAll("img").forEach(picture => picture.replaceWith("\uFFFC"));
    document.body.append(shown);
    document.title = "Paste page \u00AB" + shown.innerText.trim() + "\u00BB";
    shown.remove();
}).observe(page, {childList: true, subtree: true, characterData: true});
</script></body></html>)"));
    const QString firefoxProfile = folder.filePath(u"firefox"_s);
    ASSERT_TRUE(writeFirefoxProfile(firefoxProfile));
    struct Browser {
        const char* name;
        QString program;
        QStringList arguments;
        QStringList environment;
    };
    const std::vector<Browser> browsers = {
        {"Chromium", u"/usr/bin/chromium"_s,
         chromiumOptions(folder.filePath(u"chromium"_s)) << QUrl::fromLocalFile(page).toString(), {}},
        {"Firefox", u"/usr/bin/firefox-esr"_s, {u"--profile"_s, firefoxProfile, QUrl::fromLocalFile(page).toString()},
         firefoxEnvironment()},
    };
    // The text area has the focus as the page opens; Tab moves it on to the editable page.
    struct Field {
        QString name;  // its accessible name
        AssistedPasteResult result;
        qsizetype pictures;
        bool inTitle;  // its text is read from the window's title
    };
    const std::vector<Field> fields = {
        {u"Text area"_s, AssistedPasteResult::cancelled(textOnly), 0, false},
        {u"Editable page"_s, AssistedPasteResult::eventsSent(), 1, true},
    };
    for (const Browser& browser : browsers) {
        SCOPED_TRACE(browser.name);
        ASSERT_TRUE(QFile::exists(browser.program)) << browser.program.toStdString() << " is not installed";
        PeerProcess app(browser.program, browser.arguments, browser.environment);
        const auto stopBrowser = qScopeGuard([&] { app.signal(SIGKILL); });
        const std::vector<quint32> windows = waitForWindows(app.pid(), u"Paste page"_s, 1, 90s);
        ASSERT_EQ(windows.size(), 1u);
        ASSERT_TRUE(activateWindow(windows.front()));
        for (const Field& field : fields) {
            SCOPED_TRACE(field.name.toStdString());
            std::optional<AccessibleRef> named;
            ASSERT_TRUE(waitFor([&] { return (named = elementNamed(app.pid(), field.name)).has_value(); },
                                bound::accessibleAnswers));
            if (&field != &fields.front())
                ASSERT_TRUE(xdotoolKey(u"Tab"_s));
            std::optional<AssistedPasteTarget> focused;
            ASSERT_TRUE(waitFor([&] {
                focused = lookUpTarget();
                return focused && focused->focusIdentity.value<AccessibleFocusIdentity>().element == *named;
            }, bound::accessibleAnswers)) << "the field does not take the focus";
            const quint32 window = windows.front();
            const AccessibleRef element = *named;
            ASSERT_NO_FATAL_FAILURE(pasteOnceEachWay(
                [&] {
                    if (!field.inTitle)
                        return accessibleText(element);
                    const QString title = windowName(window);
                    const qsizetype from = title.indexOf(u'\u00AB'), to = title.lastIndexOf(u'\u00BB');
                    return from < 0 || to < from ? QString() : title.mid(from + 1, to - from - 1);
                },
                field.result, field.pictures));
        }
    }
}

TEST_F(AssistedPasteDesktop, ASecondPressWhileTheFirstIsUnderWayStillPastes)
{
    PeerProcess app(u"gtk3-widget-factory"_s, {});
    std::optional<AccessibleRef> focused;
    ASSERT_NO_FATAL_FAILURE(focusedEntry(app, focused));
    const AccessibleRef entry = *focused;
    ASSERT_NO_FATAL_FAILURE(empty(entry));

    copyCapture();
    ASSERT_TRUE(service.arm(capture, ScreenshotImage::prepare(*capture.pngData), clipboard));
    // Two presses 150 ms apart, each V held 50 ms.
    const CtrlVPress press{KeySource::keyboard, 50ms};
    ASSERT_TRUE(pressCtrlV(press));
    QTest::qWait(50);
    ASSERT_TRUE(pressCtrlV(press));
    ASSERT_TRUE(waitFor([&] { return !results.empty() && !service.isPasting(); }, cycleBound(service)));
    EXPECT_EQ(results, std::vector{AssistedPasteResult::cancelled(
                           u"Paste assistance stopped because you started another paste."_s)});

    // The first press pasted the picture, which an entry does not take, or, when it came before the
    // picture, the copied shot; the second pastes the copied shot.
    EXPECT_TRUE(waitFor(
        [&] { return occurrences(accessibleText(entry), capture.accessibilityText) >= 1; }, bound::accessibleAnswers));
    QTest::qWait(300);  // a regular paste of the first press would have arrived too by now
    EXPECT_LE(occurrences(accessibleText(entry), capture.accessibilityText), 2);
    EXPECT_EQ(clipboard.currentItem(), item);
    EXPECT_TRUE(nothingGrabbed());
}

// Destinations that assisted paste cannot see into get the user's Ctrl+V as it is, while a shot is armed:
// each round's paste arrives, read from what the destination itself writes down.
TEST_F(AssistedPasteDesktop, TheRegularPasteReachesDestinationsWithoutAccessibility)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString arrived = folder.filePath(u"arrived.txt"_s);
    struct Destination {
        const char* name;
        QString program;
        QStringList arguments;
        QStringList environment;
        bool withoutPid = false;  // its window does not say which process it belongs to
        QString notice;
    };
    // xterm pastes the clipboard on Ctrl+V here, and its shell writes what arrives to the file unchanged.
    const QStringList xterm{u"-xrm"_s, u"XTerm*VT100.translations: #override Ctrl<Key>v: insert-selection(CLIPBOARD)"_s,
                            u"-e"_s, u"sh"_s, u"-c"_s, u"stty -icanon -echo; cat > \"$0\""_s, arrived};
    const std::vector<Destination> destinations = {
        {"GTK without accessibility", u"/usr/bin/python3"_s, {u"-c"_s, QString::fromUtf8(plainGtkTextViewScript), arrived},
         {u"NO_AT_BRIDGE=1"_s}, false, regularPaste},
        {"xterm", u"xterm"_s, xterm, {}, false, regularPaste},
        {"a window of no known process", u"xterm"_s, xterm, {}, true,
         u"Paste assistance stopped because the destination is unavailable."_s},
    };
    const std::vector<CtrlVPress> presses = {{KeySource::xtest, 120ms}, {KeySource::keyboard, 600ms},
                                             {KeySource::keyboard, 120ms, true}};
    for (const Destination& destination : destinations) {
        SCOPED_TRACE(destination.name);
        QFile::remove(arrived);
        PeerProcess app(destination.program, destination.arguments, destination.environment);
        const auto window = app.waitForWindow();
        ASSERT_TRUE(window.has_value());
        if (destination.withoutPid) {
            ASSERT_EQ(runTool(u"xprop"_s, {u"-id"_s, QString::number(*window), u"-remove"_s, u"_NET_WM_PID"_s}).exitCode, 0);
            ASSERT_TRUE(waitFor([&] { return windowPid(*window) <= 0; }, bound::reaction));
        }
        ASSERT_TRUE(activateWindow(*window));
        const QString text = capture.contextText();
        for (int round = 1; round <= 5; ++round) {
            SCOPED_TRACE(round);
            const CtrlVPress& press = presses[size_t(round) % presses.size()];
            ASSERT_NO_FATAL_FAILURE(pasteWith(press));
            EXPECT_EQ(results, std::vector{AssistedPasteResult::cancelled(destination.notice)});
            QString got;
            EXPECT_TRUE(waitFor([&] {
                QFile file(arrived);
                got = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
                return occurrences(got, capture.accessibilityText) == round;
            }, bound::reaction)) << got.toStdString();
            EXPECT_EQ(clipboard.currentItem(), item);
            // A V held through XTest keeps Ctrl+V grabbed until its release has been read.
            EXPECT_TRUE(QTest::qWaitFor(nothingGrabbed, bound::ms(bound::reaction)));
        }
    }
}

}  // namespace
