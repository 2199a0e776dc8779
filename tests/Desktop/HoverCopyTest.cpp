// The hover-copy claim takes Ctrl+C from the focused application only while it is held, at the key that
// types C under the active layout.
#include "DesktopSupport.h"

#include "Platform/Linux/XcbConnection.h"
#include "Platform/Linux/XcbHotKeyGrabber.h"
#include "Platform/Linux/XcbPasteKeyboard.h"
#include "Services/GlobalShortcutService.h"
#include "Services/HoverCopyShortcutService.h"
#include "Support/QtScheduler.h"

#include <QTest>

#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <set>

using namespace corvalume;
using namespace corvalume::desktop;
using namespace Qt::StringLiterals;

namespace {

// A claim wired as the application wires it, counting its copies, and an application with the focus.
class HoverCopyDesktop : public ::testing::Test {
protected:
    // Starts the application and gives it the focus, in its search field, which holds `text`.
    void openTarget()
    {
        app = std::make_unique<PeerProcess>(QStringLiteral(CORVALUME_FIXTURE_APP),
                                            QStringList{u"--title"_s, u"Hover copy target"_s, u"--text"_s,
                                                        QString::fromUtf8(text)});
        const auto window = app->waitForWindow();
        ASSERT_TRUE(window.has_value());
        ASSERT_TRUE(activateWindow(*window));
    }
    void claim()
    {
        ASSERT_TRUE(grabber.isAvailable()) << grabber.unavailableReason().toStdString();
        ASSERT_TRUE(hover.begin(QUuid::createUuid(), QUuid::createUuid(), [] { return true; }, [this] {
            ++copies;
            return true;
        }));
    }

