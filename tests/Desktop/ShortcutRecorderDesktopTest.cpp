// The settings page's shortcut recorder on a real X server: it records chords pressed through XTest
// while it holds the keyboard, the application then captures with the new hot key, a chord another
// client holds is refused with the old shortcut still working, the keyboard is free after every
// recording (also when another application comes to the front), and key names follow the layout.
#include "DesktopSupport.h"

#include "App/AppDelegate.h"
#include "Views/CaptureEmptyView.h"
#include "Views/SettingsControls.h"
#include "Views/ShortcutRecorderButton.h"
#include "Views/ShortcutSettingsView.h"

#include "Fakes/FakeMotionPreference.h"
#include "Fakes/ManualFrameClock.h"
#include "Fakes/ManualFrameTicker.h"
#include "Fakes/NotchViewPartsOnFakes.h"

#include <QTest>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

using namespace corvalume;
using namespace corvalume::desktop;
using namespace Qt::StringLiterals;

namespace {

// Another X client that holds one key combination.
class OtherClient {
public:
    OtherClient() : m_connection(xcb_connect(nullptr, nullptr))
    {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    ~OtherClient() { xcb_disconnect(m_connection); }

    // Holds X keycode `keycode` with `modifiers` (and the lock variants) on the root window.
    bool holdKey(quint8 keycode, quint16 modifiers)
    {
        bool ok = true;
        for (int locks : {0, int(XCB_MOD_MASK_LOCK), int(XCB_MOD_MASK_2), int(XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2)}) {
            xcb_generic_error_t* error = xcb_request_check(
                m_connection, xcb_grab_key_checked(m_connection, 1, m_root, quint16(modifiers | locks), keycode,
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
            ok = ok && !error;
            free(error);
        }
        return ok;
    }

private:
    xcb_connection_t* m_connection;
    xcb_window_t m_root;
};

// Nothing to show on screen: the panel and the card are not part of these tests.
class NoPanel final : public NotchPanelShowing {
public:
    void show() override {}
};
class NoCard final : public CaptureCardPresenting {
public:
    void present(const CaptureResult&) override {}
    void dismiss() override {}
    void landInShelf(std::function<void()> completion) override
    {
        if (completion)
            completion();
    }
};
class NoRelaunch final : public ApplicationRelaunching {
public:
    void relaunch(std::function<void(std::optional<QString>)>) override {}
};

// The application's store, delegate and real shortcut services, with the settings page in a window
// that, like the panel, bypasses the window manager and is shown without taking the keyboard.
class ShortcutRecorderDesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        delegate.applicationDidFinishLaunching();
        ASSERT_TRUE(store.shortcutAvailable());
        // Each press of the capture hot key is counted here instead of capturing a window.
        services->captureShortcut.setOnCapture([this] { ++captures; });
        store.showCaptureSettings();

        window.setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint | Qt::WindowStaysOnTopHint);
        window.setAttribute(Qt::WA_ShowWithoutActivating);
        window.setGeometry(200, 40, 412, 372);
        page = new CaptureEmptyView(store, environment, true, &window);
        page->setGeometry(window.rect());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    void TearDown() override
    {
        delegate.applicationWillTerminate();
    }

    ShortcutRecorderButton* recorder() const { return page->shortcutSection()->recorder(); }

    void startRecording()
    {
        QTest::mouseClick(recorder(), Qt::LeftButton);
        ASSERT_TRUE(store.isRecordingShortcut());
        // The server has the grab once another client can no longer take the keyboard.
        ASSERT_TRUE(waitFor([&] { return !canGrabKeyboard(); }, bound::reaction));
    }

    bool keyboardIsFree()
    {
        return waitFor([&] { return canGrabKeyboard(); }, bound::reaction);
    }

    bool captureWith(const QString& keys)
    {
        const int before = captures;
        return xdotoolKey(keys) && waitFor([&] { return captures > before; }, bound::reaction);
    }

    QString feedback() const
    {
        return page->findChild<SettingsControls::WrappingLabel*>(u"settings.shortcuts.feedback"_s)->text();
    }

    std::unique_ptr<AppServices> services = realServices();
    CaptureStore store{services->storeServices()};
    NoRelaunch relauncher;
    AppDelegate delegate{store, services->captureShortcut, services->bothShift,
                         AppDelegateEnvironment{
                             .makePanelController = [](CaptureStore&) { return std::make_unique<NoPanel>(); },
                             .makeCardController = [](CaptureStore&) { return std::make_unique<NoCard>(); },
                             .relauncher = relauncher,
                             .terminate = [] {},
                         }};
    ManualFrameClock clock;
    FakeMotionPreference motion;
    NotchViewPartsOnFakes viewParts{services->scheduler, clock, motion, services->fileRevealer};
    NotchViewEnvironment environment = viewParts.environment();
    QWidget window;
    CaptureEmptyView* page = nullptr;
    OtherClient other;
    int captures = 0;
};

TEST_F(ShortcutRecorderDesktopTest, RecordsCtrlAltKThenCapturesWithIt)
{
    startRecording();
    ASSERT_TRUE(xdotoolKey(u"ctrl+alt+k"_s));
    ASSERT_TRUE(waitFor([&] { return !store.isRecordingShortcut(); }, bound::reaction));
    EXPECT_EQ(store.captureShortcutLabel(), u"Ctrl+Alt+K"_s);
    EXPECT_EQ(recorder()->text(), u"Ctrl+Alt+K"_s);
    EXPECT_TRUE(keyboardIsFree());

    EXPECT_TRUE(captureWith(u"ctrl+alt+k"_s));
    // The old combination is free again.
    const int before = captures;
    ASSERT_TRUE(xdotoolKey(u"ctrl+shift+2"_s));
    ASSERT_TRUE(captureWith(u"ctrl+alt+k"_s));
    EXPECT_EQ(captures, before + 1);
}

TEST_F(ShortcutRecorderDesktopTest, AChordAnotherClientHoldsIsRefusedAndTheOldShortcutStillCaptures)
{
    // Ctrl+Alt+J: X keycode 44 with Control and Mod1.
    ASSERT_TRUE(other.holdKey(44, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1));
    startRecording();
    ASSERT_TRUE(xdotoolKey(u"ctrl+alt+j"_s));
    ASSERT_TRUE(waitFor([&] { return !store.isRecordingShortcut(); }, bound::reaction));

    EXPECT_EQ(store.captureShortcut(), CaptureShortcut::defaultShortcut());
    ASSERT_TRUE(store.shortcutError());
    EXPECT_EQ(feedback(), *store.shortcutError());
    EXPECT_TRUE(keyboardIsFree());
    EXPECT_TRUE(captureWith(u"ctrl+shift+2"_s));
}

TEST_F(ShortcutRecorderDesktopTest, TheKeyboardIsFreeAfterEscapeTabAndACollapse)
{
    for (const QString& leave : {u"Escape"_s, u"Tab"_s, u"collapse"_s}) {
        SCOPED_TRACE(leave.toStdString());
        startRecording();
        ASSERT_TRUE(xdotoolKey(u"k"_s));  // invalid: the recording goes on, still holding the keyboard
        ASSERT_TRUE(waitFor([&] { return !feedback().startsWith(u"Press keys"_s); }, bound::reaction));
        EXPECT_TRUE(store.isRecordingShortcut());
        EXPECT_FALSE(canGrabKeyboard());
        if (leave == u"collapse"_s)
            store.collapse();
        else
            ASSERT_TRUE(xdotoolKey(leave));
        ASSERT_TRUE(waitFor([&] { return !store.isRecordingShortcut(); }, bound::reaction));
        EXPECT_TRUE(keyboardIsFree());
        EXPECT_EQ(store.captureShortcut(), CaptureShortcut::defaultShortcut());
        store.showCaptureSettings();
    }
    // The hot key is back in service after all of it.
    EXPECT_TRUE(captureWith(u"ctrl+shift+2"_s));
}

TEST_F(ShortcutRecorderDesktopTest, ActivatingAnotherApplicationEndsTheRecording)
{
    // One application is in front when the recording starts, as one always is, and another one is
    // activated: the window manager gives a new window the focus as it maps, so the other starts only then.
    PeerProcess front(QString::fromUtf8(CORVALUME_FIXTURE_APP), {u"--title"_s, u"Recorder Front"_s});
    const auto frontWindow = front.waitForWindow();
    ASSERT_TRUE(frontWindow && activateWindow(*frontWindow));
    startRecording();
    PeerProcess app(QString::fromUtf8(CORVALUME_FIXTURE_APP), {u"--title"_s, u"Recorder Peer"_s});
    const auto peer = app.waitForWindow();
    ASSERT_TRUE(peer);
    ASSERT_TRUE(activateWindow(*peer));
    EXPECT_TRUE(waitFor([&] { return !store.isRecordingShortcut(); }, bound::reaction));
    EXPECT_TRUE(keyboardIsFree());
    EXPECT_EQ(store.captureShortcut(), CaptureShortcut::defaultShortcut());
}

TEST_F(ShortcutRecorderDesktopTest, AFrenchLayoutNamesTheKeyItTypes)
{
    struct LayoutSwitch {
        bool ok = runTool(u"setxkbmap"_s, {u"fr"_s}).exitCode == 0;
        ~LayoutSwitch() { runTool(u"setxkbmap"_s, {u"us"_s}); }
    } french;
    ASSERT_TRUE(french.ok);
    // The key right of "&" types é on AZERTY: the position of 2 on a US keyboard.
    ASSERT_TRUE(waitFor([&] { return store.captureShortcutLabel() == u"Ctrl+Shift+É"_s; }, bound::reaction));
    startRecording();
    ASSERT_TRUE(xdotoolKey(u"ctrl+alt+eacute"_s));
    ASSERT_TRUE(waitFor([&] { return !store.isRecordingShortcut(); }, bound::reaction));
    EXPECT_EQ(store.captureShortcut().keyCode(), 19);
    EXPECT_EQ(recorder()->text(), u"Ctrl+Alt+É"_s);
    EXPECT_TRUE(keyboardIsFree());
}

}  // namespace
