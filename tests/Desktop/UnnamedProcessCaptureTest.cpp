// Windows that do not name their process (no _NET_WM_PID): a Tk window and an xmessage window. Each is
// clicked, which makes it the active window after another application's, and the store over the real
// services captures it: its title, its size and its own text, not the window of the application before.
#include "DesktopSupport.h"

#include "Platform/Linux/XcbConnection.h"
#include "Platform/Linux/XcbWindowProperties.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

using namespace corvalume;
using namespace corvalume::desktop;
using namespace Qt::StringLiterals;

namespace {

// The top-level client window titled `title`, once the window manager lists it.
std::optional<quint32> clientTitled(const QString& title)
{
    // Kept across polls; if several windows share the title, the last one listed wins.
    std::optional<quint32> found;
    (void)QTest::qWaitFor([&] {
        // A fresh connection on each poll, so each check reads current server state.
        XcbConnection x;
        for (const quint32 window : clientWindows()) {
            if (XcbPropertyRequest(x, window, XCB_ATOM_WM_NAME).text() == title)
                found = window;
        }
        return found.has_value();
    }, bound::ms(bound::windowShows));
    return found;
}

struct UnnamedWindow {
    const char* name;
    QString title;
    QString text;  // what the window shows, which recognition reads
    // Launches the application; the temporary directory is there for any files it needs.
    std::function<std::unique_ptr<PeerProcess>(const QTemporaryDir&)> start;
};

// Each entry becomes one test instance.
const UnnamedWindow unnamedWindows[] = {
    {"Tk", u"Tk notes"_s, u"Tk window 4711"_s,
     [](const QTemporaryDir& dir) {
         QFile script(dir.filePath(u"notes.tcl"_s));
         EXPECT_TRUE(script.open(QIODevice::WriteOnly));
         // The script sets the title, places a 460 by 150 window at 420,360, and fills it with a
         // large label for recognition to read.
         script.write("wm title . {Tk notes}\nwm geometry . 460x150+420+360\n"
                      "label .l -text {Tk window 4711} -font {DejaVuSans 28} -bg white\n"
                      "pack .l -expand 1 -fill both\n");
         script.close();
         return std::make_unique<PeerProcess>(u"wish"_s, QStringList{script.fileName()});
     }},
    {"xmessage", u"xmessage"_s, u"Message 4711"_s,
     [](const QTemporaryDir&) {
         // xmessage is given the same position and a large font for the same reason.
         return std::make_unique<PeerProcess>(
             u"xmessage"_s, QStringList{u"-geometry"_s, u"+420+360"_s, u"-fn"_s,
                                        u"-*-helvetica-medium-r-normal--34-*-*-*-*-*-iso8859-1"_s, u"Message 4711"_s});
     }},
};

// Named in test output by its name alone.
void PrintTo(const UnnamedWindow& value, std::ostream* os)
{
    *os << value.name;
}

class UnnamedProcessCapture : public ::testing::TestWithParam<UnnamedWindow> {};

TEST_P(UnnamedProcessCapture, AClickedWindowIsCapturedWithItsTitleSizeAndText)
{
    const UnnamedWindow& c = GetParam();
    // Another application is in front first: the one a capture took before.
    PeerProcess before(QString::fromUtf8(CORVALUME_FIXTURE_APP), {u"--title"_s, u"Window before"_s});
    // This window is active first, so the store records it as the last external target.
    const std::optional<quint32> beforeWindow = before.waitForWindow();
    ASSERT_TRUE(beforeWindow && activateWindow(*beforeWindow));

    std::unique_ptr<AppServices> services = realServices();
    CaptureStore store{services->storeServices()};
    store.start();
    // start() must record that target straight away, naming the earlier application's process.
    ASSERT_TRUE(store.lastExternalTarget());
    ASSERT_EQ(store.lastExternalTarget()->pid, before.pid());

    QTemporaryDir dir;
    // The unique pointer keeps the process alive until the test ends.
    const std::unique_ptr<PeerProcess> peer = c.start(dir);
    const std::optional<quint32> window = clientTitled(c.title);
    ASSERT_TRUE(window) << "no window titled " << c.title.toStdString();
    XcbConnection x;
    // A precondition: a window that names its process is outside this case.
    ASSERT_TRUE(XcbPropertyRequest(x, *window, x.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 1).values().empty())
        << "the window names its process";
    const ServerWindow shown = serverWindow(*window);
    ASSERT_TRUE(shown.viewable);
    // Clicks the window's centre to make it active, as a user would.
    ASSERT_EQ(runTool(u"xdotool"_s, {u"mousemove"_s, QString::number(shown.geometry.center().x()),
                                     QString::number(shown.geometry.center().y()), u"click"_s, u"1"_s})
                  .exitCode,
              0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return activeWindow() == *window; }, bound::ms(bound::windowActive)))
        << "the click did not focus it";

    store.captureFrontmost();
    // isCapturing goes true at once; if not, the status message explains why.
    ASSERT_TRUE(store.isCapturing()) << (store.statusMessage() ? store.statusMessage()->toStdString() : "");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store.isCapturing() && !store.captures().empty(); },
                                bound::ms(bound::reaction)))
        << (store.statusMessage() ? store.statusMessage()->toStdString() : "no status");
    const CaptureResult capture = store.captures().front();
    // The target moves to the clicked window's process even without _NET_WM_PID.
    EXPECT_EQ(store.lastExternalTarget()->pid, peer->pid());
    EXPECT_EQ(capture.windowID, window);
    EXPECT_EQ(capture.windowTitle, c.title);
    ASSERT_TRUE(capture.sourceWindowFrame);
    // The recorded frame and the PNG must both match the server's geometry, neither larger nor
    // smaller.
    EXPECT_EQ(capture.sourceWindowFrame->size(), QSizeF(shown.geometry.size()));
    ASSERT_TRUE(capture.pngData);
    EXPECT_EQ(QImage::fromData(*capture.pngData, "PNG").size(), shown.geometry.size());
    EXPECT_TRUE(capture.ocrText.contains(c.text)) << capture.ocrText.toStdString();
    store.stop();
}

// Names each instance after its name field, as in "Tk" or "xmessage".
INSTANTIATE_TEST_SUITE_P(Windows, UnnamedProcessCapture, ::testing::ValuesIn(unnamedWindows),
                         [](const ::testing::TestParamInfo<UnnamedWindow>& info) { return std::string(info.param.name); });

}  // namespace