    XcbHotKeyGrabber grabber;
    QtScheduler scheduler;
    HoverCopyShortcutService hover{
        std::make_unique<GlobalShortcutService>(grabber, scheduler, GlobalShortcutService::KeyMatch::letter)};
    int copies = 0;
    const QByteArray text = "hover copy target text";
    std::unique_ptr<PeerProcess> app;
};

TEST_F(HoverCopyDesktop, ClaimTakesCtrlCWhileHeldAndGivesItBack)
{
    ASSERT_NO_FATAL_FAILURE(openTarget());
    ASSERT_NO_FATAL_FAILURE(claim());

    // The search field has the focus: select its text, then Ctrl+C goes to the claim, not to the field.
    ASSERT_EQ(runTool(u"xdotool"_s, {u"key"_s, u"ctrl+a"_s}).exitCode, 0);
    ASSERT_EQ(runTool(u"xdotool"_s, {u"key"_s, u"ctrl+c"_s}).exitCode, 0);
    ASSERT_TRUE(waitFor([&] { return copies == 1; }, bound::reaction));
    EXPECT_NE(clipboardText(), text);

    // Released: the next Ctrl+C reaches the application, which copies its selection.
    hover.stop();
    EXPECT_FALSE(hover.isRegistered());
    ASSERT_EQ(runTool(u"xdotool"_s, {u"key"_s, u"ctrl+c"_s}).exitCode, 0);
    EXPECT_TRUE(waitFor([&] { return clipboardText() == text; }, bound::reaction));
    EXPECT_EQ(copies, 1);
}

// The X keycode whose key types `keysym` in column `column` of the core keymap (group 1's first level
// is column 0, group 2's column 2), as xmodmap lists it; 0 for none.
quint8 keycodeTyping(const QString& keysym, int column)
{
    const ToolResult keymap = runTool(u"xmodmap"_s, {u"-pke"_s});
    for (const QString& line : QString::fromUtf8(keymap.standardOutput).split(u'\n')) {
        const QStringList words = line.simplified().split(u' ');
        if (words.size() > 3 + column && words[0] == u"keycode"_s && words[3 + column] == keysym)
            return quint8(words[1].toUInt());
    }
    return 0;
}

// Whether some client holds Ctrl with the key at `keycode`: another client's grab of it is refused.
bool ctrlKeyIsGrabbed(quint8 keycode)
{
    XcbConnection x;
    XcbReply<xcb_generic_error_t> error(xcb_request_check(
        x.get(), xcb_grab_key_checked(x.get(), 1, x.root(), XCB_MOD_MASK_CONTROL, keycode, XCB_GRAB_MODE_ASYNC,
                                      XCB_GRAB_MODE_ASYNC)));
    if (error)
        return error->error_code == XCB_ACCESS;
    xcb_ungrab_key(x.get(), keycode, x.root(), XCB_MOD_MASK_CONTROL);
    x.flush();
    return false;
}

// Ctrl and the key at `keycode`, held for about as long as a person holds them.
void pressCtrlWith(quint8 keycode)
{
    constexpr quint8 leftCtrl = 37;
    XcbConnection x;
    const auto fake = [&](quint8 type, quint8 key) {
        xcb_test_fake_input(x.get(), type, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        x.flush();
    };
    fake(XCB_KEY_PRESS, leftCtrl);
    fake(XCB_KEY_PRESS, keycode);
    QTest::qWait(100);
    fake(XCB_KEY_RELEASE, keycode);
    fake(XCB_KEY_RELEASE, leftCtrl);
    XcbReply<xcb_get_input_focus_reply_t>(xcb_get_input_focus_reply(x.get(), xcb_get_input_focus(x.get()), nullptr));
}

TEST_F(HoverCopyDesktop, CtrlCAndTheWatchedCtrlVFollowTheLayoutWhileTheAppRuns)
{
    KeyboardLayoutChange keyboard;
    ASSERT_TRUE(keyboard.set(u"us"_s));
    ASSERT_NO_FATAL_FAILURE(openTarget());
    ASSERT_EQ(runTool(u"xdotool"_s, {u"key"_s, u"ctrl+a"_s}).exitCode, 0);

    ASSERT_NO_FATAL_FAILURE(claim());
    XcbPasteKeyboard paste(scheduler);
    ASSERT_TRUE(paste.isAvailable()) << paste.unavailableReason().toStdString();
    paste.onEvent = [](const AssistedPasteEvent&) { return false; };
    ASSERT_TRUE(paste.start());

    struct Step {
        const char* name;
        QString layouts;
        QString variants;
        quint8 group;
        int latinColumn;  // the core keymap's column of the group whose letters count
    };
    const Step steps[] = {
        {"US", u"us"_s, {}, 0, 0},
        {"Dvorak", u"us"_s, u"dvorak"_s, 0, 0},
        {"US and Dvorak, in US", u"us,us"_s, u",dvorak"_s, 0, 0},
        {"US and Dvorak, in Dvorak", u"us,us"_s, u",dvorak"_s, 1, 2},
        {"Russian and US, in Russian: the US keys", u"ru,us"_s, {}, 0, 2},
        {"US again", u"us"_s, {}, 0, 0},
    };
    quint8 previousC = 0;
    quint8 previousV = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        ASSERT_TRUE(keyboard.set(step.layouts, step.variants, step.group));
        const quint8 c = keycodeTyping(u"c"_s, step.latinColumn);
        const quint8 v = keycodeTyping(u"v"_s, step.latinColumn);
        ASSERT_TRUE(c && v);
        // The claim and the paste keyboard hold the keys that type C and V now, and let go of the others.
        const std::set<quint8> held{c, v};
        std::set<quint8> freed;
        for (const quint8 before : {previousC, previousV}) {
            if (before && !held.count(before))
                freed.insert(before);
        }
        const auto heldWhereTheLayoutTypes = [&] {
            return std::all_of(held.begin(), held.end(), ctrlKeyIsGrabbed)
                && std::none_of(freed.begin(), freed.end(), ctrlKeyIsGrabbed);
        };
        EXPECT_TRUE(waitFor(heldWhereTheLayoutTypes, bound::reaction)) << "c " << int(c) << ", v " << int(v);

        // The key that types C copies the shot; the one that typed it before now reaches the application,
        // so the next press of C is the only other one the claim sees.
        const int before = copies;
        pressCtrlWith(c);
        EXPECT_TRUE(waitFor([&] { return copies == before + 1; }, bound::reaction));
        if (previousC && previousC != c) {
            pressCtrlWith(previousC);
            pressCtrlWith(c);
            EXPECT_TRUE(waitFor([&] { return copies >= before + 2; }, bound::reaction));
            EXPECT_EQ(copies, before + 2);
        }
        EXPECT_FALSE(clipboardText() == text) << "the application copied its selection";
        previousC = c;
        previousV = v;
    }

    // Released under another layout: the key that types C reaches the application, which copies.
    ASSERT_TRUE(keyboard.set(u"us"_s, u"dvorak"_s));
    const quint8 c = keycodeTyping(u"c"_s, 0);
    ASSERT_TRUE(waitFor([&] { return ctrlKeyIsGrabbed(c); }, bound::reaction));
    hover.stop();
    pressCtrlWith(c);
    EXPECT_TRUE(waitFor([&] { return clipboardText() == text; }, bound::reaction));
}

}  // namespace
