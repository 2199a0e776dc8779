/*
 * Runs one Ctrl+C claim at a time over an owned binding. begin clears any earlier claim, stores
 * the caller's closures under a new generation and registers the shortcut; stop clears all of it
 * and unregisters. Presses come back through a weak pointer and the generation, so a press from an
 * older claim or after destruction does nothing.
 */
#include "Services/HoverCopyShortcutService.h"

namespace corvalume {

HoverCopyShortcutService::HoverCopyShortcutService(std::unique_ptr<HoverCopyShortcutBinding> binding)
    : m_binding(std::move(binding))
{
    Q_ASSERT(m_binding);
}

HoverCopyShortcutService::~HoverCopyShortcutService()
{
    if (m_binding)
        m_binding->setOnCapture({});
}

CaptureShortcut HoverCopyShortcutService::shortcut()
{
    return *CaptureShortcut::fromModifierFlags(8, Qt::ControlModifier);
}

bool HoverCopyShortcutService::begin(const QUuid& owner, const QUuid& captureID, std::function<bool()> isValid,
                                     std::function<bool()> copy)
{
    stop();
    // An empty or false isValid leaves no claim, since stop has already run.
    if (!isValid || !isValid())
        return false;

    const QUuid generation = QUuid::createUuid();
    m_generation = generation;
    m_owner = owner;
    m_captureID = captureID;
    m_isValid = std::move(isValid);
    m_copy = std::move(copy);
    // The callback is set before registering, so even the first press finds it.
    m_binding->setOnCapture([self = std::weak_ptr(m_self), generation] {
        if (const auto alive = self.lock())
            (*alive)->handleCopy(generation);
    });
    if (!m_binding->registerShortcut(shortcut()).isSuccess()) {
        stop();  // for example when Ctrl+C is the capture shortcut; the reason is not shown
        return false;
    }
    m_isRegistered = true;
    return true;
}

void HoverCopyShortcutService::stop(const std::optional<QUuid>& owner)
{
    if (owner && owner != m_owner)
        return;
    m_generation.reset();
    m_owner.reset();
    m_captureID.reset();
    m_isValid = {};
    m_copy = {};
    m_isRegistered = false;
    m_binding->setOnCapture({});
    m_binding->unregister();
}

void HoverCopyShortcutService::handleCopy(const QUuid& generation)
{
    if (m_generation != generation || !m_isRegistered)
        return;
    // The caller's closures may end or replace this claim themselves; a newer claim is left alone.
    const std::function<bool()> isValid = m_isValid;
    const std::function<bool()> copy = m_copy;
    // The generation is checked again between the two calls, because isValid may itself end or
    // replace the claim.
    const bool copied = isValid && isValid() && m_generation == generation && copy && copy();
    // The claim ends only when the copy failed and this claim is still the current one.
    if (m_generation != generation || copied)
        return;
    stop();
}

}  // namespace corvalume
