#include "Platform/Linux/XcbPasteKeyboard.h"

#include "Platform/Linux/XkbKeymap.h"
#include "Support/Logging.h"
#include "Support/Scheduler.h"

#include <QSocketNotifier>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xinput.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <utility>

namespace corvalume {

using namespace Qt::StringLiterals;

namespace {

constexpr char32_t letterV = U'v';
constexpr xcb_keysym_t keysymV = 0x0076;
constexpr xcb_keysym_t keysymControlL = 0xffe3;
constexpr xcb_keysym_t keysymNumLock = 0xff7f;

// The keycodes that produce `keysym` in any group or level of the core keymap.
std::vector<quint8> keycodesFor(xcb_key_symbols_t* symbols, xcb_keysym_t keysym)
{
    std::vector<quint8> keycodes;
    if (!symbols)
        return keycodes;
    XcbReply<xcb_keycode_t> found(xcb_key_symbols_get_keycode(symbols, keysym));
    for (const xcb_keycode_t* k = found.get(); k && *k != XCB_NO_SYMBOL; ++k)
        keycodes.push_back(*k);
    return keycodes;
}

bool succeeded(xcb_connection_t* connection, xcb_void_cookie_t cookie)
{
    XcbReply<xcb_generic_error_t> error(xcb_request_check(connection, cookie));
    return !error;
}

}  // namespace

XcbPasteKeyboard::XcbPasteKeyboard(Scheduler& scheduler)
    : m_scheduler(scheduler), m_keySymbols(nullptr, xcb_key_symbols_free)
{
    if (!m_connection.isValid()) {
        m_unavailable = m_connection.error();
        return;
    }
    xcb_connection_t* c = m_connection.get();
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(c, &xcb_test_id);
    if (!xtest || !xtest->present) {
        m_unavailable = u"The X server does not offer XTest, which pasting needs."_s;
        return;
    }
    // The raw events come on a connection of their own: the server keeps them from a client while that
    // client's grab on the root holds the keyboard, as ours does from the user's Ctrl+V until we lift it,
    // and a quick release in that moment would go unseen.
    const auto xinput21 = [](xcb_connection_t* connection) {
        const xcb_query_extension_reply_t* input = xcb_get_extension_data(connection, &xcb_input_id);
        XcbReply<xcb_input_xi_query_version_reply_t> version(
            input && input->present
                ? xcb_input_xi_query_version_reply(connection, xcb_input_xi_query_version(connection, 2, 2), nullptr)
                : nullptr);
        return version && (version->major_version > 2 || (version->major_version == 2 && version->minor_version >= 1));
    };
    if (!m_rawConnection.isValid()) {
        m_unavailable = m_rawConnection.error();
        return;
    }
    if (!xinput21(c) || !xinput21(m_rawConnection.get())) {
        m_unavailable = u"The X server does not offer XInput 2.1, which watching the keyboard needs."_s;
        return;
    }
    m_inputOpcode = xcb_get_extension_data(c, &xcb_input_id)->major_opcode;
    // The input extension's own key events, with which XTest sends a key as another device does.
    m_deviceKeyPress = quint8(xcb_get_extension_data(c, &xcb_input_id)->first_event + XCB_INPUT_DEVICE_KEY_PRESS);

    XcbReply<xcb_input_xi_query_device_reply_t> devices(
        xcb_input_xi_query_device_reply(c, xcb_input_xi_query_device(c, XCB_INPUT_DEVICE_ALL), nullptr));
    if (devices) {
        for (auto it = xcb_input_xi_query_device_infos_iterator(devices.get()); it.rem;
             xcb_input_xi_device_info_next(&it)) {
            const QByteArray name(xcb_input_xi_device_info_name(it.data), xcb_input_xi_device_info_name_length(it.data));
            if (it.data->type == XCB_INPUT_DEVICE_TYPE_SLAVE_KEYBOARD && name.endsWith(" XTEST keyboard"))
                m_xtestKeyboards.push_back(it.data->deviceid);
        }
    }

    m_keySymbols.reset(xcb_key_symbols_alloc(c));
    m_keymap = std::make_unique<XkbKeymap>(c);
    m_keymap->selectChangeEvents();
    if (!m_keySymbols || !readKeyboard()) {
        m_unavailable = u"The keyboard has no V key to paste with."_s;
        return;
    }
    m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(c), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { readEvents(); });
    m_rawNotifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(m_rawConnection.get()),
                                                      QSocketNotifier::Read);
    QObject::connect(m_rawNotifier.get(), &QSocketNotifier::activated, m_rawNotifier.get(),
                     [this] { readRawEvents(); });
}

