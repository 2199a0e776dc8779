/*
 * Holds at most one grabbed hot key for each instance and turns its presses into onCapture calls
 * on a later turn. registerShortcut takes a fresh identifier from the process-wide counter and
 * grabs the new key before it releases the old one. The grab callback and the posted work hold
 * only a weak pointer to m_self and carry the identifier. A press that arrives after destruction
 * or after a newer registration is therefore dropped, both in pressed and again in handleHotKey.
 */
#include "Services/GlobalShortcutService.h"

#include "Support/Logging.h"
#include "Support/Scheduler.h"

namespace corvalume {

namespace {
// Shared by every instance, so no two live registrations in the process have the same identifier.
// Starts at 1 and never takes 0.
quint32 identifierCounter = 1;
}  // namespace

GlobalShortcutService::GlobalShortcutService(HotKeyGrabber& grabber, Scheduler& scheduler, KeyMatch match)
    : m_grabber(grabber), m_scheduler(scheduler), m_match(match)
{
}

HotKeyGrabber::Grab GlobalShortcutService::grab(const CaptureShortcut& shortcut, std::function<void()> onPress)
{
    // In letter mode, only keys whose US name is a single letter A to Z are grabbed by letter,
    // lower-cased; key code 8 names "C", so grabLetter gets 'c'. Every other key, and position
    // mode, is grabbed by key code.
    if (m_match == KeyMatch::letter) {
        // A stored position names its letter as a US keyboard types it.
        const std::optional<QString> name = CaptureShortcut::fallbackKeyName(shortcut.keyCode());
        if (name && name->size() == 1 && name->front() >= u'A' && name->front() <= u'Z')
            return m_grabber.grabLetter(name->front().toLower().unicode(), shortcut.keyCode(), shortcut.carbonModifiers(),
                                        std::move(onPress));
    }
    return m_grabber.grab(shortcut.keyCode(), shortcut.carbonModifiers(), std::move(onPress));
}

GlobalShortcutService::~GlobalShortcutService()
{
    unregister();
}

quint32 GlobalShortcutService::nextIdentifier()
{
    return identifierCounter;
}

void GlobalShortcutService::setNextIdentifier(quint32 identifier)
{
    // Zero is never used as an identifier, so setting it gives 1.
    identifierCounter = identifier == 0 ? 1 : identifier;
}

quint32 GlobalShortcutService::takeIdentifier()
{
    const quint32 identifier = identifierCounter;
    // Wraps past the largest quint32 back to 1, skipping 0: 0xFFFFFFFF is handed out, and the next
    // attempt takes 1.
    identifierCounter = identifier + 1 == 0 ? 1 : identifier + 1;
    return identifier;
}

RegistrationResult GlobalShortcutService::registerShortcut(const CaptureShortcut& shortcut)
{
    // Registering the live shortcut again keeps its identifier and grab untouched.
    if (m_registration && m_registration->shortcut == shortcut)
        return RegistrationResult::success();

    // The attempt takes its identifier even when it fails.
    const quint32 identifier = takeIdentifier();
    const HotKeyGrabber::Grab grab = this->grab(shortcut, [self = std::weak_ptr(m_self), identifier] {
        if (const auto alive = self.lock())
            (*alive)->pressed(identifier);
    });
    // A grab counts only with no error status and an id. An id that comes with an error is
    // released, and a missing id with no error is reported as parameterError.
    if (grab.status != HotKeyGrabber::noError || !grab.id) {
        if (grab.id)
            m_grabber.release(*grab.id);
        const qint32 status = grab.status != HotKeyGrabber::noError ? grab.status : HotKeyGrabber::parameterError;
        qCWarning(lcShortcuts) << "hot key" << shortcut.keyCode() << Qt::hex << shortcut.carbonModifiers()
                               << "not registered, status" << Qt::dec << status;
        return RegistrationResult::failure(status);
    }

    // The old grab is released only after the new one is in place.
    const std::optional<Registration> previous = std::exchange(m_registration, Registration{shortcut, identifier, *grab.id});
    if (previous)
        m_grabber.release(previous->grab);
    return RegistrationResult::success();
}

void GlobalShortcutService::unregister()
{
    if (const std::optional<Registration> previous = std::exchange(m_registration, std::nullopt))
        m_grabber.release(previous->grab);
}

std::optional<CaptureShortcut> GlobalShortcutService::registeredShortcut() const
{
    return m_registration ? std::optional(m_registration->shortcut) : std::nullopt;
}

std::optional<quint32> GlobalShortcutService::registrationID() const
{
    return m_registration ? std::optional(m_registration->identifier) : std::nullopt;
}

void GlobalShortcutService::pressed(quint32 identifier)
{
    if (!m_registration || m_registration->identifier != identifier)
        return;
    // onCapture runs on a later turn, after the press has been taken off the event queue, and only if
    // this registration is still the live one then.
    m_scheduler.post([self = std::weak_ptr(m_self), identifier] {
        if (const auto alive = self.lock())
            (*alive)->handleHotKey(identifier);
    });
}

void GlobalShortcutService::handleHotKey(quint32 identifier)
{
    if (!m_registration || m_registration->identifier != identifier)
        return;
    // Calls a copy, so onCapture may replace or clear m_onCapture during the call without
    // destroying the function that is running.
    if (const std::function<void()> onCapture = m_onCapture)
        onCapture();
}

}  // namespace corvalume
