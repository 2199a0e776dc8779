/*
 * Checks CaptureShortcut, a key code paired with a modifier mask, through its factories, display
 * text and stored form. fromCarbonModifiers and fromModifierFlags both validate their input. They
 * reduce the mask to the Ctrl, Shift, Alt and Super bits and require Ctrl, Alt or Super. The key
 * code must be at most 127 and must not be one of the refused keys such as Escape, Tab, Caps Lock,
 * fn or a modifier. displayString names the key through a KeyboardLayout, here a fake with fixed
 * key texts, or through built-in names when given null. save writes compact JSON bytes under
 * captureShortcut, and load decodes strictly and falls back to defaultShortcut.
 */
#include "Models/CaptureShortcut.h"

#include "Fakes/FakeKeyboardLayout.h"
#include "Fakes/MemoryUserDefaults.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace corvalume;
using namespace Qt::StringLiterals;

namespace {

using Fields = std::pair<quint16, quint32>;

// Flattens the optional shortcut into a (keyCode, mask) pair, so one EXPECT_EQ checks both fields
// and also catches a missing value.
std::optional<Fields> fields(const std::optional<CaptureShortcut>& s)
{
    if (!s)
        return std::nullopt;
    return std::pair{s->keyCode(), s->carbonModifiers()};
}

TEST(CaptureShortcutValidation, AcceptsOnlyKeysWithCtrlAltOrSuper)
{
    struct Case {
        const char* name;
        quint16 keyCode;
        quint32 mask;
        std::optional<quint32> kept;  // the stored mask, or nothing when refused
    };
    // As the cases use them, 0x0100 is Ctrl, 0x0200 Shift, 0x0800 Alt and 0x1000 Super, so 0x1B00
    // is all four. Other bits are cleared rather than refused, so 0x0100|0x0400|0x0080 keeps
    // 0x0100. A mask holding only such bits, or only Shift, is refused. Key codes up to 127 pass
    // unless they are a named refused key, which is refused even with every modifier.
    const std::vector<Case> cases = {
        {"Ctrl+Shift", 19, 0x0300, 0x0300},
        {"Shift alone", 19, 0x0200, std::nullopt},
        {"Ctrl+Alt", 19, 0x0900, 0x0900},
        {"Super alone", 0, 0x1000, 0x1000},
        {"no modifier", 0, 0, std::nullopt},
        {"stray bits dropped", 19, 0x0100 | 0x0400 | 0x0080, 0x0100},
        {"every bit", 0, 0xFFFFFFFF, 0x1B00},
        {"only stray bits", 0, 0x0400 | 0x0080, std::nullopt},
        {"highest key code", 127, 0x0100, 0x0100},
        {"key code 128", 128, 0x0100, std::nullopt},
        {"key code 65535", 65535, 0x0100, std::nullopt},
        {"Escape", 53, 0x1B00, std::nullopt},
        {"Tab", 48, 0x0100, std::nullopt},
        {"Caps Lock", 57, 0x0100, std::nullopt},
        {"fn", 63, 0x0100, std::nullopt},
        {"left Ctrl", 55, 0x0800, std::nullopt},
        {"right Ctrl", 54, 0x0800, std::nullopt},
        {"left Shift", 56, 0x0100, std::nullopt},
        {"right Shift", 60, 0x0100, std::nullopt},
        {"left Alt", 58, 0x0100, std::nullopt},
        {"right Alt", 61, 0x0100, std::nullopt},
        {"left Super", 59, 0x0100, std::nullopt},
        {"right Super", 62, 0x0100, std::nullopt},
        {"ISO extra key", 10, 0x0100, 0x0100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Acceptance is checked together with the stored result: the key code is kept as given,
        // and the mask is kept as reduced.
        const auto shortcut = CaptureShortcut::fromCarbonModifiers(c.keyCode, c.mask);
        if (c.kept)
            EXPECT_EQ(fields(shortcut), std::pair(c.keyCode, *c.kept));
        else
            EXPECT_FALSE(shortcut.has_value());
    }
    // The default is key code 19 with Ctrl+Shift, mask 0x0300, and it passes the same validation
    // as any other shortcut.
    EXPECT_EQ(fields(CaptureShortcut::defaultShortcut()), Fields(19, 0x0300));
    EXPECT_TRUE(CaptureShortcut::fromCarbonModifiers(19, 0x0300).has_value());
}

TEST(CaptureShortcutValidation, ModifierFlagsMapToCarbonBits)
{
    // Keypad and group-switch flags carry no mask bit and are dropped, leaving Ctrl as 0x0100.
    EXPECT_EQ(fields(CaptureShortcut::fromModifierFlags(8, Qt::ControlModifier | Qt::KeypadModifier | Qt::GroupSwitchModifier)),
              Fields(8, 0x0100));
    EXPECT_FALSE(CaptureShortcut::fromModifierFlags(8, Qt::ShiftModifier).has_value());
    EXPECT_FALSE(CaptureShortcut::fromModifierFlags(8, Qt::KeyboardModifiers()).has_value());
    EXPECT_EQ(fields(CaptureShortcut::fromModifierFlags(0, Qt::AltModifier)), Fields(0, 0x0800));
    EXPECT_EQ(fields(CaptureShortcut::fromModifierFlags(0, Qt::MetaModifier)), Fields(0, 0x1000));

    const Qt::KeyboardModifiers all = Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier;
    const auto every = CaptureShortcut::fromModifierFlags(0, all);
    ASSERT_TRUE(every.has_value());
    EXPECT_EQ(every->carbonModifiers(), 0x1B00u);
    // modifierFlags maps the mask back to Qt flags, so all four modifiers survive the round trip
    // unchanged.
    EXPECT_EQ(every->modifierFlags(), all);
    EXPECT_EQ(CaptureShortcut::defaultShortcut().modifierFlags(), Qt::ControlModifier | Qt::ShiftModifier);
}

TEST(CaptureShortcut, EqualityAndHashCoverBothFields)
{
    const auto ctrlV = CaptureShortcut::fromModifierFlags(9, Qt::ControlModifier);
    const auto ctrlShiftV = CaptureShortcut::fromModifierFlags(9, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(ctrlV, CaptureShortcut::fromCarbonModifiers(9, 0x0100));
    EXPECT_NE(ctrlV, ctrlShiftV);
    EXPECT_NE(ctrlV, CaptureShortcut::fromCarbonModifiers(8, 0x0100));
    // Equality and hashing use both fields. Ctrl on key 9 built from Qt flags and from mask 0x0100
    // is one shortcut, so the set holds 2.
    const QSet<CaptureShortcut> set{*ctrlV, *ctrlShiftV, *CaptureShortcut::fromCarbonModifiers(9, 0x0100)};
    EXPECT_EQ(set.size(), 2);
}

TEST(CaptureShortcutDisplay, ModifiersInFixedOrderThenKeyName)
{
    // Each fake layout maps a key code to the text that key types. Keys it does not list produce
    // nothing from it.
    const FakeKeyboardLayout us({{0, u"a"_s}, {19, u"2"_s}, {8, u"c"_s}, {49, u" "_s}, {36, u"\r"_s}});
    const FakeKeyboardLayout french({{19, u"\u00e9"_s}, {33, u"^"_s}, {27, u"\u00df"_s}});
    const FakeKeyboardLayout unusable({{19, u"\u0001"_s},
                                       {20, u" \n"_s},
                                       {21, u"\u200b"_s},
                                       {22, QString()},
                                       {23, u"abcdefghi"_s},
                                       {10, u"\t"_s}});
    const FakeKeyboardLayout iso({{10, u"<"_s}});
    struct Case {
        const char* name;
        CaptureShortcut shortcut;
        const KeyboardLayout* layout;
        QString expected;
    };
    // Modifiers always print as Ctrl, Alt, Shift, Super in that order, whatever order the bits
    // were given in. Space, Return, keypad Enter, F5 and Forward Delete have fixed names that
    // ignore the layout. Layout text is fully upper-cased, so ß becomes SS. Text that is a control
    // character, whitespace only, a format character, empty, or too long is rejected. The key then
    // gets its US name, so key 19 prints 2, and keys with no name print as "Key N". A null layout
    // goes straight to the US names.
    const std::vector<Case> cases = {
        {"default, US", CaptureShortcut::defaultShortcut(), &us, u"Ctrl+Shift+2"_s},
        {"every modifier", *CaptureShortcut::fromCarbonModifiers(0, 0x1B00), &us, u"Ctrl+Alt+Shift+Super+A"_s},
        {"Super+Alt", *CaptureShortcut::fromCarbonModifiers(8, 0x1800), &us, u"Alt+Super+C"_s},
        {"Space whatever the layout", *CaptureShortcut::fromCarbonModifiers(49, 0x0100), &us, u"Ctrl+Space"_s},
        {"Return", *CaptureShortcut::fromCarbonModifiers(36, 0x0100), &us, u"Ctrl+\u21a9"_s},
        {"keypad Enter", *CaptureShortcut::fromCarbonModifiers(76, 0x0100), &us, u"Ctrl+\u2324"_s},
        {"F5", *CaptureShortcut::fromCarbonModifiers(96, 0x0800), &us, u"Alt+F5"_s},
        {"Forward Delete", *CaptureShortcut::fromCarbonModifiers(117, 0x0100), &us, u"Ctrl+\u2326"_s},
        {"French default", CaptureShortcut::defaultShortcut(), &french, u"Ctrl+Shift+\u00c9"_s},
        {"dead key shows its mark", *CaptureShortcut::fromCarbonModifiers(33, 0x0100), &french, u"Ctrl+^"_s},
        {"full upper-casing", *CaptureShortcut::fromCarbonModifiers(27, 0x0100), &french, u"Ctrl+SS"_s},
        {"control character", *CaptureShortcut::fromCarbonModifiers(19, 0x0100), &unusable, u"Ctrl+2"_s},
        {"white space only", *CaptureShortcut::fromCarbonModifiers(20, 0x0100), &unusable, u"Ctrl+3"_s},
        {"format character", *CaptureShortcut::fromCarbonModifiers(21, 0x0100), &unusable, u"Ctrl+4"_s},
        {"empty text", *CaptureShortcut::fromCarbonModifiers(22, 0x0100), &unusable, u"Ctrl+6"_s},
        {"text too long", *CaptureShortcut::fromCarbonModifiers(23, 0x0100), &unusable, u"Ctrl+5"_s},
        {"no fallback either", *CaptureShortcut::fromCarbonModifiers(10, 0x0100), &unusable, u"Ctrl+Key 10"_s},
        {"ISO key from the layout", *CaptureShortcut::fromCarbonModifiers(10, 0x0100), &iso, u"Ctrl+<"_s},
        {"no layout: US names", *CaptureShortcut::fromCarbonModifiers(12, 0x0100), nullptr, u"Ctrl+Q"_s},
        {"no layout, keypad key", *CaptureShortcut::fromCarbonModifiers(82, 0x0100), nullptr, u"Ctrl+Key 82"_s},
        {"no layout, punctuation", *CaptureShortcut::fromCarbonModifiers(42, 0x0100), nullptr, u"Ctrl+\\"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.shortcut.displayString(c.layout), c.expected);
    }
}

TEST(CaptureShortcutStorage, SavesCompactJsonAsBytes)
{
    MemoryUserDefaults defaults;
    CaptureShortcut::defaultShortcut().save(defaults);
    // Saving makes exactly one write. It stores bytes, not text, holding keyCode then
    // carbonModifiers, with 768 being mask 0x0300.
    EXPECT_EQ(defaults.writes, QStringList{u"captureShortcut"_s});
    EXPECT_EQ(defaults.dataValue(u"captureShortcut"_s), QByteArray(R"({"keyCode":19,"carbonModifiers":768})"));
    EXPECT_EQ(CaptureShortcut::load(defaults), CaptureShortcut::defaultShortcut());

    const auto every = *CaptureShortcut::fromCarbonModifiers(127, 0x1B00);
    every.save(defaults);
    EXPECT_EQ(CaptureShortcut::load(defaults), every);
}

TEST(CaptureShortcutStorage, LoadDecodesStrictlyAndFallsBackToTheDefault)
{
    const CaptureShortcut fallback = CaptureShortcut::defaultShortcut();
    const CaptureShortcut ctrlQ = *CaptureShortcut::fromCarbonModifiers(12, 0x0100);
    struct Case {
        const char* name;
        std::optional<UserDefaults::Value> stored;
        CaptureShortcut expected;
    };
    // Wraps JSON text as a bytes value, the only stored type load decodes. The text and number
    // cases show that other types fall back to the default.
    const auto data = [](const char* json) { return std::optional<UserDefaults::Value>(QByteArray(json)); };
    // Only whole numbers within range are accepted. 12.0 and 2.56e2, which is 256, pass.
    // Fractions, negatives, 65536 for the 16-bit key code and 4294967296 for the 32-bit mask all
    // fail. Number syntax follows strict JSON, so a leading zero, a plus sign, a bare point or an
    // empty exponent fails. Member order and unknown members do not matter. Stray mask bits are
    // reduced as in the factory. A decoded pair that validation refuses also falls back.
    const std::vector<Case> cases = {
        {"nothing stored", std::nullopt, fallback},
        {"stored as text", UserDefaults::Value(u"{\"keyCode\":12,\"carbonModifiers\":256}"_s), fallback},
        {"stored as a number", UserDefaults::Value(12.0), fallback},
        {"valid", data(R"({"keyCode":12,"carbonModifiers":256})"), ctrlQ},
        {"members in another order", data(R"({"carbonModifiers":256,"keyCode":12})"), ctrlQ},
        {"unrelated member", data(R"({"keyCode":12,"carbonModifiers":256,"note":"x"})"), ctrlQ},
        {"whole number written with a fraction", data(R"({"keyCode":12.0,"carbonModifiers":2.56e2})"), ctrlQ},
        {"stray modifier bits", data(R"({"keyCode":12,"carbonModifiers":4294967295})"),
         *CaptureShortcut::fromCarbonModifiers(12, 0x1B00)},
        {"refused combination", data(R"({"keyCode":53,"carbonModifiers":256})"), fallback},
        {"Shift only", data(R"({"keyCode":12,"carbonModifiers":512})"), fallback},
        {"key code beyond 16 bits", data(R"({"keyCode":65536,"carbonModifiers":256})"), fallback},
        {"mask beyond 32 bits", data(R"({"keyCode":12,"carbonModifiers":4294967296})"), fallback},
        {"fractional key code", data(R"({"keyCode":12.5,"carbonModifiers":256})"), fallback},
        {"fractional mask", data(R"({"keyCode":12,"carbonModifiers":256.25})"), fallback},
        {"negative key code", data(R"({"keyCode":-1,"carbonModifiers":256})"), fallback},
        {"negative mask", data(R"({"keyCode":12,"carbonModifiers":-256})"), fallback},
        {"key code as text", data(R"({"keyCode":"12","carbonModifiers":256})"), fallback},
        {"key code as Boolean", data(R"({"keyCode":true,"carbonModifiers":256})"), fallback},
        {"null mask", data(R"({"keyCode":12,"carbonModifiers":null})"), fallback},
        {"missing mask", data(R"({"keyCode":12})"), fallback},
        {"huge number", data(R"({"keyCode":1e400,"carbonModifiers":256})"), fallback},
        {"number ending in a point", data(R"({"keyCode":0.,"carbonModifiers":256})"), fallback},
        {"mask ending in a point", data(R"({"keyCode":12,"carbonModifiers":256.})"), fallback},
        {"number starting with a point", data(R"({"keyCode":12,"carbonModifiers":.256e3})"), fallback},
        {"number with a leading zero", data(R"({"keyCode":012,"carbonModifiers":256})"), fallback},
        {"number with a plus sign", data(R"({"keyCode":+12,"carbonModifiers":256})"), fallback},
        {"exponent without digits", data(R"({"keyCode":12e,"carbonModifiers":256})"), fallback},
        {"array", data(R"([12,256])"), fallback},
        {"not JSON", data("keyCode=12"), fallback},
        {"empty bytes", data(""), fallback},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh store for each case keeps one row's stored value from leaking into the next.
        MemoryUserDefaults defaults;
        if (c.stored)
            defaults.setValue(u"captureShortcut"_s, *c.stored);
        // Clearing the log after setup means any entry left afterwards could only come from load.
        defaults.writes.clear();
        EXPECT_EQ(CaptureShortcut::load(defaults), c.expected);
        EXPECT_TRUE(defaults.writes.isEmpty()) << "loading never writes";
    }
}

TEST(CaptureShortcutStorage, DecodingARefusedCombinationSaysWhy)
{
    // decode reports a validation refusal as an error message rather than only an empty result. An
    // object missing both members fails as well.
    const auto refused = CaptureShortcut::decode(R"({"keyCode":53,"carbonModifiers":256})");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), u"A capture shortcut needs a non-modifier key and Ctrl, Super, or Alt."_s);
    EXPECT_FALSE(CaptureShortcut::decode("{}").has_value());
}

}  // namespace