XcbPasteKeyboard::~XcbPasteKeyboard()
{
    m_lingerLimit.cancel();
    if (m_monitoring || m_lingering)
        release();
}

bool XcbPasteKeyboard::readKeyboard()
{
    xcb_connection_t* c = m_connection.get();
    X11PasteKeyClassifier::Keyboard keyboard;
    XcbReply<xcb_get_modifier_mapping_reply_t> mapping(
        xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr));
    if (mapping) {
        const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(mapping.get());
        const int perModifier = mapping->keycodes_per_modifier;
        for (int modifier = 0; modifier < 8; ++modifier) {
            for (int i = 0; i < perModifier; ++i) {
                if (const xcb_keycode_t keycode = keycodes[modifier * perModifier + i])
                    keyboard.modifierMasks[keycode] |= quint8(1u << modifier);
            }
        }
    }
    for (quint8 keycode : keycodesFor(m_keySymbols.get(), keysymNumLock))
        keyboard.numLockMask |= keyboard.modifierMasks[keycode];
    // The V of the active layout group: in another group the same key types another letter, whose Ctrl
    // shortcut must reach the application. The core keymap's search would find V in every group.
    keyboard.pasteKeycodes = m_keymap && m_keymap->isValid() ? m_keymap->keycodesTyping(letterV)
                                                             : keycodesFor(m_keySymbols.get(), keysymV);
    const std::vector<quint8> controls = keycodesFor(m_keySymbols.get(), keysymControlL);
    m_controlKeycode = controls.empty() ? 0 : controls.front();
    const bool usable = !keyboard.pasteKeycodes.empty() && m_controlKeycode != 0;
    m_classifier.setKeyboard(std::move(keyboard));
    return usable;
}

bool XcbPasteKeyboard::start()
{
    stop();
    if (m_lingering) {
        // The grab and the watch are still in place for a V the user holds: monitoring takes them over, and
        // that V stays the press it was.
        m_lingerLimit.cancel();
        m_lingering = false;
        m_monitoring = true;
        m_classifier.setKeysDown(keysDown());
        m_reportedUnavailable = false;
        drainLater();
        return true;
    }
    if (!isAvailable())
        return false;
    // What the watch still has to say of the last time goes before watching afresh.
    readRawEvents();
    m_classifier.watchAfresh();
    if (!startRawWatch()) {
        qCWarning(lcPaste) << "could not watch raw input";
        return false;
    }
    m_monitoring = true;
    if (!grab()) {
        stop();
        return false;
    }
    m_classifier.setKeysDown(keysDown());
    m_reportedUnavailable = false;
    drainLater();
    return true;
}

void XcbPasteKeyboard::stop()
{
    if (!m_monitoring)
        return;
    m_monitoring = false;
    if (m_grabbed && m_classifier.holdsTakenPress() && m_classifier.heldThroughXTest()) {
        // A V held on a keyboard of its own stopped repeating at our post's release. One held through XTest
        // may go on being pressed: a remote desktop or an on-screen keyboard that repeats by itself sends
        // more presses, which reach the server as new ones wherever our release left the key up. They are
        // still the press the grab took.
        m_lingering = true;
        m_lingerLimit = m_scheduler.after(lingerLimit, [this, alive = m_lifetime.token()] {
            if (!alive.expired())
                endLingering();
        });
        return;
    }
    release();
}

void XcbPasteKeyboard::endLingering()
{
    if (!m_lingering)
        return;
    m_lingering = false;
    m_lingerLimit.cancel();
    release();
}

void XcbPasteKeyboard::release()
{
    ungrab();
    xcb_ungrab_keyboard(m_connection.get(), XCB_CURRENT_TIME);
    m_connection.flush();
    stopRawWatch();
}

bool XcbPasteKeyboard::startRawWatch()
{
    xcb_connection_t* raw = m_rawConnection.get();
    struct {
        xcb_input_event_mask_t head;
        uint32_t bits;
    } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
           XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE
               | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS};
    return succeeded(raw, xcb_input_xi_select_events_checked(raw, m_rawConnection.root(), 1, &mask.head));
}

