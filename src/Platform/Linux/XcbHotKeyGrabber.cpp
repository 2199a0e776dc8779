/*
 * Turns requested key combinations into passive grabs on the root window and runs each one's
 * callback when its key is pressed. A request is resolved to X key codes and a modifier mask, then
 * placed as one grab per lock variant and checked with the server; held grabs live in m_grabs
 * under their id. Events are read whenever the connection's socket is readable, or on a queued
 * call after a round trip, and are dispatched as key presses, releases and keyboard changes. A
 * keyboard or modifier mapping change releases every grab whose values moved, then places them
 * again in a second pass.
 */
#include "Platform/Linux/XcbHotKeyGrabber.h"

#include "Platform/KeyCodeMap.h"
#include "Platform/Linux/XcbConnection.h"
#include "Platform/Linux/XkbKeymap.h"
#include "Support/Logging.h"

#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <algorithm>

namespace corvalume {

namespace {
// Caps Lock's bit; together with Num Lock's it is masked out of presses and added to each grab as
// a variant.
constexpr quint16 lockMask = XCB_MOD_MASK_LOCK;
}

XcbHotKeyGrabber::XcbHotKeyGrabber() : m_connection(std::make_unique<XcbConnection>())
{
    // Without a connection no keymap or notifier is made, and isAvailable() keeps grabKey() from
    // ever reaching them.
    if (!m_connection->isValid()) {
        qCWarning(lcShortcuts) << "no hot keys:" << m_connection->error();
        return;
    }
    m_keymap = std::make_unique<XkbKeymap>(m_connection->get());
    m_keymap->selectChangeEvents();
    // Makes a held key's repeats arrive as presses with no releases between them, which
    // m_pressedKeys in dispatch() relies on to ignore them.
    m_keymap->enableDetectableAutoRepeat();
    // Needs m_keymap, made above, to find the Alt, Super and Num Lock keys.
    resolveModifierMasks();
    m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(m_connection->get()), QSocketNotifier::Read);
    // With the notifier as the context object, this connection ends when the notifier is
    // destroyed.
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { readEvents(); });
}

XcbHotKeyGrabber::~XcbHotKeyGrabber()
{
    // ungrab() skips lost grabs, so only grabs still held reach the server.
    for (const auto& [id, held] : m_grabs)
        ungrab(held);
}

bool XcbHotKeyGrabber::isAvailable() const
{
    // A connection can be valid at start and break later, so both are checked.
    return m_connection->isValid() && !xcb_connection_has_error(m_connection->get());
}

QString XcbHotKeyGrabber::unavailableReason() const
{
    if (!m_connection->isValid())
        return m_connection->error();
    if (xcb_connection_has_error(m_connection->get()))
        return QStringLiteral("The connection to the X server was lost.");
    return {};
}

void XcbHotKeyGrabber::resolveModifierMasks()
{
    xcb_connection_t* c = m_connection->get();
    XcbReply<xcb_get_modifier_mapping_reply_t> reply(
        xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr));
    // Without a reply the masks keep their previous values, which are the defaults at first.
    if (!reply)
        return;
    // The reply lists eight rows of keycodes_per_modifier key codes, one row per modifier in the
    // core order Shift, Lock, Control, Mod1 to Mod5.
    const int perModifier = reply->keycodes_per_modifier;
    const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(reply.get());
    // The modifier bit (Mod1 to Mod5) a key is mapped to, or 0.
    const auto maskOf = [&](quint16 keyCode) -> quint16 {
        const auto keycode = m_keymap->xKeycode(keyCode);
        if (!keycode)
            return 0;
        // Rows 3 to 7 are Mod1 to Mod5, so a key found in row 3 gives 1 << 3 = 0x08, Mod1's bit.
        for (int modifier = 3; modifier < 8; ++modifier) {
            const xcb_keycode_t* row = keycodes + modifier * perModifier;
            if (std::find(row, row + perModifier, *keycode) != row + perModifier)
                return static_cast<quint16>(1u << modifier);
        }
        return 0;
    };
    // The left key decides when it is mapped, the right one otherwise; when neither is mapped the
    // previous mask stays.
    if (const quint16 alt = maskOf(KeyCodeMap::leftAlt) ? maskOf(KeyCodeMap::leftAlt) : maskOf(KeyCodeMap::rightAlt))
        m_altMask = alt;
    if (const quint16 super = maskOf(KeyCodeMap::leftSuper) ? maskOf(KeyCodeMap::leftSuper) : maskOf(KeyCodeMap::rightSuper))
        m_superMask = super;
    // Unlike Alt and Super, Num Lock's mask may become 0, and lockVariants() then leaves it out.
    m_numLockMask = maskOf(KeyCodeMap::numLock);
}

