// Screen lockers as people run them, in a desktop without a compositor, under picom, and under xfwm4 and
// marco, whose windows the panel is kept above (see the screens entries in tests/CMakeLists.txt): i3lock,
// xsecurelock and xscreensaver lock the screen over a terminal that shows a secret line. While the screen is
// locked, the both-Shift chord and the capture hot key, pressed on the server's own keyboard, take no shot,
// and nothing of the application shows over the lock screen: for a while after the keys, where the panel
// stood and where a card of the terminal would come, the screen shows the locker's colour (or a blank). Once
// the locker ends, the panel is back, a capture works and the shelf holds that one shot. A picture of each
// locked screen goes to acceptance/screens-lock-LOCKER-SETUP.png, of the unlocked one with the shot to
// acceptance/screens-unlocked-LOCKER-SETUP.png.
#include "AcceptanceSupport.h"
#include "DesktopSupport.h"
#include "KeyPresses.h"
#include "ScreenShots.h"
#include "ShortcutCapture.h"

#include "Platform/Linux/XcbCompositorWatch.h"
#include "Platform/Linux/XcbConnection.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <unistd.h>

using namespace corvalume;
using namespace corvalume::acceptance;
using namespace corvalume::desktop;
using namespace corvalume::screens;
using namespace Qt::StringLiterals;

namespace {

// How long, and in how many looks at least, the screen is watched after the keys: a card shows within a
// few hundred milliseconds of a capture, and the shelf after unlocking tells whether a shot was taken.
constexpr int watchMs = 1500;
constexpr int watchLooks = 6;
// The bounds of the waits for a locker (a program that starts and shows its window), the application and a
// compositor, the harness's for each kind: on a busy machine every step of the lock comes late, the
// compositor's frame among them.
constexpr int lockMs = bound::ms(bound::windowShows);
constexpr int panelGoneMs = bound::ms(bound::reaction);
constexpr int lockDrawnMs = bound::ms(bound::pictureSettles);
constexpr int captureMs = bound::ms(bound::reaction);

struct Locker {
    const char* name;
    QString program;
    QStringList arguments;
    QRgb colour;  // what it shows
};

// The lockers, each told to show one plain colour: i3lock without its unlock indicator, xsecurelock with
// nothing behind its prompt (black), xscreensaver blanking without a fade (black).
const Locker lockers[] = {
    {"i3lock", u"i3lock"_s, {u"--nofork"_s, u"--no-unlock-indicator"_s, u"--color=1d4f7a"_s}, qRgb(0x1d, 0x4f, 0x7a)},
    {"xsecurelock", u"xsecurelock"_s, {}, qRgb(0, 0, 0)},
    {"xscreensaver", u"xscreensaver"_s, {u"-no-splash"_s}, qRgb(0, 0, 0)},
};
// Under picom, xsecurelock leaves blank white wherever a window beneath it changes (any window's, an
// unmapped xterm's alike) until it paints again: a blank, which shows nothing of what is beneath.
constexpr QRgb blank = 0xffffff;

// What the X server shows in `area` of the screen.
QImage screenPicture(XcbConnection& x, const QRect& area)
{
    xcb_connection_t* c = x.get();
    const auto image = xcbAnswer(c, xcb_get_image_reply,
                                 xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, x.root(), qint16(area.x()),
                                               qint16(area.y()), quint16(area.width()), quint16(area.height()), ~0u));
    if (!image || image->depth < 24)
        return {};
    const QImage view(xcb_get_image_data(image.get()), area.width(), area.height(), area.width() * 4,
                      QImage::Format_RGB32);
    return view.copy();
}

// Whether the top-most window on the screen covers all of it and another client holds the keyboard: a
// locker has locked.
bool lockerOnTop()
{
    XcbConnection x;
    if (!x.isValid())
        return false;
    const QRect screen(0, 0, x.screenWidth(), x.screenHeight());
    const QList<quint32> children = childWindows(x, x.root());
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
        const ServerWindow window = serverWindow(x, *child);
        if (!window.viewable)
            continue;
        return window.geometry.adjusted(-2, -2, 2, 2).contains(screen) && !canGrabKeyboard();
    }
    return false;
}

// The pixels of `picture` that are neither `colour` nor blank.
int differingPixels(const QImage& picture, QRgb colour)
{
    int differing = 0;
    for (int y = 0; y < picture.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb pixel = line[x] & 0xffffff;
            differing += pixel != (colour & 0xffffff) && pixel != blank;
        }
    }
    return differing;
}

