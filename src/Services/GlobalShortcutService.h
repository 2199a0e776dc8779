#pragma once

#include "Models/CaptureShortcut.h"
#include "Platform/HotKeyGrabber.h"
#include "Services/HoverCopyShortcutBinding.h"
#include "Services/RegistrationResult.h"

#include <functional>
#include <memory>
#include <optional>

namespace corvalume {

class Scheduler;

// At most one system-wide hot key, and a callback for each of its presses, whichever application is in
// front. The application keeps one for the capture shortcut; each hover-copy claim has its own for
// Ctrl+C. The capture shortcut keeps its key's position, whatever the layout makes that key type; Ctrl+C
// is taken by its letter, at the key that types C under the active layout. Every registration attempt takes a new identifier from a counter shared by the whole process,
// and a press is delivered only while the registration it belongs to is still the live one. Main thread
// only.
class GlobalShortcutService final : public HoverCopyShortcutBinding {
public:
    using RegistrationResult = corvalume::RegistrationResult;

    // How a registered shortcut finds its key.
    enum class KeyMatch {
        position,  // the stored key position, whatever the layout makes it type
        letter,    // a letter key (by its US keyboard name) at the key that types that letter now
    };

    // `grabber` and `scheduler` must outlive the service.
    GlobalShortcutService(HotKeyGrabber& grabber, Scheduler& scheduler, KeyMatch match = KeyMatch::position);
    // Releases the hot key.
    ~GlobalShortcutService() override;

    // ^HoverCopyShortcutBinding
    // Called on a later turn of the main loop after each press of the live hot key.
    const std::function<void()>& onCapture() const override { return m_onCapture; }
    void setOnCapture(std::function<void()> onCapture) override { m_onCapture = std::move(onCapture); }
    // Makes `shortcut` the one live hot key: at once when it already is; otherwise the new combination
    // is grabbed before the old one is released, so a change never leaves a moment without a hot key.
    // On failure the previous registration stays exactly as it was.
    RegistrationResult registerShortcut(const CaptureShortcut& shortcut) override;
    void unregister() override;

    // The shortcut of the live registration.
    std::optional<CaptureShortcut> registeredShortcut() const;
    // The identifier of the live registration.
    std::optional<quint32> registrationID() const;

    // The identifier the next registration attempt of any instance will take. Tests set it to check the
    // wrap past the largest value; nothing else should.
    static quint32 nextIdentifier();
    static void setNextIdentifier(quint32 identifier);

private:
    struct Registration {
        CaptureShortcut shortcut;
        quint32 identifier;
        HotKeyGrabber::GrabId grab;
    };

    static quint32 takeIdentifier();
    void pressed(quint32 identifier);
    void handleHotKey(quint32 identifier);

    HotKeyGrabber::Grab grab(const CaptureShortcut& shortcut, std::function<void()> onPress);

    HotKeyGrabber& m_grabber;
    Scheduler& m_scheduler;
    KeyMatch m_match;
    std::optional<Registration> m_registration;
    std::function<void()> m_onCapture;
    // Lets work queued for a later turn find out whether the service still exists.
    std::shared_ptr<GlobalShortcutService*> m_self = std::make_shared<GlobalShortcutService*>(this);
};

}  // namespace corvalume
