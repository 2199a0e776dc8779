#pragma once

#include <QString>

#include <array>
#include <memory>
#include <optional>
#include <vector>

struct xcb_connection_t;
struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace corvalume {

// The keyboard as one X connection sees it through XKB: which X keycode sits at each key position,
// and what each key types under the active layout group. Falls back to the evdev numbers of KeyCodeMap
// when the server cannot be asked. Used on the thread that owns the connection.
class XkbKeymap {
public:
    // Sets up XKB on `connection`, which must outlive this object, and reads the core keyboard's keymap.
    explicit XkbKeymap(xcb_connection_t* connection);
    ~XkbKeymap();
    XkbKeymap(const XkbKeymap&) = delete;
    XkbKeymap& operator=(const XkbKeymap&) = delete;

    // Whether a keymap was read from the server (otherwise keycodes are the evdev ones and no key types
    // anything).
    bool isValid() const { return m_keymap != nullptr; }

    // Asks the server to report a new keyboard, a changed keymap or a changed layout group on the
    // connection; handleEvent() follows them.
    bool selectChangeEvents();
    // Applies an event of the connection (an xcb_generic_event_t) when it is one of those reports;
    // returns whether it was.
    bool handleEvent(const void* event);
    // Reads keymap and layout group again.
    void reload();
    // Has the server send a held key's repeats as presses without releases on this connection.
    bool enableDetectableAutoRepeat();

    std::optional<quint8> xKeycode(quint16 keyCode) const;
    std::optional<quint16> keyCode(quint8 xKeycode) const;
    // Every X keycode's virtual key code (-1 for none), for a reader on another thread.
    std::array<qint16, 256> keyCodeTable() const { return m_keyCodes; }

    // What the key types under the current layout group with no modifier held; a dead key gives its
    // spacing mark. Nothing when it types no text.
    std::optional<QString> character(quint16 keyCode) const;

    // The X keycodes of the keys that type `letter` (either case) at their first level under the active
    // layout group. When that group has no such key (a Cyrillic or Greek layout), those of the first
    // group that has one: a shortcut named by a letter then stays on the Latin layout's key, as the
    // desktop's applications keep theirs. Empty when no group types the letter.
    std::vector<quint8> keycodesTyping(char32_t letter) const;
    // The same for `keymap` with layout group `group` active.
    static std::vector<quint8> keycodesTyping(xkb_keymap* keymap, quint32 group, char32_t letter);

private:
    void rebuildTables();

    xcb_connection_t* m_connection;
    qint32 m_deviceId = -1;
    quint8 m_firstEvent = 0;
    std::unique_ptr<xkb_context, void (*)(xkb_context*)> m_context;
    std::unique_ptr<xkb_keymap, void (*)(xkb_keymap*)> m_keymap;
    std::unique_ptr<xkb_state, void (*)(xkb_state*)> m_state;  // no modifiers, the current group
    std::array<quint8, 128> m_xKeycodes{};                    // by virtual key code; 0 for none
    std::array<qint16, 256> m_keyCodes{};                     // by X keycode; -1 for none
};

}  // namespace corvalume
