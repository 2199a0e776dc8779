#pragma once

#include <functional>

class QKeyEvent;

namespace corvalume {

// Escape in a panel window (the notch panel, the capture card): it stops there, with or without a
// handler and whatever modifiers are held, and runs `onEscape` when there is one. Returns whether the key
// was Escape and is taken; any other key is left to the widget.
bool takePanelEscape(QKeyEvent& event, const std::function<void()>& onEscape);

}  // namespace corvalume
