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
        return xdotoolKey(u"ctrl+alt+3"_s) && waitFor([&] { return sentinels > before; }, bound::reaction);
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
    EXPECT_TRUE(waitFor([&] { return captures >= 1; }, bound::reaction));
    ASSERT_TRUE(settle());
    EXPECT_EQ(captures, 1);

    // Caps Lock and Num Lock do not change the combination.
    ASSERT_TRUE(xdotoolKey(u"Caps_Lock"_s));
    ASSERT_TRUE(xdotoolKey(u"ctrl+shift+2"_s));
    EXPECT_TRUE(waitFor([&] { return captures >= 2; }, bound::reaction));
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
    EXPECT_TRUE(waitFor([&] { return captures == 1; }, bound::reaction));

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
    EXPECT_TRUE(waitFor([&] { return sentinels == 1; }, bound::reaction));
}

TEST_F(GlobalShortcutDesktopTest, ALetterMovedOntoAnotherShortcutsKeyWaitsUntilTheLayoutPartsThem)
{
    const CaptureShortcut ctrlI = *CaptureShortcut::fromCarbonModifiers(34, 0x0100);
    const CaptureShortcut ctrlC = *CaptureShortcut::fromCarbonModifiers(8, 0x0100);
    GlobalShortcutService byLetter{grabber, scheduler, GlobalShortcutService::KeyMatch::letter};
    int copies = 0;
    byLetter.setOnCapture([&] { ++copies; });
    ASSERT_TRUE(sentinel.registerShortcut(*CaptureShortcut::fromCarbonModifiers(20, 0x0900)).isSuccess());
    ASSERT_TRUE(capture.registerShortcut(ctrlI).isSuccess());
    ASSERT_TRUE(byLetter.registerShortcut(ctrlC).isSuccess());
    {
        // Dvorak types C where US has I: that key stays the capture shortcut's.
        KeyboardLayoutChange dvorak;
        ASSERT_TRUE(dvorak.set(u"us"_s, u"dvorak"_s));
        ASSERT_TRUE(settle());
        ASSERT_TRUE(xdotoolKey(u"ctrl+c"_s));
        EXPECT_TRUE(waitFor([&] { return captures == 1; }, bound::reaction));
        ASSERT_TRUE(settle());
        EXPECT_EQ(copies, 0);
    }
    ASSERT_TRUE(settle());
    ASSERT_TRUE(xdotoolKey(u"ctrl+c"_s));
    EXPECT_TRUE(waitFor([&] { return copies == 1; }, bound::reaction));
    ASSERT_TRUE(xdotoolKey(u"ctrl+i"_s));
    EXPECT_TRUE(waitFor([&] { return captures == 2; }, bound::reaction));
}

// Changes the server's modifier mapping with xmodmap for as long as it lives.
struct ModifierMapChange {
    ModifierMapChange(QStringList change, QStringList restore) : restore(std::move(restore))
    {
        applied = xmodmap(change);
    }
    ~ModifierMapChange() { xmodmap(restore); }
    static bool xmodmap(const QStringList& expressions)
    {
        QStringList arguments;
        for (const QString& expression : expressions)
            arguments << u"-e"_s << expression;
        return runTool(u"xmodmap"_s, arguments).exitCode == 0;
    }
    QStringList restore;
    bool applied = false;
};

TEST_F(GlobalShortcutDesktopTest, AHeldShortcutStillFiresAfterTheModifierMapChanges)
{
    struct Case {
        const char* name;
        CaptureShortcut shortcut;
        QString keys;  // as xdotool presses them, between the toggles below
        QStringList change;
        QStringList restore;
        QString toggle;  // a lock key pressed before and after, or nothing
    };
    const Case cases[] = {
        {"Super moves from Mod4 to Mod3", altSuperF5, u"alt+super+F5"_s,
         {u"remove mod4 = Super_L Super_R"_s, u"add mod3 = Super_L Super_R"_s},
         {u"remove mod3 = Super_L Super_R"_s, u"add mod4 = Super_L Super_R"_s}, {}},
        {"Num Lock moves from Mod2 to Mod3, and is on", ctrlShift2, u"ctrl+shift+2"_s,
         {u"remove mod2 = Num_Lock"_s, u"add mod3 = Num_Lock"_s},
         {u"remove mod3 = Num_Lock"_s, u"add mod2 = Num_Lock"_s}, u"Num_Lock"_s},
    };
    ASSERT_TRUE(sentinel.registerShortcut(*CaptureShortcut::fromCarbonModifiers(20, 0x0900)).isSuccess());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        captures = 0;
        ASSERT_TRUE(capture.registerShortcut(c.shortcut).isSuccess());
        {
            ModifierMapChange change(c.change, c.restore);
            ASSERT_TRUE(change.applied);
            ASSERT_TRUE(settle()) << "the sentinel's press arrives after the mapping change";
            if (!c.toggle.isEmpty()) {
                ASSERT_TRUE(xdotoolKey(c.toggle));
            }
            ASSERT_TRUE(xdotoolKey(c.keys));
            EXPECT_TRUE(waitFor([&] { return captures == 1; }, bound::reaction));
            if (!c.toggle.isEmpty()) {
                ASSERT_TRUE(xdotoolKey(c.toggle));
            }
        }
        // And again once the mapping is back as it was.
        ASSERT_TRUE(settle());
        ASSERT_TRUE(xdotoolKey(c.keys));
        EXPECT_TRUE(waitFor([&] { return captures == 2; }, bound::reaction));
        capture.unregister();
    }
}

}  // namespace
