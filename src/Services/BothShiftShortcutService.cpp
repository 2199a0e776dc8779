/*
 * Feeds system-wide key and pointer events from the monitor into a BothShiftChordDetector and
 * calls onTrigger when the detector reports the chord. start() checks access and starts the
 * monitor with handle() as its callback. It then seeds the held modifiers and button state from
 * the monitor's snapshot and builds a fresh detector. handle() keeps those sets current, passes
 * Shift changes to the detector with flags derived from them, and cancels a chord in progress on
 * every other event. stop() resets all of it.
 */
#include "Services/BothShiftShortcutService.h"

#include "Platform/KeyCodeMap.h"

namespace corvalume {

using Flag = BothShiftChordDetector::Flag;
using Kind = GlobalInputMonitor::Event::Kind;

BothShiftShortcutService::BothShiftShortcutService(std::unique_ptr<GlobalInputMonitor> monitor,
                                                   std::function<bool()> isTrusted)
    : m_monitor(std::move(monitor)), m_isTrusted(std::move(isTrusted))
{
}

BothShiftShortcutService::~BothShiftShortcutService()
{
    stop();
}

bool BothShiftShortcutService::start()
{
    // An absent predicate counts as allowed; a refusal also stops a monitor started earlier, so
    // access that was taken away takes effect on the next start().
    if (m_isTrusted && !m_isTrusted()) {
        stop();
        return false;
    }
    if (m_isMonitoring)
        return true;
    // handle() ignores every event until m_isMonitoring is set at the end of start().
    if (!m_monitor->start([this](const GlobalInputMonitor::Event& event) { handle(event); })) {
        stop();
        return false;
    }
    const GlobalInputMonitor::HeldState held = m_monitor->heldState();
    m_heldModifiers.clear();
    for (const quint16 key : held.modifierKeys) {
        // Caps Lock is never counted as held, here or in handle(), so it neither sets a flag nor
        // spoils the chord.
        if (KeyCodeMap::isModifierKey(key) && key != KeyCodeMap::capsLock)
            m_heldModifiers.insert(key);
    }
    m_buttonsDown.clear();
    // Only the fact that some button was down is known, not which one; this flag stands for it
    // until a release leaves m_buttonsDown empty.
    m_initialButtonDown = held.buttonDown;
    // Built after m_heldModifiers is filled, so a Shift key held at start makes the detector wait
    // for every Shift key to go up first.
    m_detector = BothShiftChordDetector(shiftIsDown());
    m_isMonitoring = true;
    return true;
}

void BothShiftShortcutService::stop()
{
    m_monitor->stop();
    m_isMonitoring = false;
    m_heldModifiers.clear();
    m_buttonsDown.clear();
    m_initialButtonDown = false;
    m_detector = BothShiftChordDetector(false);
}

bool BothShiftShortcutService::shiftIsDown() const
{
    return m_heldModifiers.count(KeyCodeMap::leftShift) || m_heldModifiers.count(KeyCodeMap::rightShift);
}

BothShiftChordDetector::Flags BothShiftShortcutService::heldFlags() const
{
    const auto held = [this](quint16 key) { return m_heldModifiers.count(key) != 0; };
    BothShiftChordDetector::Flags flags;
    flags.setFlag(Flag::leftShift, held(KeyCodeMap::leftShift));
    flags.setFlag(Flag::rightShift, held(KeyCodeMap::rightShift));
    // Shift is in effect exactly when either Shift key is held, so flags built here always pass
    // the detector's Shift consistency check; fn is never set.
    flags.setFlag(Flag::shift, shiftIsDown());
    flags.setFlag(Flag::ctrl, held(KeyCodeMap::leftCtrl) || held(KeyCodeMap::rightCtrl));
    flags.setFlag(Flag::alt, held(KeyCodeMap::leftAlt) || held(KeyCodeMap::rightAlt));
    flags.setFlag(Flag::super, held(KeyCodeMap::leftSuper) || held(KeyCodeMap::rightSuper));
    return flags;
}

void BothShiftShortcutService::handle(const GlobalInputMonitor::Event& event)
{
    if (!m_isMonitoring)
        return;
    switch (event.kind) {
    case Kind::keyDown:
    case Kind::keyUp:
        // A modifier key going up or down changes the modifier state; Caps Lock only toggles its lock.
        if (event.keyCode && KeyCodeMap::isModifierKey(*event.keyCode)) {
            const quint16 key = *event.keyCode;
            if (key != KeyCodeMap::capsLock) {
                if (event.kind == Kind::keyDown)
                    m_heldModifiers.insert(key);
                else
                    m_heldModifiers.erase(key);
            }
            // Only Shift changes reach the detector, after the held set was updated, so the flags
            // describe the state after the change; the return keeps the event from cancelling the
            // chord below.
            if (const auto shift = BothShiftChordDetector::shiftKey(key)) {
                const bool buttonDown = m_initialButtonDown || !m_buttonsDown.empty();
                if (m_detector.shiftChanged(*shift, heldFlags(), buttonDown)) {
                    // The handler is copied before the call, so the callback can replace onTrigger
                    // without destroying the function that is running.
                    if (const std::function<void()> onTrigger = m_onTrigger)
                        onTrigger();
                }
                return;
            }
        }
        break;
    case Kind::buttonDown:
        m_buttonsDown.insert(event.button);
        break;
    case Kind::buttonUp:
        m_buttonsDown.erase(event.button);
        // Example: a button held at start, then button 1 pressed and released: the set becomes
        // empty again, so the unknown initial button is taken as released too.
        if (m_buttonsDown.empty())
            m_initialButtonDown = false;
        break;
    case Kind::pointerMotion:
    case Kind::scroll:
        break;
    }
    // Any other key or pointer event spoils a chord in progress.
    m_detector.cancel(shiftIsDown());
}

}  // namespace corvalume
