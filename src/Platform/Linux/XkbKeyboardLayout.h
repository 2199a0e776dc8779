#pragma once

#include "Platform/KeyboardLayout.h"

#include <memory>
#include <mutex>

namespace corvalume {

class XcbConnection;
class XkbKeymap;

// The session's keyboard layout, read with libxkbcommon over a connection of its own. The keymap is
// read once and again whenever the server reports a new keyboard, keymap or layout group, so every
// call reflects the layout in use at that moment. Without an X11 session no key types anything, and
// shortcut names fall back to the US table. May be called from any thread.
class XkbKeyboardLayout final : public KeyboardLayout {
public:
    XkbKeyboardLayout();
    ~XkbKeyboardLayout() override;

    bool isAvailable() const;

    // ^KeyboardLayout
    std::optional<QString> character(quint16 keyCode) const override;

private:
    mutable std::mutex m_mutex;
    std::unique_ptr<XcbConnection> m_connection;
    std::unique_ptr<XkbKeymap> m_keymap;
};

}  // namespace corvalume