quint16 XcbHotKeyGrabber::xModifiers(quint32 carbonModifiers) const
{
    quint16 mask = 0;
    // Carbon's Command becomes Control and Carbon's Control becomes Super; for example, commandBit
    // | shiftBit gives 0x04 | 0x01 = 0x05.
    if (carbonModifiers & KeyCodeMap::commandBit)
        mask |= XCB_MOD_MASK_CONTROL;
    if (carbonModifiers & KeyCodeMap::shiftBit)
        mask |= XCB_MOD_MASK_SHIFT;
    if (carbonModifiers & KeyCodeMap::optionBit)
        mask |= m_altMask;
    if (carbonModifiers & KeyCodeMap::controlBit)
        mask |= m_superMask;
    return mask;
}

std::vector<quint16> XcbHotKeyGrabber::lockVariants() const
{
    // The server matches the modifier mask exactly, so each lock state the user may be in needs
    // its own grab; with Num Lock on Mod2 the variants are 0, 0x02, 0x10 and 0x12.
    std::vector<quint16> variants{0, lockMask};
    if (m_numLockMask) {
        variants.push_back(m_numLockMask);
        variants.push_back(lockMask | m_numLockMask);
    }
    return variants;
}

std::optional<XcbHotKeyGrabber::Held> XcbHotKeyGrabber::resolve(const Key& key) const
{
    std::vector<quint8> keycodes;
    // A letter is grabbed on every key that types it; its position is used only when no key does.
    if (key.letter)
        keycodes = m_keymap->keycodesTyping(*key.letter);
    if (const auto keycode = m_keymap->xKeycode(key.keyCode); keycodes.empty() && keycode)
        keycodes.push_back(*keycode);
    if (keycodes.empty())
        return std::nullopt;
    // onPress stays empty here; grabKey() and keyboardChanged() fill it in.
    return Held{key, std::move(keycodes), xModifiers(key.carbonModifiers), lockVariants(), {}};
}