void XcbPasteKeyboard::stopRawWatch()
{
    struct {
        xcb_input_event_mask_t head;
        uint32_t bits;
    } none{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, 0};
    xcb_input_xi_select_events(m_rawConnection.get(), m_rawConnection.root(), 1, &none.head);
    m_rawConnection.flush();
}

bool XcbPasteKeyboard::grab()
{
    xcb_connection_t* c = m_connection.get();
    const X11PasteKeyClassifier::Keyboard& keyboard = m_classifier.keyboard();
    std::vector<quint16> lockVariants{0, X11PasteKeyClassifier::lockMask};
    if (keyboard.numLockMask) {
        lockVariants.push_back(keyboard.numLockMask);
        lockVariants.push_back(X11PasteKeyClassifier::lockMask | keyboard.numLockMask);
    }
    std::vector<xcb_void_cookie_t> cookies;
    for (quint8 keycode : keyboard.pasteKeycodes) {
        for (quint16 locks : lockVariants) {
            cookies.push_back(xcb_grab_key_checked(c, 0, m_connection.root(), X11PasteKeyClassifier::controlMask | locks,
                                                   keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        }
    }
    m_grabbed = true;
    bool all = true;
    for (xcb_void_cookie_t cookie : cookies)
        all = succeeded(c, cookie) && all;
    if (!all) {
        qCWarning(lcPaste) << "another client holds Ctrl+V";
        ungrab();
    }
    return all;
}

void XcbPasteKeyboard::ungrab()
{
    if (!m_grabbed)
        return;
    m_grabbed = false;
    for (quint8 keycode : m_classifier.keyboard().pasteKeycodes)
        xcb_ungrab_key(m_connection.get(), keycode, m_connection.root(), XCB_MOD_MASK_ANY);
}

bool XcbPasteKeyboard::serverRepeats(quint8 keycode)
{
    xcb_connection_t* c = m_connection.get();
    XcbReply<xcb_get_keyboard_control_reply_t> control(
        xcb_get_keyboard_control_reply(c, xcb_get_keyboard_control(c), nullptr));
    return !control
        || (control->global_auto_repeat == XCB_AUTO_REPEAT_MODE_ON
            && (control->auto_repeats[keycode / 8] & (1u << (keycode % 8))) != 0);
}

std::bitset<256> XcbPasteKeyboard::keysDown()
{
    std::bitset<256> down;
    xcb_connection_t* c = m_connection.get();
    XcbReply<xcb_query_keymap_reply_t> keymap(xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr));
    if (keymap) {
        for (size_t keycode = 0; keycode < down.size(); ++keycode)
            down[keycode] = keymap->keys[keycode / 8] & (1u << (keycode % 8));
    }
    return down;
}

std::vector<X11PasteKeyClassifier::DeviceKeys> XcbPasteKeyboard::deviceKeysDown()
{
    std::vector<X11PasteKeyClassifier::DeviceKeys> keyboards;
    xcb_connection_t* c = m_connection.get();
    XcbReply<xcb_input_xi_query_device_reply_t> devices(
        xcb_input_xi_query_device_reply(c, xcb_input_xi_query_device(c, XCB_INPUT_DEVICE_ALL), nullptr));
    if (!devices)
        return keyboards;
    std::vector<std::pair<quint16, xcb_input_query_device_state_cookie_t>> asked;
    for (auto it = xcb_input_xi_query_device_infos_iterator(devices.get()); it.rem;
         xcb_input_xi_device_info_next(&it)) {
        // Keyboards attached to a master (a floating one's keys reach no window), asked through the input
        // extension's first version, which numbers devices in a byte.
        if (it.data->type == XCB_INPUT_DEVICE_TYPE_SLAVE_KEYBOARD && it.data->deviceid <= 0xff)
            asked.emplace_back(it.data->deviceid, xcb_input_query_device_state(c, quint8(it.data->deviceid)));
    }
    for (const auto& [device, cookie] : asked) {
        XcbReply<xcb_input_query_device_state_reply_t> state(xcb_input_query_device_state_reply(c, cookie, nullptr));
        if (!state)
            continue;
        for (auto it = xcb_input_query_device_state_classes_iterator(state.get()); it.rem;
             xcb_input_input_state_next(&it)) {
            if (it.data->class_id != XCB_INPUT_INPUT_CLASS_KEY || it.data->len < sizeof(xcb_input_key_state_t))
                continue;
            const auto* keys = reinterpret_cast<const xcb_input_key_state_t*>(it.data);
            X11PasteKeyClassifier::DeviceKeys held{device, {}};
            for (size_t keycode = 0; keycode < held.down.size(); ++keycode)
                held.down[keycode] = keys->keys[keycode / 8] & (1u << (keycode % 8));
            keyboards.push_back(held);
        }
    }
    return keyboards;
}

bool XcbPasteKeyboard::postPaste()
{
    if (!isAvailable())
        return false;
    xcb_connection_t* c = m_connection.get();
    const bool watched = m_monitoring || m_lingering;
    // Our own Ctrl+V must reach the focused window, not our grab, and must not pick up other modifiers. No
    // other client's key comes between the grab lifted and taken again: a remote desktop's repeat of a V
    // that our post released would reach the application as a paste of its own.
    xcb_grab_server(c);
    const bool regrab = m_grabbed && (m_monitoring || m_lingering);
    ungrab();
    xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
    const std::bitset<256> down = keysDown();

    const X11PasteKeyClassifier::Keyboard& keyboard = m_classifier.keyboard();
    std::vector<xcb_void_cookie_t> cookies;
    auto fake = [&](quint8 type, quint8 keycode) {
        cookies.push_back(xcb_test_fake_input_checked(c, type, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0));
    };
    // A key event of one keyboard device, as that device sends it.
    auto fakeOn = [&](const X11PasteKeyClassifier::DeviceKey& key, bool press) {
        cookies.push_back(xcb_test_fake_input_checked(c, press ? m_deviceKeyPress : quint8(m_deviceKeyPress + 1),
                                                      key.keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0,
                                                      quint8(key.device)));
    };
    // While a V key is down on the core keyboard, the server drops a posted press of it, from whichever
    // device: the focus would get only the release. The user may still hold the V of the press we act on
    // (its release comes later, from that keyboard); releasing it first makes our press a press. That
    // release also ends the key's autorepeat. Our keys come back as raw events while they are watched.
    const auto fakeV = [&](quint8 type, quint8 keycode) {
        if (watched)
            m_classifier.expectOwnKey(keycode, type == XCB_KEY_PRESS);
        fake(type, keycode);
    };
    std::optional<quint8> released;
    for (quint8 keycode : keyboard.pasteKeycodes) {
        if (down[keycode]) {
            fakeV(XCB_KEY_RELEASE, keycode);
            released = released.value_or(keycode);
        }
    }
    // The modifiers the user holds are let go for the paste and put down again after it, so that they are
    // held as they were. Each goes up and down again on every keyboard device that holds it, as that device:
    // the user lets go of it there, and a copy put down on another device (the XTest keyboard) would stay
    // down, taking the next press of that key from every program that types through XTest. A Ctrl the user
    // holds goes up and down again before the V: the focused window sees it go down with the V. A remote
    // desktop viewer let go of the keys it had passed on when our grab took the keyboard from it, and passes a
    // V on without the Ctrl it has not seen since: a "v" typed into the remote document. One that the core
    // keyboard has down but none of its devices does is let go of only: nothing would let go of it again.
    const X11PasteKeyClassifier::HeldModifiers held = m_classifier.heldModifiers(down, deviceKeysDown());
    const bool controlHeld = !held.controls.empty();
    for (const X11PasteKeyClassifier::DeviceKey& key : held.others)
        fakeOn(key, false);
    for (quint8 keycode : held.unheld)
        fake(XCB_KEY_RELEASE, keycode);
    for (const X11PasteKeyClassifier::DeviceKey& key : held.controls) {
        fakeOn(key, false);
        fakeOn(key, true);
    }
    if (!controlHeld)
        fake(XCB_KEY_PRESS, m_controlKeycode);
    const quint8 v = keyboard.pasteKeycodes.front();
    fakeV(XCB_KEY_PRESS, v);
    fakeV(XCB_KEY_RELEASE, v);
    // A V the user holds through XTest was the XTest keyboard's, which our release let go of. A remote desktop
    // turns the server's autorepeat off and repeats a held key by itself; the server drops those presses
    // while the key is down, but now each would be a new press, taken by our grab, and every grab takes the
    // keyboard focus from the application for a moment. So where the server does not repeat the key, it
    // goes down again, as the user holds it, into a grab of ours so that no application gets the press.
    if (released && m_classifier.heldThroughXTest() && !serverRepeats(*released)) {
        XcbReply<xcb_grab_keyboard_reply_t> keyboardGrab(xcb_grab_keyboard_reply(
            c, xcb_grab_keyboard(c, 0, m_connection.root(), XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
            nullptr));
        if (keyboardGrab && keyboardGrab->status == XCB_GRAB_STATUS_SUCCESS) {
            m_classifier.expectRestoringPress();
            fakeV(XCB_KEY_PRESS, *released);
            xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
        }
    }
    if (!controlHeld)
        fake(XCB_KEY_RELEASE, m_controlKeycode);
    for (const X11PasteKeyClassifier::DeviceKey& key : held.others)
        fakeOn(key, true);
    const bool grabbedAgain = !regrab || grab();
    xcb_ungrab_server(c);

    bool posted = true;
    for (xcb_void_cookie_t cookie : cookies)
        posted = succeeded(c, cookie) && posted;
    if (!grabbedAgain) {
        endLingering();
        // Reported from the event loop, not from inside the caller's post.
        m_scheduler.post([this, alive = m_lifetime.token()] {
            if (!alive.expired())
                reportUnavailable();
        });
    }
    m_connection.flush();
    if (watched) {
        // The server has taken our keys and, with the flush, let go of itself; once it has answered on the
        // watch's connection too, their raw events are all in, ahead of the answer. The next read goes through
        // them however late it comes (the application may be busy for a while after its paste), and whichever
        // did not come back, the server dropped.
        xcb_connection_t* raw = m_rawConnection.get();
        XcbReply<xcb_get_input_focus_reply_t> roundTrip(
            xcb_get_input_focus_reply(raw, xcb_get_input_focus(raw), nullptr));
        m_ownKeysQueued = true;
    }
    drainLater();
    if (!posted)
        qCWarning(lcPaste) << "the server refused a synthetic key event";
    return posted;
}

void XcbPasteKeyboard::drainLater()
{
    // Replies may have pulled events off the socket; they wait in xcb's queue, where the socket notifier
    // does not see them.
    m_scheduler.post([this, alive = m_lifetime.token()] {
        if (!alive.expired()) {
            readRawEvents();
            readEvents();
        }
    });
}

void XcbPasteKeyboard::readEvents()
{
    xcb_connection_t* c = m_connection.get();
    while (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(c)})
        handleEvent(event.get());
    if (xcb_connection_has_error(c)) {
        m_notifier->setEnabled(false);
        reportUnavailable();
    }
}

void XcbPasteKeyboard::readRawEvents()
{
    xcb_connection_t* c = m_rawConnection.get();
    while (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(c)})
        handleRawEvent(event.get());
    if (std::exchange(m_ownKeysQueued, false))
        m_classifier.ownKeysRead();
    if (xcb_connection_has_error(c)) {
        m_rawNotifier->setEnabled(false);
        reportUnavailable();
    }
}

