#pragma once

#include "Services/RegistrationResult.h"

#include <functional>

namespace corvalume {

class CaptureShortcut;

// Something that holds one system-wide hot key for the hover-copy claim. GlobalShortcutService is the
// real one. Main thread only.
class HoverCopyShortcutBinding {
public:
    virtual ~HoverCopyShortcutBinding() = default;
    HoverCopyShortcutBinding() = default;
    HoverCopyShortcutBinding(const HoverCopyShortcutBinding&) = delete;
    HoverCopyShortcutBinding& operator=(const HoverCopyShortcutBinding&) = delete;

    // Called on the main thread for each press of the bound hot key; may be empty.
    virtual const std::function<void()>& onCapture() const = 0;
    virtual void setOnCapture(std::function<void()> onCapture) = 0;
    virtual RegistrationResult registerShortcut(const CaptureShortcut& shortcut) = 0;
    // Releases the hot key; safe in any state.
    virtual void unregister() = 0;
};

}  // namespace corvalume
