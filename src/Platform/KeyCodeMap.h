#pragma once

#include <QtGlobal>

#include <optional>
#include <span>
#include <string_view>

namespace corvalume {

// The one table between the key positions shortcuts are stored with (macOS virtual key codes) and the
// key positions of X11: XKB key names, and the X keycodes the evdev rules give them (evdev code + 8, as
// Xorg, Xwayland and Xvfb use). A running server's keymap is the authority for keycodes; the evdev
// numbers are what it normally says and the fallback when it cannot be asked. Keys without a place in
// the table (fn, media keys, Print, Pause, Menu) have no counterpart on the other side.
class KeyCodeMap {
public:
    struct Entry {
        quint16 keyCode;           // macOS virtual key code
        std::string_view xkbName;  // XKB key name, such as "AE02"
        quint8 evdevKeycode;       // X keycode under the evdev rules
    };

    // Keys the program itself needs to know by position.
    static constexpr quint16 leftShift = 56;
    static constexpr quint16 rightShift = 60;
    static constexpr quint16 leftCtrl = 55;     // Command
    static constexpr quint16 rightCtrl = 54;
    static constexpr quint16 leftAlt = 58;      // Option
    static constexpr quint16 rightAlt = 61;
    static constexpr quint16 leftSuper = 59;    // Control
    static constexpr quint16 rightSuper = 62;
    static constexpr quint16 capsLock = 57;
    static constexpr quint16 function = 63;     // fn: not visible to X11
    static constexpr quint16 numLock = 71;      // the keypad's Clear key on a Mac keyboard

    // The modifier bits of the stored encoding (Carbon masks), named by the macOS key, with the key that
    // stands for it here. The hot-key grabber turns them into X modifier masks.
    static constexpr quint32 commandBit = 0x0100;  // Ctrl
    static constexpr quint32 shiftBit = 0x0200;    // Shift
    static constexpr quint32 optionBit = 0x0800;   // Alt
    static constexpr quint32 controlBit = 0x1000;  // Super

    static std::span<const Entry> entries();

    static std::optional<std::string_view> xkbName(quint16 keyCode);
    static std::optional<quint16> keyCodeForXkbName(std::string_view name);
    static std::optional<quint8> evdevKeycode(quint16 keyCode);
    static std::optional<quint16> keyCodeForEvdevKeycode(quint8 xKeycode);

    // The left and right Shift, Ctrl, Alt and Super keys, Caps Lock and fn.
    static bool isModifierKey(quint16 keyCode);
    // The same by Qt's key (Qt::Key): a modifier, lock or level key, which alone is neither a shortcut nor
    // typing. Shift, Ctrl, Meta, Alt, AltGr, Super, Hyper, Caps Lock, Num Lock, Scroll Lock, Mode_switch.
    static bool isModifierQtKey(int qtKey);
};

}  // namespace corvalume