void XcbPasteKeyboard::catchUpRawEvents()
{
    // The raw events of a keystroke come before its grabbed press, but on the other connection: once the
    // server has answered there, every raw event before the press is in.
    xcb_connection_t* c = m_rawConnection.get();
    XcbReply<xcb_get_input_focus_reply_t> roundTrip(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    readRawEvents();
}

void XcbPasteKeyboard::keyboardChanged()
{
    // The server announces a new map whenever keys come from another keyboard device than the last ones
    // (XTest or a physical keyboard), mostly the same map. The grab stays while the map is read again and
    // is moved only when the keys it takes have changed: a press that came while it was lifted would reach
    // the application unseen.
    const X11PasteKeyClassifier::Keyboard before = m_classifier.keyboard();
    const bool usable = readKeyboard();
    const X11PasteKeyClassifier::Keyboard& after = m_classifier.keyboard();
    if (usable && before.pasteKeycodes == after.pasteKeycodes && before.numLockMask == after.numLockMask)
        return;
    const bool wasGrabbed = m_grabbed;
    m_grabbed = false;
    for (quint8 keycode : before.pasteKeycodes)
        xcb_ungrab_key(m_connection.get(), keycode, m_connection.root(), XCB_MOD_MASK_ANY);
    if (!usable || (wasGrabbed && !grab())) {
        endLingering();
        reportUnavailable();
    }
}

void XcbPasteKeyboard::handleEvent(const void* generic)
{
    const auto* event = static_cast<const xcb_generic_event_t*>(generic);
    if (m_keymap && m_keymap->handleEvent(generic)) {
        // XKB reports replace the core mapping notices for this connection; the core key symbols are
        // read afresh too.
        m_keySymbols.reset(xcb_key_symbols_alloc(m_connection.get()));
        keyboardChanged();
        return;
    }
    switch (event->response_type & 0x7f) {
    case XCB_KEY_PRESS: {
        const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
        // Only Ctrl+V is grabbed; one that comes after the grab was lifted was taken before that.
        if (m_classifier.isPasteKey(press->detail)) {
            catchUpRawEvents();
            handleGrabbedPress(press->time);
        }
        return;
    }
    case XCB_MAPPING_NOTIFY: {
        auto* notify = const_cast<xcb_mapping_notify_event_t*>(reinterpret_cast<const xcb_mapping_notify_event_t*>(event));
        xcb_refresh_keyboard_mapping(m_keySymbols.get(), notify);
        if (notify->request == XCB_MAPPING_POINTER)
            return;
        keyboardChanged();
        return;
    }
    default:
        return;
    }
}

void XcbPasteKeyboard::handleRawEvent(const void* event)
{
    const auto* generic = static_cast<const xcb_ge_generic_event_t*>(event);
    if ((generic->response_type & 0x7f) != XCB_GE_GENERIC || generic->extension != m_inputOpcode)
        return;
    const auto* raw = static_cast<const xcb_input_raw_key_press_event_t*>(event);
    const X11PasteKeyClassifier::Source source{
        raw->sourceid,
        std::find(m_xtestKeyboards.begin(), m_xtestKeyboards.end(), raw->sourceid) != m_xtestKeyboards.end()};
    std::optional<AssistedPasteEvent> report;
    switch (generic->event_type) {
    case XCB_INPUT_RAW_KEY_PRESS:
        report = m_classifier.rawKeyPress(quint8(raw->detail), raw->time, source);
        break;
    case XCB_INPUT_RAW_KEY_RELEASE:
        m_classifier.rawKeyRelease(quint8(raw->detail), raw->time, source);
        break;
    case XCB_INPUT_RAW_BUTTON_PRESS:
        report = X11PasteKeyClassifier::rawButtonPress(
            static_cast<const xcb_input_raw_button_press_event_t*>(event)->detail);
        break;
    default:
        break;
    }
    if (m_lingering && !m_classifier.holdsTakenPress())
        endLingering();  // the user let go of the V, or pressed one elsewhere
    if (report && m_monitoring && onEvent)
        onEvent(*report);
}

void XcbPasteKeyboard::handleGrabbedPress(quint32 time)
{
    const std::optional<AssistedPasteEvent> event = m_classifier.grabbedPaste(time);
    // The press started an active grab of the whole keyboard, which would last until V is released; the
    // rest of the user's typing goes on to the applications.
    xcb_ungrab_keyboard(m_connection.get(), XCB_CURRENT_TIME);
    m_connection.flush();
    if (!event || (m_lingering && event->isRepeat))
        return;  // the held V repeating the press already taken: it goes with that press
    if (m_monitoring && onEvent && onEvent(*event)) {
        m_classifier.heldBack();
        return;
    }
    // Let it through, also a new press while lingering or one taken just before the grab was lifted: posted
    // once the consequences of declining it (a clipboard put back) have run.
    endLingering();
    m_scheduler.post([this, alive = m_lifetime.token()] {
        if (!alive.expired())
            postPaste();
    });
}

void XcbPasteKeyboard::reportUnavailable()
{
    if (m_reportedUnavailable || !m_monitoring)
        return;
    m_reportedUnavailable = true;
    qCWarning(lcPaste) << "keyboard watch lost";
    if (onEvent)
        onEvent(AssistedPasteEvent::unavailable());
}

}  // namespace corvalume
