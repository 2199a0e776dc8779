#pragma once

#include "Models/CaptureShortcut.h"
#include "Services/HoverCopyShortcutBinding.h"

#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace corvalume {

// Ctrl+C for a hovered shelf shot: while the pointer rests on a thumbnail, Ctrl+C copies that shot
// whichever application is in front. The claim holds Ctrl+C as a system-wide hot key only as long as the
// hover stays valid and each copy succeeds, and gives it back at once otherwise, so the key reaches the
// focused application again. Main thread only.
class HoverCopyShortcutService {
public:
    // The service owns `binding` (in the application a GlobalShortcutService of its own, separate from
    // the capture hot key, that takes C by its letter under the active layout, the letter the hint
    // shows); dropping the service releases Ctrl+C with it.
    explicit HoverCopyShortcutService(std::unique_ptr<HoverCopyShortcutBinding> binding);
    ~HoverCopyShortcutService();
    HoverCopyShortcutService(const HoverCopyShortcutService&) = delete;
    HoverCopyShortcutService& operator=(const HoverCopyShortcutService&) = delete;

    // Ctrl+C: key code 8 (C on a US keyboard) with Ctrl (Carbon mask 0x0100).
    static CaptureShortcut shortcut();

    // Releases any earlier claim, whoever made it; then, when `isValid` holds, claims Ctrl+C for this
    // hover. Each press of the claim calls `isValid` and then `copy`; the claim stays while both return
    // true and is released otherwise. Returns whether Ctrl+C is now claimed.
    bool begin(const QUuid& owner, const QUuid& captureID, std::function<bool()> isValid, std::function<bool()> copy);
    // Releases the claim when it belongs to `owner`, or whatever claim there is without an owner. A stale
    // owner cannot end another thumbnail's claim. Harmless without a claim.
    void stop(const std::optional<QUuid>& owner = std::nullopt);

    // Ctrl+C is held for a claim.
    bool isRegistered() const { return m_isRegistered; }
    const std::optional<QUuid>& owner() const { return m_owner; }
    const std::optional<QUuid>& captureID() const { return m_captureID; }

private:
    void handleCopy(const QUuid& generation);

    std::unique_ptr<HoverCopyShortcutBinding> m_binding;
    std::optional<QUuid> m_generation;  // a new one for every claim
    std::optional<QUuid> m_owner;
    std::optional<QUuid> m_captureID;
    std::function<bool()> m_isValid;
    std::function<bool()> m_copy;
    bool m_isRegistered = false;
    std::shared_ptr<HoverCopyShortcutService*> m_self = std::make_shared<HoverCopyShortcutService*>(this);
};

}  // namespace corvalume
