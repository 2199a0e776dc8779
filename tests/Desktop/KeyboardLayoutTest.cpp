// Key positions and key names against the real X server's keymap.
#include "DesktopSupport.h"

#include "Models/CaptureShortcut.h"
#include "Platform/KeyCodeMap.h"
#include "Platform/Linux/XcbConnection.h"
#include "Platform/Linux/XkbKeyboardLayout.h"
#include "Platform/Linux/XkbKeymap.h"

#include <QTest>

#include <gtest/gtest.h>

#include <string>

using namespace corvalume;
using namespace corvalume::desktop;
using namespace Qt::StringLiterals;

namespace {

// Checks every KeyCodeMap entry against the running server's keymap in both directions, from
// virtual code to evdev keycode and back; SCOPED_TRACE names the failing entry.
TEST(XkbKeymap, ServerKeycodesMatchTheTableBothWays)
{
    XcbConnection connection;
    ASSERT_TRUE(connection.isValid());
    // Built from the live connection, so both must be valid before any comparison means anything.
    XkbKeymap keymap(connection.get());
    ASSERT_TRUE(keymap.isValid());
    for (const auto& entry : KeyCodeMap::entries()) {
        SCOPED_TRACE(std::string(entry.xkbName));
        EXPECT_EQ(keymap.xKeycode(entry.keyCode), entry.evdevKeycode);
        EXPECT_EQ(keymap.keyCode(entry.evdevKeycode), entry.keyCode);
    }
    EXPECT_FALSE(keymap.keyCode(107).has_value());  // Print has no virtual key code
}

TEST(XkbKeyboardLayout, KeyNamesFollowTheActiveLayout)
{
    XkbKeyboardLayout layout;
    ASSERT_TRUE(layout.isAvailable());
    const CaptureShortcut shortcut = CaptureShortcut::defaultShortcut();
    // Dereferences at once, so the test relies on fromCarbonModifiers accepting these values.
    const CaptureShortcut bracket = *CaptureShortcut::fromCarbonModifiers(33, KeyCodeMap::commandBit);
    ASSERT_EQ(shortcut.displayString(&layout), u"Ctrl+Shift+2"_s);
    EXPECT_EQ(layout.character(0), u"a"_s);
    EXPECT_EQ(bracket.displayString(&layout), u"Ctrl+["_s);
    {
        KeyboardLayoutChange french;
        ASSERT_TRUE(french.set(u"fr"_s));
        // Polled, because the client learns of the layout switch through the server some time
        // after set() returns.
        EXPECT_TRUE(waitFor([&] { return shortcut.displayString(&layout) == u"Ctrl+Shift+\u00c9"_s; }, bound::reaction))
            << shortcut.displayString(&layout).toStdString();
        EXPECT_EQ(layout.character(0), u"q"_s);                 // AZERTY: A's position types q
        EXPECT_EQ(bracket.displayString(&layout), u"Ctrl+^"_s);  // a dead circumflex names itself
        // With a Carbon code other than `bracket`'s, a key whose name is a word instead of a
        // character.
        EXPECT_EQ(CaptureShortcut::fromCarbonModifiers(49, 0x100)->displayString(&layout), u"Ctrl+Space"_s);
    }
    // Again polled: the layout reverts when `french` leaves scope and the client notices
    // asynchronously.
    EXPECT_TRUE(waitFor([&] { return shortcut.displayString(&layout) == u"Ctrl+Shift+2"_s; }, bound::reaction));
}

}  // namespace
