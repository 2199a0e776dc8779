/*
 * Models a global capture shortcut as a key code plus a mask of modifier bits. Both factories, and
 * decode, go through fromCarbonModifiers, which rejects out-of-range keys, navigation and modifier
 * keys, and masks with no required bit. Qt modifiers map onto the bits through one table used in
 * both directions. The display string puts the modifiers in a fixed order and names the key from
 * the special table, then the keyboard layout, then the US fallback table, then its number. The
 * shortcut is stored as a small JSON object under one defaults key, and load falls back to the
 * default when that is missing or unreadable.
 */
#include "Models/CaptureShortcut.h"

#include "Platform/KeyboardLayout.h"
#include "Platform/UserDefaults.h"
#include "Support/PlatformWords.h"
#include "Support/StrictJson.h"

#include <QChar>
#include <QHashFunctions>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

using namespace Qt::StringLiterals;

namespace corvalume {

namespace {

// Key codes that can never be the shortcut's main key, whatever modifiers come with them.
constexpr std::array<quint16, 12> navigationAndModifierKeys = {
    53,  // Escape
    48,  // Tab
    55, 54,  // Command (Ctrl) left, right
    56, 60,  // Shift left, right
    58, 61,  // Option (Alt) left, right
    59, 62,  // Control (Super) left, right
    57,  // Caps Lock
    63,  // fn
};

struct KeyName {
    quint16 keyCode;
    const char16_t* name;
};

// Checked before the keyboard layout, so these keys keep the same names under every layout.
constexpr KeyName specialKeyNames[] = {
    {36, u"\u21A9"},  {49, u"Space"},  {51, u"\u232B"},  {117, u"\u2326"}, {115, u"\u2196"},
    {119, u"\u2198"}, {116, u"\u21DE"}, {121, u"\u21DF"}, {123, u"\u2190"}, {124, u"\u2192"},
    {126, u"\u2191"}, {125, u"\u2193"}, {76, u"\u2324"},  {71, u"Clear"},  {114, u"Help"},
    {122, u"F1"},     {120, u"F2"},    {99, u"F3"},      {118, u"F4"},    {96, u"F5"},
    {97, u"F6"},      {98, u"F7"},     {100, u"F8"},     {101, u"F9"},    {109, u"F10"},
    {103, u"F11"},    {111, u"F12"},   {105, u"F13"},    {107, u"F14"},   {113, u"F15"},
    {106, u"F16"},    {64, u"F17"},    {79, u"F18"},     {80, u"F19"},    {90, u"F20"},
};

// The main block of a US ANSI keyboard; the ISO extra key (10) and the keypad have no entry.
constexpr KeyName fallbackKeyNames[] = {
    {0, u"A"},  {1, u"S"},  {2, u"D"},  {3, u"F"},  {4, u"H"},  {5, u"G"},  {6, u"Z"},  {7, u"X"},
    {8, u"C"},  {9, u"V"},  {11, u"B"}, {12, u"Q"}, {13, u"W"}, {14, u"E"}, {15, u"R"}, {16, u"Y"},
    {17, u"T"}, {18, u"1"}, {19, u"2"}, {20, u"3"}, {21, u"4"}, {22, u"6"}, {23, u"5"}, {24, u"="},
    {25, u"9"}, {26, u"7"}, {27, u"-"}, {28, u"8"}, {29, u"0"}, {30, u"]"}, {31, u"O"}, {32, u"U"},
    {33, u"["}, {34, u"I"}, {35, u"P"}, {37, u"L"}, {38, u"J"}, {39, u"'"}, {40, u"K"}, {41, u";"},
    {42, u"\\"}, {43, u","}, {44, u"/"}, {45, u"N"}, {46, u"M"}, {47, u"."}, {50, u"`"},
};

// A linear search that returns the first entry with the key code, or nothing when no entry has it.
template <size_t N>
std::optional<QString> lookUp(const KeyName (&table)[N], quint16 keyCode)
{
    const auto it = std::find_if(std::begin(table), std::end(table), [&](const KeyName& k) { return k.keyCode == keyCode; });
    if (it == std::end(table))
        return std::nullopt;
    return QString::fromUtf16(it->name);
}

// The layout's text is usable when it is short, holds no control or format character and is not
// only white space.
bool isUsableLayoutText(const QString& text)
{
    // The limit counts UTF-16 code units, while the category check runs per code point after
    // toUcs4.
    constexpr qsizetype maxUnits = 8;
    if (text.isEmpty() || text.size() > maxUnits)
        return false;
    for (const char32_t scalar : text.toUcs4()) {
        const auto category = QChar::category(scalar);
        if (category == QChar::Other_Control || category == QChar::Other_Format)
            return false;
    }
    return !text.trimmed().isEmpty();
}

// A JSON member that must be a whole number from 0 to `max`.
std::optional<quint32> wholeNumber(const QJsonValue& value, double max)
{
    // Rejects JSON that is not a number, infinities, fractions, negatives and values above max. So
    // 3 is accepted, while 3.5, -1 and the string "3" are not.
    if (value.type() != QJsonValue::Double)
        return std::nullopt;
    const double d = value.toDouble();
    if (!std::isfinite(d) || d != std::floor(d) || d < 0 || d > max)
        return std::nullopt;
    return static_cast<quint32>(d);
}

// One table serves both fromModifierFlags and modifierFlags, so the two conversions stay inverse
// for these four modifiers.
constexpr std::pair<Qt::KeyboardModifier, quint32> modifierBits[] = {
    {Qt::ControlModifier, KeyCodeMap::commandBit},
    {Qt::ShiftModifier, KeyCodeMap::shiftBit},
    {Qt::AltModifier, KeyCodeMap::optionBit},
    {Qt::MetaModifier, KeyCodeMap::controlBit},
};

}  // namespace

std::optional<CaptureShortcut> CaptureShortcut::fromCarbonModifiers(quint16 keyCode, quint32 carbonModifiers)
{
    // Bits outside storedMask are dropped before the checks, so they are never stored. At least
    // one bit of requiredMask must remain.
    const quint32 mask = carbonModifiers & storedMask;
    if (keyCode > highestKeyCode || isNavigationOrModifierKey(keyCode) || (mask & requiredMask) == 0)
        return std::nullopt;
    return CaptureShortcut(keyCode, mask);
}

std::optional<CaptureShortcut> CaptureShortcut::fromModifierFlags(quint16 keyCode, Qt::KeyboardModifiers modifierFlags)
{
    // Qt modifiers missing from the table, such as the keypad flag, are ignored.
    quint32 mask = 0;
    for (const auto& [modifier, bit] : modifierBits) {
        if (modifierFlags.testFlag(modifier))
            mask |= bit;
    }
    return fromCarbonModifiers(keyCode, mask);
}

bool CaptureShortcut::isNavigationOrModifierKey(quint16 keyCode)
{
    return std::find(navigationAndModifierKeys.begin(), navigationAndModifierKeys.end(), keyCode)
        != navigationAndModifierKeys.end();
}

std::optional<QString> CaptureShortcut::specialKeyName(quint16 keyCode)
{
    return lookUp(specialKeyNames, keyCode);
}

std::optional<QString> CaptureShortcut::fallbackKeyName(quint16 keyCode)
{
    return lookUp(fallbackKeyNames, keyCode);
}

Qt::KeyboardModifiers CaptureShortcut::modifierFlags() const
{
    Qt::KeyboardModifiers flags;
    for (const auto& [modifier, bit] : modifierBits) {
        if (m_carbonModifiers & bit)
            flags |= modifier;
    }
    return flags;
}

QString CaptureShortcut::displayString(const KeyboardLayout* layout) const
{
    // The order a Linux desktop writes shortcuts in, whatever order the keys were pressed in.
    const std::pair<quint32, QStringView> order[] = {
        {KeyCodeMap::commandBit, words::commandKey},
        {KeyCodeMap::optionBit, words::optionKey},
        {KeyCodeMap::shiftBit, words::shiftKey},
        {KeyCodeMap::controlBit, words::controlKey},
    };
    QString text;
    for (const auto& [bit, word] : order) {
        if (m_carbonModifiers & bit) {
            text += word;
            text += words::keySeparator;
        }
    }
    // Each present modifier is followed by the separator, and the key name comes last.
    return text + keyDisplayName(layout);
}

QString CaptureShortcut::keyDisplayName(const KeyboardLayout* layout) const
{
    // Fixed names first, then the layout's character uppercased, then the US name, then "Key" with
    // the raw code.
    if (auto name = specialKeyName(m_keyCode))
        return *name;
    if (layout) {
        if (const auto text = layout->character(m_keyCode); text && isUsableLayoutText(*text))
            return text->toUpper();
    }
    if (auto name = fallbackKeyName(m_keyCode))
        return *name;
    return u"Key "_s + QString::number(m_keyCode);
}

QByteArray CaptureShortcut::encoded() const
{
    // Written by hand to keep the member order every reader of this value has seen; readers find
    // members by name.
    return "{\"keyCode\":" + QByteArray::number(m_keyCode) + ",\"carbonModifiers\":"
        + QByteArray::number(m_carbonModifiers) + '}';
}

Result<CaptureShortcut> CaptureShortcut::decode(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = parseStrictJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return unexpected(u"The stored capture shortcut is not readable."_s);
    const QJsonObject object = document.object();
    // The maxima match quint16 and quint32, so the casts that follow cannot wrap. Members other
    // than these two are not read.
    const auto keyCode = wholeNumber(object.value("keyCode"_L1), 65535.0);
    const auto carbonModifiers = wholeNumber(object.value("carbonModifiers"_L1), 4294967295.0);
    if (!keyCode || !carbonModifiers)
        return unexpected(u"The stored capture shortcut is not readable."_s);
    // A well-formed value whose combination fromCarbonModifiers rejects gets the message that
    // states the rule, not the unreadable one.
    if (auto shortcut = fromCarbonModifiers(static_cast<quint16>(*keyCode), *carbonModifiers))
        return *shortcut;
    return unexpected(u"A capture shortcut needs a non-modifier key and %1, %2, or %3."_s.arg(
        words::commandKey, words::controlKey, words::optionKey));
}

void CaptureShortcut::save(UserDefaults& defaults) const
{
    defaults.setData(QString(storageKey), encoded());
}

CaptureShortcut CaptureShortcut::load(const UserDefaults& defaults)
{
    // Missing data and a failed decode both give defaultShortcut, and the decode error message is
    // discarded.
    const auto data = defaults.dataValue(QString(storageKey));
    if (!data)
        return defaultShortcut();
    return decode(*data).value_or(defaultShortcut());
}

size_t qHash(const CaptureShortcut& shortcut, size_t seed) noexcept
{
    // Combines the key code and the modifier mask with the seed, the same two values encoded()
    // writes.
    return qHashMulti(seed, shortcut.keyCode(), shortcut.carbonModifiers());
}

}  // namespace corvalume
