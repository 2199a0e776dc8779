/*
 * Looks up key positions in one fixed table of macOS virtual key codes, XKB key names and evdev X
 * keycodes, searching linearly in either direction, and sorts keys and Qt keys into modifiers and
 * the rest. A code the table leaves out, such as 52 or fn's 63, gives nothing on every side. The
 * table is static, so the span and string views handed out stay valid for the program's life.
 */
#include "Platform/KeyCodeMap.h"

#include <Qt>

#include <algorithm>
#include <array>

namespace corvalume {

namespace {

// Checked against xkb-data's keycodes/evdev. macOS "Help" sits where a PC keyboard has Insert, and the
// keypad's "Clear" where it has Num Lock.
constexpr KeyCodeMap::Entry table[] = {
    {0, "AC01", 38},   {1, "AC02", 39},   {2, "AC03", 40},   {3, "AC04", 41},   {4, "AC06", 43},
    {5, "AC05", 42},   {6, "AB01", 52},   {7, "AB02", 53},   {8, "AB03", 54},   {9, "AB04", 55},
    {10, "LSGT", 94},  {11, "AB05", 56},  {12, "AD01", 24},  {13, "AD02", 25},  {14, "AD03", 26},
    {15, "AD04", 27},  {16, "AD06", 29},  {17, "AD05", 28},  {18, "AE01", 10},  {19, "AE02", 11},
    {20, "AE03", 12},  {21, "AE04", 13},  {22, "AE06", 15},  {23, "AE05", 14},  {24, "AE12", 21},
    {25, "AE09", 18},  {26, "AE07", 16},  {27, "AE11", 20},  {28, "AE08", 17},  {29, "AE10", 19},
    {30, "AD12", 35},  {31, "AD09", 32},  {32, "AD07", 30},  {33, "AD11", 34},  {34, "AD08", 31},
    {35, "AD10", 33},  {36, "RTRN", 36},  {37, "AC09", 46},  {38, "AC07", 44},  {39, "AC11", 48},
    {40, "AC08", 45},  {41, "AC10", 47},  {42, "BKSL", 51},  {43, "AB08", 59},  {44, "AB10", 61},
    {45, "AB06", 57},  {46, "AB07", 58},  {47, "AB09", 60},  {48, "TAB", 23},   {49, "SPCE", 65},
    {50, "TLDE", 49},  {51, "BKSP", 22},  {53, "ESC", 9},    {54, "RCTL", 105}, {55, "LCTL", 37},
    {56, "LFSH", 50},  {57, "CAPS", 66},  {58, "LALT", 64},  {59, "LWIN", 133}, {60, "RTSH", 62},
    {61, "RALT", 108}, {62, "RWIN", 134}, {64, "FK17", 195}, {65, "KPDL", 91},  {67, "KPMU", 63},
    {69, "KPAD", 86},  {71, "NMLK", 77},  {75, "KPDV", 106}, {76, "KPEN", 104}, {78, "KPSU", 82},
    {79, "FK18", 196}, {80, "FK19", 197}, {81, "KPEQ", 125}, {82, "KP0", 90},   {83, "KP1", 87},
    {84, "KP2", 88},   {85, "KP3", 89},   {86, "KP4", 83},   {87, "KP5", 84},   {88, "KP6", 85},
    {89, "KP7", 79},   {90, "FK20", 198}, {91, "KP8", 80},   {92, "KP9", 81},   {96, "FK05", 71},
    {97, "FK06", 72},  {98, "FK07", 73},  {99, "FK03", 69},  {100, "FK08", 74}, {101, "FK09", 75},
    {103, "FK11", 95}, {105, "FK13", 191}, {106, "FK16", 194}, {107, "FK14", 192}, {109, "FK10", 76},
    {111, "FK12", 96}, {113, "FK15", 193}, {114, "INS", 118}, {115, "HOME", 110}, {116, "PGUP", 112},
    {117, "DELE", 119}, {118, "FK04", 70}, {119, "END", 115}, {120, "FK02", 68}, {121, "PGDN", 117},
    {122, "FK01", 67}, {123, "LEFT", 113}, {124, "RGHT", 114}, {125, "DOWN", 116}, {126, "UP", 111},
};

// Linear scan in table order; the first entry the predicate accepts wins.
template <class Predicate>
const KeyCodeMap::Entry* find(Predicate predicate)
{
    const auto it = std::find_if(std::begin(table), std::end(table), predicate);
    // Null means no match; each caller turns it into an empty optional.
    return it == std::end(table) ? nullptr : it;
}

}  // namespace

// The whole table in declaration order, backed by static storage.
std::span<const KeyCodeMap::Entry> KeyCodeMap::entries()
{
    return table;
}

std::optional<std::string_view> KeyCodeMap::xkbName(quint16 keyCode)
{
    if (const Entry* e = find([&](const Entry& e) { return e.keyCode == keyCode; }))
        return e->xkbName;
    return std::nullopt;
}

std::optional<quint16> KeyCodeMap::keyCodeForXkbName(std::string_view name)
{
    // Names compare by content through string_view equality, so the argument need not point into
    // the table.
    if (const Entry* e = find([&](const Entry& e) { return e.xkbName == name; }))
        return e->keyCode;
    return std::nullopt;
}

std::optional<quint8> KeyCodeMap::evdevKeycode(quint16 keyCode)
{
    if (const Entry* e = find([&](const Entry& e) { return e.keyCode == keyCode; }))
        return e->evdevKeycode;
    return std::nullopt;
}

// The argument is a full X keycode (evdev code plus 8), not a raw evdev code.
std::optional<quint16> KeyCodeMap::keyCodeForEvdevKeycode(quint8 xKeycode)
{
    if (const Entry* e = find([&](const Entry& e) { return e.evdevKeycode == xKeycode; }))
        return e->keyCode;
    return std::nullopt;
}

bool KeyCodeMap::isModifierKey(quint16 keyCode)
{
    // numLock is absent, so the keypad's Clear key counts as an ordinary key here, though
    // isModifierQtKey treats Qt::Key_NumLock as a modifier. fn is listed even though it has no
    // table entry.
    constexpr std::array<quint16, 10> modifiers = {leftShift, rightShift, leftCtrl, rightCtrl, leftAlt,
                                                   rightAlt,  leftSuper,  rightSuper, capsLock, function};
    return std::find(modifiers.begin(), modifiers.end(), keyCode) != modifiers.end();
}

bool KeyCodeMap::isModifierQtKey(int qtKey)
{
    // Qt keys rather than positions: left and right share one value, and Hyper, Num Lock, Scroll
    // Lock and Mode_switch count too.
    switch (qtKey) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_Mode_switch:
        return true;
    default:
        return false;
    }
}

}  // namespace corvalume