// The pixels of the screen in `areas` that are neither `colour` nor blank; -1 when the server does not
// show them.
int differingPixels(XcbConnection& x, const std::vector<QRect>& areas, QRgb colour)
{
    int differing = 0;
    for (const QRect& area : areas) {
        const QImage picture = screenPicture(x, area);
        if (picture.isNull())
            return -1;
        differing += differingPixels(picture, colour);
    }
    return differing;
}

// Named in test output by its name alone.
void PrintTo(const Locker& value, std::ostream* os)
{
    *os << value.name;
}

class ScreenLock : public AcceptanceFixture, public ::testing::WithParamInterface<Locker> {
protected:
    // The locker, run as people run it: xscreensaver refuses to lock for root, so there it runs as nobody,
    // with settings that blank the screen at once.
    std::unique_ptr<PeerProcess> startLocker(const Locker& locker)
    {
        if (locker.program != u"xscreensaver"_s)
            return std::make_unique<PeerProcess>(locker.program, locker.arguments);
        EXPECT_TRUE(home.isValid());
        QFile settings(home.filePath(u".xscreensaver"_s));
        EXPECT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write("mode: blank\nfade: False\nunfade: False\nlock: True\nlockTimeout: 0:00:00\n"
                       "timeout: 1:00:00\nsplash: False\n");
        settings.close();
        QStringList command{locker.program};
        command << locker.arguments;
        if (::geteuid() == 0) {
            EXPECT_EQ(::chown(QFile::encodeName(home.path()).constData(), 65534, 65534), 0);
            EXPECT_EQ(::chown(QFile::encodeName(settings.fileName()).constData(), 65534, 65534), 0);
            command = QStringList{u"--reuid=65534"_s, u"--regid=65534"_s, u"--clear-groups"_s} + command;
        }
        auto process = std::make_unique<PeerProcess>(::geteuid() == 0 ? u"setpriv"_s : command.takeFirst(), command,
                                                     QStringList{u"HOME="_s + home.path()});
        // Ready once it answers; then told to lock, as a user's shortcut does. The command waits at most ten
        // seconds for xscreensaver to say it locked, which on a busy machine it may not manage although it
        // locks: whether it locked is told by the screen (lockerOnTop), and what the command said goes
        // with a failure there.
        const bool ready = QTest::qWaitFor(
            [&] { return runTool(u"xscreensaver-command"_s, {u"-time"_s}, 2s).exitCode == 0; }, lockMs);
        EXPECT_TRUE(ready) << "xscreensaver did not start";
        const ToolResult lock = runTool(u"xscreensaver-command"_s, {u"-lock"_s});
        if (lock.exitCode != 0)
            lockCommandSaid = u"xscreensaver-command -lock ended with %1: %2"_s.arg(lock.exitCode).arg(
                QString::fromLocal8Bit(lock.standardError).trimmed());
        return process;
    }

    QTemporaryDir home;
    QString lockCommandSaid;
};

