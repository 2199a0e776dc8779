/*
 * Wraps a libxkbcommon keymap and state for the core keyboard of an X connection. The constructor
 * sets up the XKB extension and finds the device, then reload() compiles the server's keymap with
 * a state that holds only the layout group. rebuildTables() maps the program's key codes to X
 * keycodes through KeyCodeMap: by key name when there is a keymap, by the fixed evdev codes
 * otherwise. Once selectChangeEvents() has subscribed, handleEvent() reloads on keyboard or map
 * changes and follows group changes. character() and keycodesTyping() read symbols through that
 * state.
 */
#include "Platform/Linux/XkbKeymap.h"

#include "Platform/KeyCodeMap.h"
#include "Platform/Linux/XcbConnection.h"
#include "Support/Logging.h"

#include <xcb/xcb.h>
// xkb.h names a struct member "explicit", which C++ reserves.
#define explicit xcb_explicit
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <string>

namespace corvalume {

namespace {

// A dead key types nothing by itself; shown as a key name it is the mark it puts on the next letter.
constexpr std::pair<xkb_keysym_t, char16_t> deadKeyMarks[] = {
    {XKB_KEY_dead_grave, u'\u0060'},       {XKB_KEY_dead_acute, u'\u00b4'},
    {XKB_KEY_dead_circumflex, u'\u005e'},  {XKB_KEY_dead_tilde, u'\u007e'},
    {XKB_KEY_dead_macron, u'\u00af'},      {XKB_KEY_dead_breve, u'\u02d8'},
    {XKB_KEY_dead_abovedot, u'\u02d9'},    {XKB_KEY_dead_diaeresis, u'\u00a8'},
    {XKB_KEY_dead_abovering, u'\u02da'},   {XKB_KEY_dead_doubleacute, u'\u02dd'},
    {XKB_KEY_dead_caron, u'\u02c7'},       {XKB_KEY_dead_cedilla, u'\u00b8'},
    {XKB_KEY_dead_ogonek, u'\u02db'},      {XKB_KEY_dead_iota, u'\u037a'},
    {XKB_KEY_dead_voiced_sound, u'\u309b'}, {XKB_KEY_dead_semivoiced_sound, u'\u309c'},
};

}  // namespace

XkbKeymap::XkbKeymap(xcb_connection_t* connection)
    : m_connection(connection),
      m_context(nullptr, xkb_context_unref),
      m_keymap(nullptr, xkb_keymap_unref),
      m_state(nullptr, xkb_state_unref)
{
    // Filled before any check, so even without XKB the tables hold the evdev defaults.
    rebuildTables();
    if (!m_connection || xcb_connection_has_error(m_connection))
        return;
    quint8 firstEvent = 0;
    // On success firstEvent becomes XKB's event base. On failure m_firstEvent stays 0, which turns
    // off selectChangeEvents(), enableDetectableAutoRepeat() and handleEvent().
    if (!xkb_x11_setup_xkb_extension(m_connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &firstEvent, nullptr)) {
        qCWarning(lcX11) << "the X server has no usable XKB extension";
        return;
    }
    m_firstEvent = firstEvent;
    m_deviceId = xkb_x11_get_core_keyboard_device_id(m_connection);
    m_context.reset(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
    // Both a negative device id and a failed context stop here, leaving m_keymap and m_state null,
    // so character() answers nothing.
    if (m_deviceId < 0 || !m_context) {
        qCWarning(lcX11) << "no core keyboard for XKB";
        return;
    }
    reload();
}

XkbKeymap::~XkbKeymap() = default;

void XkbKeymap::reload()
{
    if (!m_context || m_deviceId < 0)
        return;
    // Built in locals: the members change only when both keymap and state succeed, so a failed
    // reload keeps the previous ones.
    std::unique_ptr<xkb_keymap, void (*)(xkb_keymap*)> keymap(
        xkb_x11_keymap_new_from_device(m_context.get(), m_connection, m_deviceId, XKB_KEYMAP_COMPILE_NO_FLAGS),
        xkb_keymap_unref);
    if (!keymap) {
        qCWarning(lcX11) << "could not read the keymap of keyboard" << m_deviceId;
        return;
    }
    // The server's state tells the layout group; modifiers held right now must not change key names.
    std::unique_ptr<xkb_state, void (*)(xkb_state*)> serverState(
        xkb_x11_state_new_from_device(keymap.get(), m_connection, m_deviceId), xkb_state_unref);
    // Without a server state the first layout, index 0, is used.
    const xkb_layout_index_t group =
        serverState ? xkb_state_serialize_layout(serverState.get(), XKB_STATE_LAYOUT_EFFECTIVE) : 0;
    std::unique_ptr<xkb_state, void (*)(xkb_state*)> state(xkb_state_new(keymap.get()), xkb_state_unref);
    if (!state)
        return;
    // All modifiers are zero and only the locked group is set, so lookups give each key's
    // base-level symbol in the current layout.
    xkb_state_update_mask(state.get(), 0, 0, 0, 0, 0, group);
    m_keymap = std::move(keymap);
    m_state = std::move(state);
    rebuildTables();
}

void XkbKeymap::rebuildTables()
{
    // 0 in m_xKeycodes and -1 in m_keyCodes mark keys without a mapping.
    m_xKeycodes.fill(0);
    m_keyCodes.fill(-1);
    for (const auto& entry : KeyCodeMap::entries()) {
        xkb_keycode_t keycode = entry.evdevKeycode;
        if (m_keymap) {
            const std::string name(entry.xkbName);
            // A name this keymap lacks gives XKB_KEYCODE_INVALID and is skipped below.
            keycode = xkb_keymap_key_by_name(m_keymap.get(), name.c_str());
        }
        // Only X's core keycode range, 8 through 255, can be stored.
        if (keycode == XKB_KEYCODE_INVALID || keycode < 8 || keycode > 255)
            continue;
        m_xKeycodes[entry.keyCode] = static_cast<quint8>(keycode);
        // When two entries land on one X keycode, the later one wins the reverse table.
        m_keyCodes[keycode] = static_cast<qint16>(entry.keyCode);
    }
}

bool XkbKeymap::selectChangeEvents()
{
    if (!m_firstEvent || m_deviceId < 0)
        return false;
    constexpr uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY
        | XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
    constexpr uint16_t mapParts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS
        | XCB_XKB_MAP_PART_MODIFIER_MAP | XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS | XCB_XKB_MAP_PART_KEY_ACTIONS
        | XCB_XKB_MAP_PART_VIRTUAL_MODS | XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
    xcb_xkb_select_events_details_t details{};
    // New-keyboard reports are asked for only when the keycodes change.
    details.affectNewKeyboard = XCB_XKB_NKN_DETAIL_KEYCODES;
    details.newKeyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
    details.affectState = XCB_XKB_STATE_PART_GROUP_STATE;  // the group only: never individual key presses
    details.stateDetails = XCB_XKB_STATE_PART_GROUP_STATE;
    // The checked request is waited for here, so a refused selection shows up as an error now
    // instead of as a later event.
    XcbReply<xcb_generic_error_t> error(xcb_request_check(
        m_connection, xcb_xkb_select_events_aux_checked(m_connection, static_cast<xcb_xkb_device_spec_t>(m_deviceId),
                                                        events, 0, 0, mapParts, mapParts, &details)));
    if (error) {
        qCWarning(lcX11) << "could not follow keymap changes, X error" << error->error_code;
        return false;
    }
    return true;
}

bool XkbKeymap::enableDetectableAutoRepeat()
{
    if (!m_firstEvent)
        return false;
    // Blocks for the server's answer; true only when the reply shows the flag set for this client.
    XcbReply<xcb_xkb_per_client_flags_reply_t> reply(xcb_xkb_per_client_flags_reply(
        m_connection,
        xcb_xkb_per_client_flags(m_connection, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT,
                                 XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT, 0, 0, 0),
        nullptr));
    return reply && (reply->value & XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT);
}

bool XkbKeymap::handleEvent(const void* event)
{
    const auto* generic = static_cast<const xcb_generic_event_t*>(event);
    // All XKB events share one event code, the base saved at setup; anything else is left to the
    // caller by returning false.
    if (!m_firstEvent || (generic->response_type & 0x7f) != m_firstEvent)
        return false;
    switch (generic->pad0) {  // the XKB event type
    case XCB_XKB_NEW_KEYBOARD_NOTIFY:
    case XCB_XKB_MAP_NOTIFY:
        // A new keyboard or keymap is read again whole, tables included.
        reload();
        break;
    case XCB_XKB_STATE_NOTIFY:
        if (m_state) {
            const auto* state = static_cast<const xcb_xkb_state_notify_event_t*>(event);
            // Only the group follows the server; modifiers stay zero, as reload() set them.
            xkb_state_update_mask(m_state.get(), 0, 0, 0, 0, 0, state->group);
        }
        break;
    default:
        break;
    }
    // True for every XKB event, including kinds ignored here.
    return true;
}

std::optional<quint8> XkbKeymap::xKeycode(quint16 keyCode) const
{
    // Key codes past the table, or without a mapping (0), give nothing.
    if (keyCode >= m_xKeycodes.size() || !m_xKeycodes[keyCode])
        return std::nullopt;
    return m_xKeycodes[keyCode];
}

std::optional<quint16> XkbKeymap::keyCode(quint8 xKeycode) const
{
    if (m_keyCodes[xKeycode] < 0)
        return std::nullopt;
    return static_cast<quint16>(m_keyCodes[xKeycode]);
}

std::optional<QString> XkbKeymap::character(quint16 keyCode) const
{
    const auto keycode = xKeycode(keyCode);
    if (!m_state || !keycode)
        return std::nullopt;
    const xkb_keysym_t sym = xkb_state_key_get_one_sym(m_state.get(), *keycode);
    if (sym == XKB_KEY_NoSymbol)
        return std::nullopt;
    // Dead keys show their mark rather than xkb's text for the keysym.
    for (const auto& [dead, mark] : deadKeyMarks) {
        if (sym == dead)
            return QString(QChar(mark));
    }
    char utf8[16] = {};
    const int written = xkb_keysym_to_utf8(sym, utf8, sizeof utf8);
    if (written <= 1)  // counts the terminating zero; 0 means no text, -1 a too small buffer
        return std::nullopt;
    // Drops the terminating zero that `written` counts.
    return QString::fromUtf8(utf8, written - 1);
}

std::vector<quint8> XkbKeymap::keycodesTyping(char32_t letter) const
{
    if (!m_state)
        return {};
    // Searches in the layout currently in effect.
    return keycodesTyping(m_keymap.get(), xkb_state_serialize_layout(m_state.get(), XKB_STATE_LAYOUT_EFFECTIVE),
                          letter);
}

std::vector<quint8> XkbKeymap::keycodesTyping(xkb_keymap* keymap, quint32 group, char32_t letter)
{
    // Both sides are lower-cased, so 'A' and 'a' find the same key; a letter without a keysym
    // finds nothing.
    const xkb_keysym_t wanted = xkb_keysym_to_lower(xkb_utf32_to_keysym(letter));
    if (!keymap || wanted == XKB_KEY_NoSymbol)
        return {};
    // A fresh state of its own, so the member state's group is never disturbed.
    std::unique_ptr<xkb_state, void (*)(xkb_state*)> state(xkb_state_new(keymap), xkb_state_unref);
    if (!state)
        return {};
    // Scans only keycodes 8 through 255, bounded further by the keymap's own range.
    const xkb_keycode_t last = std::min<xkb_keycode_t>(xkb_keymap_max_keycode(keymap), 255);
    const auto typedIn = [&](xkb_layout_index_t layout) {
        // The state gives each key its own group for `layout`: a key with fewer groups wraps or clamps.
        xkb_state_update_mask(state.get(), 0, 0, 0, 0, 0, layout);
        std::vector<quint8> keycodes;
        for (xkb_keycode_t keycode = std::max<xkb_keycode_t>(xkb_keymap_min_keycode(keymap), 8); keycode <= last;
             ++keycode) {
            const xkb_layout_index_t keyLayout = xkb_state_key_get_layout(state.get(), keycode);
            const xkb_keysym_t* syms = nullptr;
            // Only keys with exactly one symbol at their first level count.
            if (keyLayout != XKB_LAYOUT_INVALID
                && xkb_keymap_key_get_syms_by_level(keymap, keycode, keyLayout, 0, &syms) == 1
                && xkb_keysym_to_lower(syms[0]) == wanted)
                keycodes.push_back(static_cast<quint8>(keycode));
        }
        return keycodes;
    };
    std::vector<quint8> keycodes = typedIn(group);
    const xkb_layout_index_t layouts = xkb_keymap_num_layouts(keymap);
    // Other layouts are tried in index order only while nothing is found; the first layout that
    // yields keys is returned.
    for (xkb_layout_index_t layout = 0; keycodes.empty() && layout < layouts; ++layout) {
        // The current group was already searched.
        if (layout != group)
            keycodes = typedIn(layout);
    }
    return keycodes;
}

}  // namespace corvalume
