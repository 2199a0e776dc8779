/*
 * These tests cover KeyCodeMap's table, where each entry joins a 16-bit key code, an XKB key name
 * and an evdev keycode. Every entry is looked up in all four directions and must come back to
 * itself. Set positions are checked by value. Codes and names with no entry give empty results.
 * Separate predicates decide which key codes and which Qt key values count as modifiers.
 */
#include "Platform/KeyCodeMap.h"

#include <Qt>

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace corvalume;

namespace {

TEST(KeyCodeMap, EveryEntryRoundTripsBothWays)
{
    // One set per column, so any duplicate shows up as a set smaller than the table.
    std::set<quint16> keyCodes;
    std::set<std::string_view> names;
    std::set<quint8> keycodes;
    for (const auto& e : KeyCodeMap::entries()) {
        SCOPED_TRACE(std::string(e.xkbName));
        // Every entry must have a key code of at most 127 and an evdev keycode of at least 8.
        EXPECT_LE(e.keyCode, 127);
        EXPECT_GE(e.evdevKeycode, 8);
        EXPECT_EQ(KeyCodeMap::xkbName(e.keyCode), e.xkbName);
        EXPECT_EQ(KeyCodeMap::keyCodeForXkbName(e.xkbName), e.keyCode);
        EXPECT_EQ(KeyCodeMap::evdevKeycode(e.keyCode), e.evdevKeycode);
        EXPECT_EQ(KeyCodeMap::keyCodeForEvdevKeycode(e.evdevKeycode), e.keyCode);
        keyCodes.insert(e.keyCode);
        names.insert(e.xkbName);
        keycodes.insert(e.evdevKeycode);
    }
    // One to one in all three columns.
    EXPECT_EQ(KeyCodeMap::entries().size(), 110u);
    // A duplicate in any column makes its set smaller than the table's 110 entries.
    EXPECT_EQ(keyCodes.size(), KeyCodeMap::entries().size());
    EXPECT_EQ(names.size(), KeyCodeMap::entries().size());
    EXPECT_EQ(keycodes.size(), KeyCodeMap::entries().size());
}

TEST(KeyCodeMap, KnownPositions)
{
    struct Case {
        quint16 keyCode;
        std::string_view name;
        quint8 keycode;
    };
    // Left and right modifiers are listed as separate pairs, so each side must map to its own name
    // and keycode.
    const std::vector<Case> cases = {
        {19, "AE02", 11},  // the default shortcut's key
        {8, "AB03", 54},   // C, hover copy
        {9, "AB04", 55},   // V, assisted paste
        {0, "AC01", 38},   {12, "AD01", 24},  {50, "TLDE", 49},  {10, "LSGT", 94},
        {56, "LFSH", 50},  {60, "RTSH", 62},  {55, "LCTL", 37},  {54, "RCTL", 105},
        {58, "LALT", 64},  {61, "RALT", 108}, {59, "LWIN", 133}, {62, "RWIN", 134},
        {53, "ESC", 9},    {36, "RTRN", 36},  {76, "KPEN", 104}, {114, "INS", 118},
        {122, "FK01", 67}, {90, "FK20", 198}, {126, "UP", 111},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyCode);
        EXPECT_EQ(KeyCodeMap::xkbName(c.keyCode), c.name);
        EXPECT_EQ(KeyCodeMap::evdevKeycode(c.keyCode), c.keycode);
    }
}

TEST(KeyCodeMap, KeysWithoutACounterpart)
{
    // Codes in range with no entry, plus 128, which lies past the 127 bound. Both directions of
    // lookup must give nothing.
    for (const quint16 keyCode : {52, 63, 66, 68, 70, 72, 73, 74, 93, 102, 104, 127, 128}) {
        SCOPED_TRACE(keyCode);
        EXPECT_FALSE(KeyCodeMap::xkbName(keyCode).has_value());
        EXPECT_FALSE(KeyCodeMap::evdevKeycode(keyCode).has_value());
    }
    // Reverse lookups give empty for a name or keycode with no entry, and also for the empty name
    // and keycode 0.
    EXPECT_FALSE(KeyCodeMap::keyCodeForXkbName("PRSC").has_value());  // Print
    EXPECT_FALSE(KeyCodeMap::keyCodeForXkbName("").has_value());
    EXPECT_FALSE(KeyCodeMap::keyCodeForEvdevKeycode(107).has_value());  // Print
    EXPECT_FALSE(KeyCodeMap::keyCodeForEvdevKeycode(0).has_value());
}

TEST(KeyCodeMap, ModifierKeys)
{
    // Code 63 is also in the no-counterpart list above, yet counts as a modifier. isModifierKey
    // therefore does not rely on the table having an entry.
    for (const quint16 keyCode : {54, 55, 56, 57, 58, 59, 60, 61, 62, 63})
        EXPECT_TRUE(KeyCodeMap::isModifierKey(keyCode)) << keyCode;
    for (const quint16 keyCode : {0, 19, 48, 53, 71})
        EXPECT_FALSE(KeyCodeMap::isModifierKey(keyCode)) << keyCode;
}

TEST(KeyCodeMap, ModifierQtKeys)
{
    // Lock keys, AltGr, Mode_switch and both Super and Hyper keys all count as modifiers. Key_Menu
    // and Key_unknown do not.
    for (const int key : {Qt::Key_Shift, Qt::Key_Control, Qt::Key_Meta, Qt::Key_Alt, Qt::Key_AltGr, Qt::Key_CapsLock,
                          Qt::Key_NumLock, Qt::Key_ScrollLock, Qt::Key_Super_L, Qt::Key_Super_R, Qt::Key_Hyper_L,
                          Qt::Key_Hyper_R, Qt::Key_Mode_switch})
        EXPECT_TRUE(KeyCodeMap::isModifierQtKey(key)) << key;
    for (const int key : {Qt::Key_A, Qt::Key_2, Qt::Key_Escape, Qt::Key_Tab, Qt::Key_Space, Qt::Key_F13, Qt::Key_Menu,
                          Qt::Key_unknown})
        EXPECT_FALSE(KeyCodeMap::isModifierQtKey(key)) << key;
}

}  // namespace
