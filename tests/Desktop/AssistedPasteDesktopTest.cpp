// Assisted paste against real applications: the user's Ctrl+V (typed with xdotool) is held back, the
// screenshot and then the text are pasted into the focused field of the fixture application, and the copied
// item is back on the X11 clipboard afterwards, as xclip reads it; nothing stays grabbed.
#include "DesktopSupport.h"

#include "Platform/AccessibleFocusLookup.h"
#include "Platform/Linux/AtspiAccessibilityClient.h"
#include "Platform/Linux/XcbConnection.h"
#include "Platform/PasteboardType.h"
#include "Services/CaptureClipboardService.h"

#include <QApplication>
#include <QBuffer>
#include <QLineEdit>
#include <QProcess>
#include <QTest>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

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
        EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 5000));
        EXPECT_EQ(services->accessibility.mainThreadOpenings(), onMainThread) << "the lookup opens its session on a worker";
        return answer.value_or(std::nullopt);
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return (search = lookUpTarget()).has_value(); }, 10000))
        << "the search field has the focus when the fixture starts";
    EXPECT_EQ(search->processIdentifier, qint32(app.pid()));
    EXPECT_EQ(lookUpTarget(), search) << "the same field twice is the same target";
    const AccessibleRef field = search->focusIdentity.value<AccessibleFocusIdentity>().element;
    EXPECT_EQ(accessibleText(field), u"initial line text"_s);

    ASSERT_EQ(runTool(u"xdotool"_s, {u"key"_s, u"Tab"_s}).exitCode, 0);  // to the password field
    EXPECT_TRUE(QTest::qWaitFor([&] { return !lookUpTarget().has_value(); }, 5000));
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
        ASSERT_TRUE(QTest::qWaitFor([&] { return (field = lookUpTarget()).has_value(); }, 10000));
        const AccessibleRef fieldElement = field->focusIdentity.value<AccessibleFocusIdentity>().element;

        copyCapture();
        ASSERT_TRUE(service.arm(capture, ScreenshotImage::prepare(*capture.pngData), clipboard));
        ASSERT_EQ(runTool(u"xdotool"_s, {u"key"_s, u"ctrl+v"_s}).exitCode, 0);

        ASSERT_TRUE(QTest::qWaitFor([&] { return !results.empty(); }, 15000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !service.isPasting(); }, 15000));
        EXPECT_EQ(results, std::vector{AssistedPasteResult::eventsSent()});

        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return accessibleText(fieldElement).contains(u"pasted by assisted paste 42"_s); }, 5000));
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return (search = lookUpTarget()).has_value(); }, 10000));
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
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const PasteboardItem stage = clipboard.currentItem();
        return stage.data(PasteboardType::png) && !stage.data(PasteboardType::plainText);
    }, 10000)) << "the screenshot was not put up";

    // No key and no click: the application moves its focus to the notes, as a screen reader can make it.
    ASSERT_TRUE(grabAccessibleFocus(*notes));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !results.empty(); }, 20000));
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
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (quint32 w : clientWindows()) {
                if (windowPid(w) == QCoreApplication::applicationPid())
                    ownWindow = w;
            }
            return ownWindow.has_value();
        },
        5000));
    ASSERT_TRUE(activateWindow(*ownWindow));
    ASSERT_TRUE(QTest::qWaitFor([&] { return own.hasFocus(); }, 5000));

    copyCapture();
    ASSERT_TRUE(service.arm(capture, ScreenshotImage::prepare(*capture.pngData), clipboard));
    ASSERT_EQ(runTool(u"xdotool"_s, {u"key"_s, u"ctrl+v"_s}).exitCode, 0);

    ASSERT_TRUE(QTest::qWaitFor([&] { return !results.empty(); }, 10000));
    EXPECT_EQ(results, std::vector{AssistedPasteResult::cancelled(
                           u"Paste assistance stopped because the destination is unavailable."_s)});
    EXPECT_TRUE(QTest::qWaitFor([&] { return own.text().contains(u"pasted by assisted paste 42"_s); }, 5000));
    EXPECT_EQ(clipboard.currentItem(), item);
    EXPECT_TRUE(nothingGrabbed());
}

}  // namespace