qint32 XcbHotKeyGrabber::place(const Held& held)
{
    xcb_connection_t* c = m_connection->get();
    std::vector<xcb_void_cookie_t> cookies;
    // Every request is sent before any is checked, so the checks cost one round trip rather than
    // one per grab.
    for (const quint8 keycode : held.keycodes) {
        for (const quint16 variant : held.lockVariants) {
            cookies.push_back(xcb_grab_key_checked(c, 1, m_connection->root(), held.modifiers | variant, keycode,
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        }
    }
    qint32 status = noError;
    for (const xcb_void_cookie_t cookie : cookies) {
        if (XcbReply<xcb_generic_error_t> error{xcb_request_check(c, cookie)}) {
            // The first refusal decides the outcome: an Access error means another client holds
            // the combination.
            if (status == noError)
                status = error->error_code == XCB_ACCESS ? alreadyInUse : parameterError;
            qCWarning(lcShortcuts) << "grab of X keys" << held.keycodes << "modifiers" << Qt::hex << held.modifiers
                                   << Qt::dec << "refused, X error" << error->error_code;
        }
    }
    // Refusals aside, a connection that broke during the checks also fails the grab.
    if (status == noError && xcb_connection_has_error(c))
        status = parameterError;
    queueRead();  // the round trips may have brought events in with them
    if (status != noError)
        ungrab(held);  // the grabs that did succeed
    return status;
}

HotKeyGrabber::Grab XcbHotKeyGrabber::grab(quint16 keyCode, quint32 carbonModifiers, std::function<void()> onPress)
{
    // A position grab: with no letter, resolve() uses keyCode alone.
    return grabKey(Key{keyCode, std::nullopt, carbonModifiers}, std::move(onPress));
}

HotKeyGrabber::Grab XcbHotKeyGrabber::grabLetter(char32_t letter, quint16 keyCode, quint32 carbonModifiers,
                                                 std::function<void()> onPress)
{
    return grabKey(Key{keyCode, letter, carbonModifiers}, std::move(onPress));
}

HotKeyGrabber::Grab XcbHotKeyGrabber::grabKey(const Key& key, std::function<void()> onPress)
{
    if (!isAvailable())
        return {parameterError, std::nullopt};
    std::optional<Held> held = resolve(key);
    if (!held) {
        qCWarning(lcShortcuts) << "no X key for virtual key code" << key.keyCode;
        return {parameterError, std::nullopt};
    }
    // The server would let this client grab the same combination twice, so a duplicate is caught
    // here and reported like another client's.
    if (heldHere(*held))
        return {alreadyInUse, std::nullopt};
    if (const qint32 status = place(*held); status != noError)
        return {status, std::nullopt};
    // The callback is stored only once the grab is placed. Ids start at 1 and only grow, so 0,
    // heldHere()'s default, names no grab.
    held->onPress = std::move(onPress);
    const GrabId id = m_nextId++;
    m_grabs.emplace(id, std::move(*held));
    return {noError, id};
}

bool XcbHotKeyGrabber::heldHere(const Held& held, GrabId except) const
{
    return std::any_of(m_grabs.begin(), m_grabs.end(), [&](const auto& g) {
        const Held& other = g.second;
        // Grabs with no lock variants hold nothing on the server and cannot clash; a clash needs
        // equal modifiers and one shared key code.
        return g.first != except && !other.lockVariants.empty() && other.modifiers == held.modifiers
            && std::find_first_of(other.keycodes.begin(), other.keycodes.end(), held.keycodes.begin(),
                                  held.keycodes.end())
            != other.keycodes.end();
    });
}

void XcbHotKeyGrabber::keyboardChanged()
{
    // The modifier masks are refreshed first, so resolve() below builds each grab with the new
    // ones.
    resolveModifierMasks();
    if (!isAvailable())
        return;
    // A grab is a key code and a modifier mask: when either moved, the old grab no longer matches the
    // user's combination, so it is replaced by one made with the new values. Every moved grab is let go
    // before any is placed again, so that two combinations may trade keys.
    std::vector<std::pair<GrabId, std::vector<quint16>>> moved;
    for (auto& [id, held] : m_grabs) {
        std::optional<Held> fresh = resolve(held.key);
        // Unchanged grabs keep their hold; comparing lockVariants also catches Num Lock moving to
        // another modifier.
        if (fresh && fresh->keycodes == held.keycodes && fresh->modifiers == held.modifiers
            && fresh->lockVariants == held.lockVariants)
            continue;
        ungrab(held);
        for (const quint8 keycode : held.keycodes)
            m_pressedKeys.erase(keycode);
        held.lockVariants.clear();  // nothing held; presses cannot arrive
        if (!fresh) {
            qCWarning(lcShortcuts) << "the hot key's key is gone from the keyboard map";
            continue;
        }
        // The fresh variants wait in moved while the entry holds none, so in the second pass
        // heldHere() sees only grabs already placed or left alone.
        moved.emplace_back(id, std::move(fresh->lockVariants));
        fresh->lockVariants.clear();
        // The callback moves over and the id stays, so the caller's handle still works.
        fresh->onPress = std::move(held.onPress);
        held = std::move(*fresh);
    }
    for (auto& [id, variants] : moved) {
        Held& held = m_grabs.at(id);
        held.lockVariants = std::move(variants);
        if (heldHere(held, id)) {
            // A letter moved onto a key that another held combination takes: the server would merge
            // the two grabs, so this one waits for a layout that parts them.
            qCWarning(lcShortcuts) << "the hot key's key now makes another held combination";
            held.lockVariants.clear();
        } else if (place(held) != noError) {
            qCWarning(lcShortcuts) << "the hot key could not be grabbed again after a keyboard change";
            held.lockVariants.clear();
        }
    }
}

void XcbHotKeyGrabber::release(GrabId id)
{
    const auto it = m_grabs.find(id);
    if (it == m_grabs.end())
        return;
    // The entry leaves the map before the server is asked, so it is removed even when the
    // connection is gone.
    const Held held = std::move(it->second);
    m_grabs.erase(it);
    if (!isAvailable())
        return;
    ungrab(held);
}

void XcbHotKeyGrabber::ungrab(const Held& held)
{
    // A lost grab holds nothing, and without a connection there is nothing to release.
    if (!isAvailable() || held.lockVariants.empty())
        return;
    xcb_connection_t* c = m_connection->get();
    std::optional<xcb_void_cookie_t> last;
    for (const quint8 keycode : held.keycodes) {
        for (const quint16 variant : held.lockVariants) {
            // Only the last request is waited for; the others' replies are discarded so that xcb
            // keeps no error for them.
            if (last)
                xcb_discard_reply(c, last->sequence);
            last = xcb_ungrab_key_checked(c, keycode, m_connection->root(), held.modifiers | variant);
        }
    }
    // Waiting for the last one makes the keys free for every other client when this returns.
    XcbReply<xcb_generic_error_t>{xcb_request_check(c, *last)};
    queueRead();
}

void XcbHotKeyGrabber::queueRead()
{
    // At most one read is queued at a time, and none without a notifier, that is, without a
    // connection.
    if (m_readQueued || !m_notifier)
        return;
    m_readQueued = true;
    // During a round trip xcb may read events off the socket into its own queue, and the notifier
    // does not fire for those, so they are read on a queued call instead.
    QMetaObject::invokeMethod(m_notifier.get(), [this] { readEvents(); }, Qt::QueuedConnection);
}

void XcbHotKeyGrabber::readEvents()
{
    // Cleared first, so that a round trip made while dispatching queues another read.
    m_readQueued = false;
    xcb_connection_t* c = m_connection->get();
    // Drains every event xcb already holds or can read without blocking.
    while (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(c)})
        dispatch(event.get());
    if (xcb_connection_has_error(c)) {
        qCWarning(lcShortcuts) << "lost the connection to the X server; hot keys no longer work";
        // The socket is no longer watched, and isAvailable() now reports false, so no further grab
        // is attempted.
        m_notifier->setEnabled(false);
    }
}

void XcbHotKeyGrabber::dispatch(const void* event)
{
    const auto* generic = static_cast<const xcb_generic_event_t*>(event);
    // When the keymap reports a change from its own events, the grabs are redone and the event is
    // not looked at further.
    if (m_keymap->handleEvent(event)) {
        keyboardChanged();
        return;
    }
    // The high bit only marks an event sent by another client.
    switch (generic->response_type & 0x7f) {
    case XCB_KEY_PRESS: {
        const auto* press = static_cast<const xcb_key_press_event_t*>(event);
        // The low eight bits are the core modifiers; the lock bits are dropped so that every lock
        // variant matches. For example, Ctrl+Shift with Num Lock on arrives as 0x15 and becomes
        // 0x05.
        const quint16 modifiers = press->state & 0xff & ~(lockMask | m_numLockMask);
        const auto it = std::find_if(m_grabs.begin(), m_grabs.end(), [&](const auto& g) {
            const std::vector<quint8>& keycodes = g.second.keycodes;
            return g.second.modifiers == modifiers && !g.second.lockVariants.empty()
                && std::find(keycodes.begin(), keycodes.end(), press->detail) != keycodes.end();
        });
        if (it == m_grabs.end())
            return;
        if (!m_pressedKeys.insert(press->detail).second)
            return;  // the key is held and repeating
        // A copy, so the callback may release its own grab, and so erase this entry, while it
        // runs.
        const std::function<void()> onPress = it->second.onPress;
        if (onPress)
            onPress();
        return;
    }
    case XCB_KEY_RELEASE:
        m_pressedKeys.erase(static_cast<const xcb_key_release_event_t*>(event)->detail);
        return;
    // The core notice of a keyboard or modifier mapping change; pointer button mappings do not
    // affect grabs.
    case XCB_MAPPING_NOTIFY:
        if (static_cast<const xcb_mapping_notify_event_t*>(event)->request != XCB_MAPPING_POINTER)
            keyboardChanged();
        return;
    default:
        return;
    }
}

}  // namespace corvalume
