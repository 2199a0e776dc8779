#pragma once

#include "Services/HoverCopyShortcutBinding.h"

#include <functional>

namespace corvalume {

// The hover-copy claim's hot key in memory. It is refused, as on a desktop where Ctrl+C cannot be held,
// unless `accepts` is set; then `held` says whether the claim holds it, and press() fires it like the key.
class FakeHoverCopyBinding final : public HoverCopyShortcutBinding {
public:
    const std::function<void()>& onCapture() const override { return m_onCapture; }
    void setOnCapture(std::function<void()> onCapture) override { m_onCapture = std::move(onCapture); }
    RegistrationResult registerShortcut(const CaptureShortcut&) override
    {
        if (!accepts)
            return RegistrationResult::failure(-1);
        held = true;
        return RegistrationResult::success();
    }
    void unregister() override { held = false; }
    void press() const
    {
        if (const auto onCapture = m_onCapture)  // as the real binding does: the claim may replace it
            onCapture();
    }

    bool accepts = false;
    bool held = false;

private:
    std::function<void()> m_onCapture;
};

}  // namespace corvalume
