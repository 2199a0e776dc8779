// The capture hot key as a real X key grab, pressed through XTest.
#include "DesktopSupport.h"

#include "Platform/Linux/XcbHotKeyGrabber.h"
#include "Services/GlobalShortcutService.h"
#include "Support/QtScheduler.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace corvalume;
using namespace corvalume::desktop;
using namespace Qt::StringLiterals;

namespace {

const CaptureShortcut ctrlShift2 = CaptureShortcut::defaultShortcut();
const CaptureShortcut ctrlShift3 = *CaptureShortcut::fromCarbonModifiers(20, 0x0300);
const CaptureShortcut altSuperF5 = *CaptureShortcut::fromCarbonModifiers(96, 0x1800);

bool xdotoolKey(const QString& keys)
{
    return runTool(u"xdotool"_s, {u"key"_s, keys}).exitCode == 0;
}

class GlobalShortcutDesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(grabber.isAvailable()) << grabber.unavailableReason().toStdString();
        capture.setOnCapture([this] { ++captures; });
        sentinel.setOnCapture([this] { ++sentinels; });
    }

    // Presses the sentinel's hot key and waits until it arrives: every press made before it has been
    // delivered by then.
    bool settle()
    {
        const int before = sentinels;
        return xdotoolKey(u"ctrl+alt+3"_s) && QTest::qWaitFor([&] { return sentinels > before; }, 5000);
    }

    XcbHotKeyGrabber grabber;
    QtScheduler scheduler;
    GlobalShortcutService capture{grabber, scheduler};
    GlobalShortcutService sentinel{grabber, scheduler};
    int captures = 0;
    int sentinels = 0;
};

TEST_F(GlobalShortcutDesktopTest, EachPressFiresOnCaptureOnce)
{
    ASSERT_TRUE(capture.registerShortcut(ctrlShift2).isSuccess());
    ASSERT_TRUE(sentinel.registerShortcut(*CaptureShortcut::fromCarbonModifiers(20, 0x0900)).isSuccess());

    ASSERT_TRUE(xdotoolKey(u"ctrl+shift+2"_s));
    EXPECT_TRUE(QTest::qWaitFor([&] { return captures >= 1; }, 5000));
    ASSERT_TRUE(settle());
    EXPECT_EQ(captures, 1);

    // Caps Lock and Num Lock do not change the combination.
    ASSERT_TRUE(xdotoolKey(u"Caps_Lock"_s));
    ASSERT_TRUE(xdotoolKey(u"ctrl+shift+2"_s));
    EXPECT_TRUE(QTest::qWaitFor([&] { return captures >= 2; }, 5000));
    ASSERT_TRUE(xdotoolKey(u"Caps_Lock"_s));
    ASSERT_TRUE(settle());
    EXPECT_EQ(captures, 2);

    // Other modifiers make another combination.
    ASSERT_TRUE(xdotoolKey(u"ctrl+shift+alt+2"_s));
    ASSERT_TRUE(xdotoolKey(u"ctrl+2"_s));
    ASSERT_TRUE(settle());
    EXPECT_EQ(captures, 2);

    // Released: the key reaches nobody here any more.
    capture.unregister();
    ASSERT_TRUE(xdotoolKey(u"ctrl+shift+2"_s));
    ASSERT_TRUE(settle());
    EXPECT_EQ(captures, 2);
}

TEST_F(GlobalShortcutDesktopTest, CombinationHeldByAnotherClientIsAlreadyInUse)
{
    ASSERT_TRUE(capture.registerShortcut(ctrlShift2).isSuccess());
    ASSERT_TRUE(sentinel.registerShortcut(*CaptureShortcut::fromCarbonModifiers(20, 0x0900)).isSuccess());

    XcbHotKeyGrabber otherClient;  // a connection of its own: another X client
    const auto held = otherClient.grab(ctrlShift3.keyCode(), ctrlShift3.carbonModifiers(), {});
    ASSERT_EQ(held.status, HotKeyGrabber::noError);

    const RegistrationResult result = capture.registerShortcut(ctrlShift3);
    EXPECT_EQ(result, RegistrationResult::failure(-9878));
    EXPECT_EQ(result.diagnostic(), u"That shortcut is already in use. Try another combination."_s);
    EXPECT_EQ(capture.registeredShortcut(), ctrlShift2);

    ASSERT_TRUE(xdotoolKey(u"ctrl+shift+2"_s));
    EXPECT_TRUE(QTest::qWaitFor([&] { return captures == 1; }, 5000));

    // Once the other client lets go, the combination can be taken, and the old one is given back.
    otherClient.release(*held.id);
    EXPECT_TRUE(capture.registerShortcut(ctrlShift3).isSuccess());
    ASSERT_TRUE(xdotoolKey(u"ctrl+shift+3"_s));
    ASSERT_TRUE(xdotoolKey(u"ctrl+shift+2"_s));
    ASSERT_TRUE(settle());
    EXPECT_EQ(captures, 2);
}

TEST_F(GlobalShortcutDesktopTest, CombinationThisProcessHoldsIsAlreadyInUse)
{
    ASSERT_TRUE(capture.registerShortcut(ctrlShift2).isSuccess());
    EXPECT_EQ(sentinel.registerShortcut(ctrlShift2), RegistrationResult::failure(-9878));
    // Alt and Super come from the server's modifier mapping.
    EXPECT_TRUE(sentinel.registerShortcut(altSuperF5).isSuccess());
    ASSERT_TRUE(xdotoolKey(u"alt+super+F5"_s));
    EXPECT_TRUE(QTest::qWaitFor([&] { return sentinels == 1; }, 5000));
}

}  // namespace