TEST_P(ScreenLock, NothingIsCapturedOrShownWhileLockedAndACaptureWorksAfter)
{
    const Locker& locker = GetParam();
    // Under openbox "picom" or "plain"; under another window manager its name first, and whether it
    // composites.
    const bool compositing = XcbCompositorWatch().isCompositing();
    QString setup = compositing ? u"picom"_s : u"plain"_s;
    {
        XcbConnection x;
        const std::vector<quint32> check = windowProperty(x, x.root(), "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW);
        const QString wm = check.empty() ? QString() : windowName(check.front());
        if (!wm.isEmpty() && wm != u"Openbox"_s)
            setup = (wm.contains(u"Marco"_s) ? u"marco"_s : wm.section(u' ', 0, 0).toLower())
                + (compositing ? u"-composited"_s : u""_s);
    }
    const QString name = QString::fromLatin1(locker.name) + u"-"_s + setup;
    writePreferences(R"({"autoCollapseEnabled": false})");
    const std::optional<Peer> terminal = startPeer(
        u"xterm"_s, {u"-geometry"_s, u"60x8+160+260"_s, u"-T"_s, u"Secret notes"_s, u"-e"_s, u"sh"_s, u"-c"_s,
                     u"echo secret line 4711; exec sleep 600"_s});
    ASSERT_TRUE(terminal) << "no terminal";
    const std::unique_ptr<PeerProcess> app = startApp();
    ASSERT_TRUE(app);
    const std::optional<TopWindow> panel = panelOf(app->pid());
    ASSERT_TRUE(panel);
    ASSERT_TRUE(activateWindow(terminal->window));

    const std::unique_ptr<PeerProcess> lock = startLocker(locker);
    ASSERT_TRUE(QTest::qWaitFor(lockerOnTop, lockMs))
        << locker.name << " did not lock. " << lockCommandSaid.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panelOf(app->pid(), PanelStage::mapped); }, panelGoneMs))
        << "the panel stays mapped under the lock screen";
    const QRgb colour = locker.colour;

    // Where the panel stands and where a card of the terminal would show: the whole top of the screen
    // around the notch, and the terminal's window.
    // xsecurelock leaves the outermost pixel of the screen to what is beneath it, by design.
    XcbConnection x;
    ASSERT_TRUE(x.isValid());
    const QRect screen = QRect(0, 0, x.screenWidth(), x.screenHeight()).adjusted(2, 2, -2, -2);
    const std::vector<QRect> ours{QRect(panel->frame.center().x() - 500, 0, 1000, 320).intersected(screen),
                                  terminal->frame.intersected(screen)};
    // The locker's window is on top and holds the keyboard, but what the screen shows is the compositor's
    // last frame until it draws the next: the keys go once the lock screen shows over both areas.
    int differing = -1;
    const bool drawn = QTest::qWaitFor([&] { return (differing = differingPixels(x, ours, colour)) == 0; },
                                       lockDrawnMs);
    takeScreen(u"lock-"_s + name);
    ASSERT_TRUE(drawn) << "the lock screen does not show over the panel and the terminal: " << differing
                       << " pixels are neither its colour " << std::hex << colour << " nor blank";

    ASSERT_TRUE(pressKeys({XK_Shift_L, XK_Shift_R}));
    ASSERT_TRUE(pressKeys({XK_Control_L, XK_Shift_L, XK_2}));
    QElapsedTimer watched;
    watched.start();
    for (int looks = 0; looks < watchLooks || watched.elapsed() < watchMs; ++looks) {
        differing = differingPixels(x, ours, colour);
        ASSERT_GE(differing, 0) << "the screen cannot be read";
        if (differing > 0) {
            takeScreen(u"lock-shown-"_s + name);
            FAIL() << differing << " pixels over the lock screen are neither its colour " << std::hex << colour
                   << " nor blank";
        }
        QTest::qWait(50);
    }
    EXPECT_TRUE(lockerOnTop()) << "still locked all along";
    EXPECT_EQ(countPhase(trace, u"entrance"_s), 0) << "a card entered";

    ASSERT_TRUE(endProcess(lock->handle()));
    ASSERT_TRUE(QTest::qWaitFor(canGrabKeyboard, bound::ms(bound::processEnds))) << "the locker let go of the keyboard";
    ASSERT_TRUE(QTest::qWaitFor([&] { return panelOf(app->pid()).has_value(); }, bound::ms(bound::reaction)))
        << "the panel is back";
    ASSERT_TRUE(activateWindow(terminal->window));
    ASSERT_TRUE(pressKeys({XK_Control_L, XK_Shift_L, XK_2}));
    if (!QTest::qWaitFor([&] { return countPhase(trace, u"arrived"_s) == 1; }, captureMs)) {
        takeScreen(u"unlocked-"_s + name);
        QStringList phases;
        for (const CardTraceLine& line : readCardTrace(trace)) {
            if (phases.isEmpty() || phases.constLast() != line.phase)
                phases << line.phase;
        }
        FAIL() << "no capture; the card's phases: " << phases.join(u' ').toStdString();
    }
    EXPECT_TRUE(waitForNamed(app->pid(), u"Shot shelf, 1 saved shots"_s)) << "one shot, taken after unlocking";
    takeScreen(u"unlocked-"_s + name);
    EXPECT_EQ(terminate(*app), 0);
}

INSTANTIATE_TEST_SUITE_P(Lockers, ScreenLock, ::testing::ValuesIn(lockers),
                         [](const ::testing::TestParamInfo<Locker>& info) { return std::string(info.param.name); });

}  // namespace
